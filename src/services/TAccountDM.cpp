/*
 * Keeps one user's account list and a position in it, and writes or checks single account rows.
 * The list's query has two parameters that OpenUserAccounts sets, so it must run before
 * RefreshUserAccounts can load anything useful. After each of these loads positionAccountTable
 * derives the open flag and the current ID from the first row. InsertAccount and
 * IsUserAccountLinked go straight to the database and leave the loaded list as it is.
 */
#include "TAccountDM.h"

#include "DataConversions.h"
#include "TZarnQueryModel.h"
#include "TableQuery.h"

TAccountDM::TAccountDM(tabledb::Database& database)
    : TCustomDM(database),
      qUserAccount_(std::make_unique<TZarnQueryModel>(
          database,
          QStringLiteral("select Account.ID,Account.TaxpayerID,Account.FullName,Account.TaxpayerLoginName, "
                         "Account.AccountType from User,Account,UserAccount where User.ID=UserAccount.UserID and "
                         "Account.ID=UserAccount.AccountID and User.ID=:userid and Account.AccountType=:atype "
                         "order by Account.TaxpayerID"),
          std::vector<TZarnQueryModel::Column>{{QStringLiteral("TaxpayerID"), QStringLiteral("TaxpayerID")},
                                               {QStringLiteral("FullName"), QStringLiteral("FullName")}}))
{
}

// Defined here because the header only declares TZarnQueryModel, and unique_ptr needs the full
// type to delete it.
TAccountDM::~TAccountDM() = default;

// The query sorts by TaxpayerID, so row 0 is the account with the lowest one. A refresh also
// returns here, so an earlier position is not kept.
void TAccountDM::positionAccountTable()
{
    accountOpen_ = qUserAccount_->rowCount() > 0;
    currentAccountId_ = accountOpen_ ? qUserAccount_->Row(0).value(QStringLiteral("ID")).toString() : QString();
}

int TAccountDM::OpenUserAccounts(qint32 userId)
{
    qUserAccount_->SetParameters({{QStringLiteral("userid"), userId}, {QStringLiteral("atype"), QStringLiteral("0")}});
    qUserAccount_->Reload();
    positionAccountTable();
    return qUserAccount_->rowCount();
}

void TAccountDM::RefreshUserAccounts()
{
    qUserAccount_->Reload();
    positionAccountTable();
}

void TAccountDM::CloseUserAccounts()
{
    // Empties the list by asking for user -1; this relies on no user having that ID.
    qUserAccount_->SetParameters({{QStringLiteral("userid"), -1}, {QStringLiteral("atype"), QStringLiteral("0")}});
    qUserAccount_->Reload();
    accountOpen_ = false;
    currentAccountId_.clear();
}

QString TAccountDM::InsertAccount(const QString& fullName, const QString& taxpayerId, const QString& id,
                                  const QString& accountType, const QString& loginName, const QString& storedPassword)
{
    // "-1" asks for a new account under a fresh GUID. With any other ID the delete below clears
    // the old row first, so the insert replaces it whole.
    const QString accountId = id == QLatin1String("-1") ? NewGuidString() : id;
    tabledb::Query remove(Database(), QStringLiteral("delete from Account where ID=:aid"));
    remove.bind(QStringLiteral("aid"), accountId).exec();
    // Writes no UserAccount row. The list joins that table, so an account without a link there
    // does not appear in it.
    tabledb::Query insert(Database(), QStringLiteral("insert into Account(ID, FullName, TaxPayerID, TaxPayerPWD, "
                                                     "TaxPayerLoginName, AccountType) values(:ID, :fullname, :tpid, "
                                                     ":tppwd, :tpln, :atype)"));
    insert.bind(QStringLiteral("ID"), accountId)
        .bind(QStringLiteral("fullname"), fullName)
        .bind(QStringLiteral("tpid"), taxpayerId)
        .bind(QStringLiteral("tppwd"), storedPassword)
        .bind(QStringLiteral("tpln"), loginName)
        .bind(QStringLiteral("atype"), accountType)
        .exec();
    return accountId;
}

bool TAccountDM::IsUserAccountLinked(qint32 userId, const QString& accountId)
{
    tabledb::Query q(Database(), QStringLiteral("select * from UserAccount where UserID = :uid and AccountID = :aid"));
    q.bind(QStringLiteral("uid"), userId).bind(QStringLiteral("aid"), accountId);
    return q.next();
}
