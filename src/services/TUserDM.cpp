/*
 * Runs the statements on table User: login checks, password changes, profile reads and writes, and
 * lookups of single fields. A login picks its column through LoginColumn, reads the row, compares
 * stored password forms and may go on to ChangePassword. Profile reads turn a row map into a
 * profile in ReadUserProfile, and the two profile writes share bindProfile. Values are bound as
 * parameters; the column names put into SQL text come from constants in this code.
 */
#include "TUserDM.h"

#include "DesStreamCipher.h"
#include "Digests.h"
#include "GbkCodec.h"
#include "TableQuery.h"

#include <array>

namespace {

// InsertUser puts this list into its statement and pairs it with placeholders by position, so a
// column added, dropped or moved here needs the same change in the values list there.
const QString kUserColumns = QStringLiteral(
    "UserName, Password, Enabled, Name, Email, MobilePhone, Supervisor, Region, Address, Industry, "
    "WorkPhone, Fax, PostCode, RegInServ, UserType, Company, TaxPayerID, NtaxPayerID");

// A column that is null and one that is not in the row both come out as an empty text.
QString text(const QVariantMap& row, const char* column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

// Binds the fourteen values that InsertUser and UpdateUser have in common, so both statements must
// name all of these placeholders. Industry is left to the callers, and so are Password, Enabled
// and Supervisor, which only the insert writes.
void bindProfile(tabledb::Query& q, const TZarnUserProfile& p)
{
    q.bind(QStringLiteral("UserName"), p.userName)
        .bind(QStringLiteral("Name"), p.name)
        .bind(QStringLiteral("Email"), p.email)
        .bind(QStringLiteral("MobilePhone"), p.mobile)
        .bind(QStringLiteral("Region"), p.region)
        .bind(QStringLiteral("Address"), p.address)
        .bind(QStringLiteral("WorkPhone"), p.workPhone)
        .bind(QStringLiteral("Fax"), p.fax)
        .bind(QStringLiteral("PostCode"), p.postCode)
        .bind(QStringLiteral("RegInServ"), p.RegInServ ? 1 : 0)
        .bind(QStringLiteral("UserType"), p.userType)
        .bind(QStringLiteral("Company"), p.company)
        .bind(QStringLiteral("TaxPayerID"), p.taxNO)
        .bind(QStringLiteral("NtaxPayerID"), p.ntaxNO);
}

} // namespace

TUserDM::TUserDM(tabledb::Database& database, const QByteArray& legacyKey)
    : TCustomDM(database), legacyKey_(legacyKey)
{
}

QString TUserDM::LoginColumn(int loginType)
{
    // The position is the login type: 2 gives "MobilePhone", while -1 and 4 give an empty text.
    // The range is tested on the signed value, before the cast that would turn -1 into a huge
    // index.
    static const std::array<const char*, 4> columns = {"UserName", "Email", "MobilePhone", "TaxPayerID"};
    return loginType >= 0 && loginType < int(columns.size()) ? QString::fromLatin1(columns[size_t(loginType)])
                                                             : QString();
}

QString TUserDM::EncryptPassword(const QString& password)
{
    return MD5Hex(gbk::Encode(password));
}

QString TUserDM::EncryptPasswordLegacy(const QString& password) const
{
    return QString::fromLatin1(DesStreamForm(gbk::Encode(password), legacyKey_, true).toBase64());
}

// userId is written only on success; on a false result the caller's variable keeps what it held.
// An unsupported login type is refused before a statement is made.
bool TUserDM::LogonCheck(const QString& loginName, const QString& password, int loginType, bool alreadyEncoded,
                         qint32& userId)
{
    const QString column = LoginColumn(loginType);
    if (column.isEmpty())
        return false;
    qint32 id = 0;
    QString stored;
    {
        // The column name is one of LoginColumn's constants and the login name is bound. The block
        // closes this select before ChangePassword updates the same table.
        tabledb::Query q(Database(), QStringLiteral("select ID, Password from \"User\" where %1=:uname").arg(column));
        q.bind(QStringLiteral("uname"), loginName);
        if (!q.next())
            return false;
        id = q.value(0).toInt();
        stored = q.value(1).isNull() ? QString() : q.value(1).toString();
    }
    // An encoded password is compared with the stored text as it is, and the row is not rewritten
    // on this path: the new form can be computed only from the plain password.
    if (alreadyEncoded) {
        if (stored != password)
            return false;
    } else if (stored != EncryptPassword(password)) {
        // The legacy form is computed only after the current one has failed to match, so a row
        // already in the current form needs no DES step to log in.
        if (stored != EncryptPasswordLegacy(password))
            return false;
        // The false flag makes ChangePassword encode the plain text. A database error here leaves
        // before userId is set, so the login does not report success.
        ChangePassword(id, password, false);
    }
    userId = id;
    return true;
}

QString TUserDM::CheckPassword(qint32 userId)
{
    tabledb::Query q(Database(), QStringLiteral("select Password from \"User\" where ID=:uid"));
    q.bind(QStringLiteral("uid"), userId);
    return q.next() && !q.value(0).isNull() ? q.value(0).toString() : QString();
}

// With alreadyEncoded the text is stored untouched and must already be in the form LogonCheck
// compares with; otherwise the MD5 form is stored. An id that matches no row changes nothing.
void TUserDM::ChangePassword(qint32 userId, const QString& password, bool alreadyEncoded)
{
    tabledb::Query q(Database(), QStringLiteral("update \"User\" set Password=:pwd where ID=:uid"));
    q.bind(QStringLiteral("pwd"), alreadyEncoded ? password : EncryptPassword(password))
        .bind(QStringLiteral("uid"), userId);
    q.exec();
}

qint32 TUserDM::InsertUser(const TZarnUserProfile& profile)
{
    {
        tabledb::Query q(Database(), QStringLiteral("insert into \"User\" (%1) values (:UserName, :Password, "
                                                    ":Enabled, :Name, :Email, :MobilePhone, :Supervisor, :Region, "
                                                    ":Address, :Industry, :WorkPhone, :Fax, :PostCode, :RegInServ, "
                                                    ":UserType, :Company, :TaxPayerID, :NtaxPayerID)")
                                         .arg(kUserColumns));
        bindProfile(q, profile);
        // The password goes into the column as given, without encoding, so the profile must carry
        // the stored form. Industry is bound as null in both profile writes, and ReadUserProfile
        // does not read it.
        q.bind(QStringLiteral("Password"), profile.password)
            .bind(QStringLiteral("Enabled"), profile.enabled ? 1 : 0)
            .bind(QStringLiteral("Supervisor"), profile.Supervisor ? 1 : 0)
            .bind(QStringLiteral("Industry"), QVariant());
        q.exec();
    }
    // The insert has been closed by the end of its block before this query runs.
    return GetMaxUserID();
}

// Password, Enabled and Supervisor are not in the statement, so the row keeps them whatever the
// profile holds; passwords change through ChangePassword.
void TUserDM::UpdateUser(qint32 userId, const TZarnUserProfile& profile)
{
    tabledb::Query q(Database(),
                     QStringLiteral("update \"User\" set UserName=:UserName, Name=:Name, Email=:Email, "
                                    "WorkPhone=:WorkPhone, MobilePhone=:MobilePhone, Address=:Address, "
                                    "Company=:Company, TaxPayerID=:TaxPayerID, NtaxPayerID=:NtaxPayerID, "
                                    "Region=:Region, Fax=:Fax, Industry=:Industry, PostCode=:PostCode, "
                                    "UserType=:UserType, RegInServ=:RegInServ where ID=:uid"));
    bindProfile(q, profile);
    q.bind(QStringLiteral("Industry"), QVariant()).bind(QStringLiteral("uid"), userId);
    q.exec();
}

// An empty map means there is no such user; GetUserProfile and IsSupervisor test for exactly that.
QVariantMap TUserDM::userRow(qint32 userId)
{
    tabledb::Query q(Database(), QStringLiteral("select * from \"User\" where ID=:uid"));
    q.bind(QStringLiteral("uid"), userId);
    return q.next() ? q.row() : QVariantMap();
}

std::unique_ptr<TZarnUserProfile> TUserDM::GetUserProfile(qint32 userId)
{
    const QVariantMap row = userRow(userId);
    return row.isEmpty() ? nullptr : std::make_unique<TZarnUserProfile>(ReadUserProfile(row));
}

// Null stands both for an unsupported login type and for a login name that no row has.
std::unique_ptr<TZarnUserProfile> TUserDM::GetUserProfileByLoginName(const QString& loginName, int loginType)
{
    const QString column = LoginColumn(loginType);
    if (column.isEmpty())
        return nullptr;
    tabledb::Query q(Database(), QStringLiteral("select * from \"User\" where %1=:loginName").arg(column));
    q.bind(QStringLiteral("loginName"), loginName);
    return q.next() ? std::make_unique<TZarnUserProfile>(ReadUserProfile(q.row())) : nullptr;
}

// Map keys are matched with regard to case, so they must be spelled as the table's columns are. A
// missing or null flag column reads as 0 and so as false; a non-zero number is true.
TZarnUserProfile TUserDM::ReadUserProfile(const QVariantMap& row)
{
    TZarnUserProfile p;
    p.userId = row.value(QStringLiteral("ID")).toInt();
    p.userName = text(row, "UserName");
    p.name = text(row, "Name");
    p.password = text(row, "Password");
    p.userType = text(row, "UserType");
    p.enabled = row.value(QStringLiteral("Enabled")).toInt() != 0;
    p.company = text(row, "Company");
    p.address = text(row, "Address");
    p.mobile = text(row, "MobilePhone");
    p.workPhone = text(row, "WorkPhone");
    p.postCode = text(row, "PostCode");
    p.fax = text(row, "Fax");
    p.region = text(row, "Region");
    p.email = text(row, "Email");
    p.taxNO = text(row, "TaxPayerID");
    p.ntaxNO = text(row, "NtaxPayerID");
    p.Supervisor = row.value(QStringLiteral("Supervisor")).toInt() != 0;
    p.RegInServ = row.value(QStringLiteral("RegInServ")).toInt() != 0;
    return p;
}

qint32 TUserDM::GetMaxUserID()
{
    tabledb::Query q(Database(), QStringLiteral("select MAX(ID) as MaxID from \"User\""));
    // An aggregate without grouping gives one row even for an empty table, with a null in it; the
    // null test is what turns that into -1.
    return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : -1;
}

QString TUserDM::ServiceRefusal(qint32 userId)
{
    tabledb::Query q(Database(), QStringLiteral("select ServiceRefusal from \"User\" where ID=:uid"));
    q.bind(QStringLiteral("uid"), userId);
    return q.next() && !q.value(0).isNull() ? q.value(0).toString() : QString();
}

void TUserDM::SetServiceRefusal(qint32 userId, const QString& message)
{
    tabledb::Query q(Database(), QStringLiteral("update \"User\" set ServiceRefusal=:refusal where ID=:uid"));
    // An empty message is stored as null, which ServiceRefusal reads back as an empty text.
    q.bind(QStringLiteral("refusal"), message.isEmpty() ? QVariant() : QVariant(message));
    q.bind(QStringLiteral("uid"), userId);
    q.exec();
}

bool TUserDM::IsSupervisor(qint32 userId)
{
    if (userId < 0)
        return false;
    const QVariantMap row = userRow(userId);
    return !row.isEmpty() && row.value(QStringLiteral("Supervisor")).toInt() != 0;
}

// The whole row is read and the column is picked by comparing names here, without regard to case:
// "email" finds Email.
QString TUserDM::GetUserField(qint32 userId, const QString& column)
{
    const QVariantMap row = userRow(userId);
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QString() : it.value().toString();
    return {};
}

std::vector<QVariantMap> TUserDM::UserinfoLK()
{
    std::vector<QVariantMap> rows;
    tabledb::Query q(Database(), QStringLiteral("select * from \"User\""));
    while (q.next())
        rows.push_back(q.row());
    return rows;
}
