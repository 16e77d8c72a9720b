/*
 * Keeps taxpayer accounts, their links to users and their properties in Account, UserAccount and
 * AccountProp, and reads property definitions from AccountPropDef. InsertAccount, UpdateAccount,
 * SetAccountProp and SetAccountProps check and normalise a taxpayer number before they write it,
 * and findTaxpayerId compares normalised forms, so a different spelling does not hide a match. The
 * number can stand both in the account's row and in a property; SetAccountProps brings the two
 * together in one transaction. Lookups of an account id answer "-1" when nothing matches.
 */
#include "TZarnAccountHelper.h"

#include "Digests.h"
#include "GbkCodec.h"
#include "JoinedTransaction.h"
#include "TAccountDM.h"
#include "TMiscDM.h"
#include "TZarnSytemConfig.h"
#include "TableDbError.h"
#include "TableQuery.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// The keys are placeholder names without the colon, and the statement must have a placeholder for
// each of them.
void bindAll(tabledb::Query& q, const QVariantMap& values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bind(it.key(), it.value());
}

// Hands back what exec returns; SetAccountProp takes 0 from an update to mean that no row had the
// address.
int run(tabledb::Database& database, const QString& sql, const QVariantMap& values)
{
    tabledb::Query q(database, sql);
    bindAll(q, values);
    return q.exec();
}

// A property is addressed by account, category, subcategory and name. The keys must stay equal to
// the placeholders :aid, :pcat, :psubcat and :pname in the AccountProp statements.
QVariantMap propAddress(const QString& accountId, const QString& category, const QString& subCategory,
                        const QString& name)
{
    return {{QStringLiteral("aid"), accountId},
            {QStringLiteral("pcat"), category},
            {QStringLiteral("psubcat"), subCategory},
            {QStringLiteral("pname"), name}};
}

// A text column holding an integer; 0 when it is not one.
qint16 readSmallInt(const QVariant& value)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? qint16(number) : qint16(0);
}

// The rows of one table that can hold the taxpayer number bound as :tpid,
// as (place, row, key, number). A row written since numbers are stored
// normalised holds it as asked; a row written before can hold it in another
// spelling only when it has something other than digits and capital letters
// in it. The schema indexes both kinds of rows, so that a lookup reads
// neither every account nor every property.
QString numberRows(int place, const QString& table, const QString& row, const QString& key, const QString& column,
                   const QString& condition)
{
    // For Account the first half reads "select 0, AutoID, ID, TaxpayerID from Account where
    // TaxpayerID=:tpid", and the second repeats it with the glob test. A stored "ab12" passes the
    // glob because of its small letters, while "AB12" is found only by the equality. The condition
    // is added to both halves, so it must start with " and" or be empty.
    const QString select = QStringLiteral("select %1, %2, %3, %4 from %5 where ")
                               .arg(QString::number(place), row, key, column, table);
    return select + column + QStringLiteral("=:tpid") + condition + QStringLiteral(" union all ") + select + column +
           QStringLiteral(" glob '*[^0-9A-Z]*'") + condition;
}

} // namespace

TZarnAccountHelper::TZarnAccountHelper(TAccountDM& dm, const TZarnSytemConfig& config) : dm_(dm), config_(config) {}

tabledb::Database& TZarnAccountHelper::Database() const
{
    return dm_.Database();
}

int TZarnAccountHelper::OpenUserAccounts(qint32 userId)
{
    return dm_.OpenUserAccounts(userId);
}

void TZarnAccountHelper::RefreshUserAccounts()
{
    dm_.RefreshUserAccounts();
}

void TZarnAccountHelper::CloseUserAccounts()
{
    dm_.CloseUserAccounts();
}

TZarnQueryModel& TZarnAccountHelper::UserAccounts() const
{
    return dm_.UserAccounts();
}

QString TZarnAccountHelper::InsertAccount(const QString& fullName, const QString& taxpayerId,
                                          const QString& accountType, const QString& loginName,
                                          const QString& storedPassword)
{
    // The check throws before the insert, so a refused number leaves no row. An empty number
    // passes it. Whether another account already has the number is not tested here;
    // GetOtherAccountIDByTaxPayerID answers that.
    CheckTaxpayerId(taxpayerId);
    return dm_.InsertAccount(fullName, NormalizeTaxpayerId(taxpayerId), QStringLiteral("-1"), accountType, loginName,
                             storedPassword);
}

// The unnamed parameter has no effect, and TaxPayerPWD is not in the statement: that column
// changes through UpdateAccountPassword. As in InsertAccount, the number is refused before the
// write and stored normalised.
int TZarnAccountHelper::UpdateAccount(const QString& accountId, const QString& fullName, const QString& accountType,
                                      const QString& loginName, const QString&, const QString& taxpayerId)
{
    CheckTaxpayerId(taxpayerId);
    return run(dm_.Database(),
               QStringLiteral("update Account set FullName=:fullname, TaxPayerID=:tpid, TaxPayerLoginName=:tpln, "
                              "AccountType=:atype where ID=:aid"),
               {{QStringLiteral("fullname"), fullName},
                {QStringLiteral("tpln"), loginName},
                {QStringLiteral("atype"), accountType},
                {QStringLiteral("tpid"), NormalizeTaxpayerId(taxpayerId)},
                {QStringLiteral("aid"), accountId}});
}

int TZarnAccountHelper::UpdateAccountPassword(const QString& accountId, const QString& storedPassword)
{
    return run(dm_.Database(), QStringLiteral("update Account set TaxPayerPWD=:tppwd where ID=:aid"),
               {{QStringLiteral("tppwd"), storedPassword}, {QStringLiteral("aid"), accountId}});
}

// With inTransaction this method itself runs the three deletes through RunJoiningTransaction and
// drops a standard exception, so the caller gets no sign of a failure. Without it the deletes run
// directly, under whatever transaction the caller holds, and errors pass on.
void TZarnAccountHelper::DeleteAccount(const QString& accountId, bool inTransaction)
{
    const auto remove = [&] {
        const QVariantMap values{{QStringLiteral("aid"), accountId}};
        run(dm_.Database(), QStringLiteral("delete from UserAccount where AccountID=:aid"), values);
        run(dm_.Database(), QStringLiteral("delete from Account where ID=:aid"), values);
        run(dm_.Database(), QStringLiteral("delete from AccountProp where AccountID=:aid"), values);
    };
    if (!inTransaction) {
        remove();
        return;
    }
    try {
        RunJoiningTransaction(dm_.Database(),
                              {QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")},
                              remove);
    } catch (const std::exception&) {
        // The account stays as it was; the caller goes on.
    }
}

// The column must be one of the six in the select; the name only picks a result value and does not
// enter the SQL text. An unknown account gives an empty text, the same as an empty column.
QString TZarnAccountHelper::GetAccountField(const QString& accountId, const QString& column)
{
    tabledb::Query q(dm_.Database(), QStringLiteral("select FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName, "
                                                    "AccountType, AutoID from Account where ID=:aid"));
    q.bind(QStringLiteral("aid"), accountId);
    return q.next() ? q.value(column).toString() : QString();
}

QString TZarnAccountHelper::GetFullName(const QString& accountId)
{
    return GetAccountField(accountId, QStringLiteral("FullName"));
}

QString TZarnAccountHelper::GetTaxPayerID(const QString& accountId)
{
    return GetAccountField(accountId, QStringLiteral("TaxPayerID"));
}

QString TZarnAccountHelper::GetTaxPayerLoginName(const QString& accountId)
{
    return GetAccountField(accountId, QStringLiteral("TaxPayerLoginName"));
}

QString TZarnAccountHelper::GetTaxPayerPassword(const QString& accountId)
{
    return GetAccountField(accountId, QStringLiteral("TaxPayerPWD"));
}

// An empty result means the call can go ahead. The account is tested before its login data, so the
// user is told of the first thing to put right. The argument call fills %1 in both texts;
// afterwards appears only in the second.
QString TZarnAccountHelper::MissingServiceLoginText(const QString& accountId, const QString& call,
                                                   const QString& afterwards)
{
    if (accountId == QLatin1String("-1") || GetTaxPayerID(accountId).isEmpty())
        return QStringLiteral("现在没有当前企业帐号，不能%1。请先在“纳税人账户管理”中选择或新建一个企业帐号。").arg(call);
    // A login name of blanks counts as missing, but the password is not trimmed, since blanks can
    // be part of it.
    if (GetTaxPayerLoginName(accountId).trimmed().isEmpty() || GetTaxPayerPassword(accountId).isEmpty())
        return QStringLiteral("当前企业帐号没有网上办税登录名或密码，不能%1。请先在“纳税人账户管理”中填写后再%2。")
            .arg(call, afterwards);
    return {};
}

// Takes the first column of each row in the order the statement gives; a null becomes an empty
// text, so callers cannot tell the two apart.
QStringList TZarnAccountHelper::readColumn(const QString& sql, const QVariantMap& values)
{
    tabledb::Query q(dm_.Database(), sql);
    bindAll(q, values);
    QStringList result;
    while (q.next())
        result << q.value(0).toString();
    return result;
}

// Gives the one spelling in which numbers are stored and compared. Blanks at the ends go, the
// ideographic one included; blanks inside stay, so that TaxpayerIdProblem can refuse them instead
// of two numbers silently running together.
QString TZarnAccountHelper::NormalizeTaxpayerId(const QString& taxpayerId)
{
    // A Chinese input method types digits and letters in their full-width
    // forms; they are the same number. The ideographic space is a blank.
    QString number = taxpayerId.trimmed();
    for (QChar& c : number) {
        const char16_t code = c.unicode();
        // The full-width forms lie at a fixed distance from ASCII: U+FF11 less 0xFEE0 is 0x31, the
        // digit 1, and U+FF41 becomes 0x61, the letter a, which toUpper below turns into A.
        if (code >= 0xFF01 && code <= 0xFF5E)
            c = QChar(char16_t(code - 0xFEE0));
        else if (code == 0x3000)
            c = QLatin1Char(' ');
    }
    return number.toUpper();
}

// Returns the message for the first character that is not allowed, or an empty text. It judges the
// normalised number, so small letters, full-width forms and blanks at the ends are no problem. An
// empty number has nothing to object to and passes.
QString TZarnAccountHelper::TaxpayerIdProblem(const QString& taxpayerId)
{
    const QString number = NormalizeTaxpayerId(taxpayerId);
    // Going by whole code points lets the message show a character outside the basic plane
    // complete, not as half of a surrogate pair.
    for (const char32_t c : number.toUcs4()) {
        if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z'))
            continue;
        // A blank is named in words because it could not be seen between the quotation marks.
        const QString what = QChar::isSpace(c) ? QStringLiteral("空格")
                                               : QStringLiteral("字符“%1”").arg(QString::fromUcs4(&c, 1));
        return QStringLiteral("纳税人识别号“%1”中含有%2，纳税人识别号只能由数字和英文字母组成，记录未保存。")
            .arg(number.simplified(), what);
    }
    return {};
}

// Turns the problem text into an exception. Callers run it ahead of their first write, so that a
// refusal changes nothing.
void TZarnAccountHelper::CheckTaxpayerId(const QString& taxpayerId)
{
    if (const QString problem = TaxpayerIdProblem(taxpayerId); !problem.isEmpty())
        throw TAccountRefused(problem);
}

// The statement must return place, row, key and number in that order and take :tpid. The result is
// the key of the first row whose normalised number equals the wanted one: asked for " ab12", a row
// holding "AB12" and an older one holding "ab12" both match.
QString TZarnAccountHelper::findTaxpayerId(const QString& sql, const QString& taxpayerId, const QVariantMap& values)
{
    // Compared here rather than in the statement: the engine's trim and
    // upper know fewer blanks and letters than the normalisation does. The
    // statement only narrows the rows to those that can hold the number.
    const QString wanted = NormalizeTaxpayerId(taxpayerId);
    // Rows without a number would otherwise match an empty one, and accounts that have none would
    // count as duplicates of each other.
    if (wanted.isEmpty())
        return QStringLiteral("-1");
    // The numbers refer to the first two result columns and sort the whole union: matches in
    // Account come before those in AccountProp, and within a table the lowest row number wins.
    tabledb::Query q(dm_.Database(), sql + QStringLiteral(" order by 1, 2"));
    bindAll(q, values);
    q.bind(QStringLiteral("tpid"), wanted);
    while (q.next())
        if (NormalizeTaxpayerId(q.value(3).toString()) == wanted)
            return q.value(2).toString();
    return QStringLiteral("-1");
}

QString TZarnAccountHelper::GetAccountIDByTaxPayerID(const QString& taxpayerId)
{
    return findTaxpayerId(numberRows(0, QStringLiteral("Account"), QStringLiteral("AutoID"), QStringLiteral("ID"),
                                     QStringLiteral("TaxpayerID"), QString()),
                          taxpayerId, {});
}

// Both texts are compared as given, without the normalisation that taxpayer numbers get.
QString TZarnAccountHelper::GetAccountIDByLoginName(const QString& loginName, const QString& accountType)
{
    const QStringList ids = readColumn(
        QStringLiteral("select ID from Account where TaxpayerLoginName=:loginName and AccountType=:accountType"),
        {{QStringLiteral("loginName"), loginName}, {QStringLiteral("accountType"), accountType}});
    return ids.isEmpty() ? QStringLiteral("-1") : ids.first();
}

QString TZarnAccountHelper::GetOtherAccountIDByTaxPayerID(const QString& taxpayerId, const QString& accountId)
{
    // Both places that hold the number count: a number left in another
    // account's property is as taken as one in its TaxPayerID.
    const QString accounts = numberRows(0, QStringLiteral("Account"), QStringLiteral("AutoID"), QStringLiteral("ID"),
                                        QStringLiteral("TaxpayerID"), QStringLiteral(" and ID<>:aid"));
    // The place 1 sorts these rows after the accounts. The three literals in the condition must
    // name the same property as IsTaxpayerNumberProp.
    const QString props = numberRows(1, QStringLiteral("AccountProp"), QStringLiteral("ID"),
                                     QStringLiteral("AccountID"), QStringLiteral("Value"),
                                     QStringLiteral(" and Category='TAX' and SubCategory='INFO' and Name='NSRSBH' "
                                                    "and AccountID<>:aid"));
    return findTaxpayerId(accounts + QStringLiteral(" union all ") + props, taxpayerId,
                          {{QStringLiteral("aid"), accountId}});
}

QString TZarnAccountHelper::DuplicateTaxpayerIdText()
{
    return QStringLiteral(
        "您输入的税务登记证号已经存在于另外的企业帐号中，而这个号码必须是唯一的。请修改后再保存。");
}

// Decides which property gets the number check and normalisation. The comparison regards case,
// like the literals in GetOtherAccountIDByTaxPayerID, and the two must change together.
bool TZarnAccountHelper::IsTaxpayerNumberProp(const QString& category, const QString& subCategory, const QString& name)
{
    return category == QLatin1String("TAX") && subCategory == QLatin1String("INFO") && name == QLatin1String("NSRSBH");
}

void TZarnAccountHelper::LinkUserAccount(qint32 userId, const QString& accountId)
{
    run(dm_.Database(), QStringLiteral("insert into UserAccount(UserID, AccountID) values(:uid, :aid)"),
        {{QStringLiteral("uid"), userId}, {QStringLiteral("aid"), accountId}});
}

void TZarnAccountHelper::UnlinkUserAccount(qint32 userId, const QString& accountId)
{
    run(dm_.Database(), QStringLiteral("delete from UserAccount where UserID=:uid and AccountID=:aid"),
        {{QStringLiteral("uid"), userId}, {QStringLiteral("aid"), accountId}});
}

// A database error gives the same empty set as a user without links, so the result cannot show
// that the read failed. Other exceptions pass to the caller.
TAccountIDs TZarnAccountHelper::GetLinkedAccountIDs(qint32 userId)
{
    try {
        const QStringList ids = readColumn(QStringLiteral("select AccountID from UserAccount where UserID =:userid"),
                                           {{QStringLiteral("userid"), userId}});
        return TAccountIDs(ids.begin(), ids.end());
    } catch (const tabledb::Error&) {
        return {};
    }
}

// With several users linked to the account, the first row read decides; -1 means there is no link.
qint32 TZarnAccountHelper::GetUserIDByAccountID(const QString& accountId)
{
    const QStringList ids = readColumn(QStringLiteral("select UserID from UserAccount where AccountID =:AccountID"),
                                       {{QStringLiteral("AccountID"), accountId}});
    return ids.isEmpty() ? -1 : ids.first().toInt();
}

// An empty text can mean a missing row, a null or an empty value.
QString TZarnAccountHelper::GetAccountProp(const QString& accountId, const QString& category,
                                           const QString& subCategory, const QString& name)
{
    const QStringList values = readColumn(QStringLiteral("select Value from AccountProp where AccountID=:aid and "
                                                         "Category=:pcat and SubCategory=:psubcat and Name=:pname"),
                                          propAddress(accountId, category, subCategory, name));
    return values.isEmpty() ? QString() : values.first();
}

// Writes the value as it is given and does not look for an existing row. The number check and the
// choice between update and insert are made in SetAccountProp.
void TZarnAccountHelper::InsertAccountProp(const QString& accountId, const QString& category,
                                           const QString& subCategory, const QString& name, const QString& value)
{
    QVariantMap values = propAddress(accountId, category, subCategory, name);
    values.insert(QStringLiteral("pvalue"), value);
    run(dm_.Database(),
        QStringLiteral("insert into AccountProp(AccountID, Category, SubCategory, Name, Value) "
                       "Values(:aid, :pcat, :psubcat, :pname, :pvalue)"),
        values);
}

// Returns 0 when the account has no row at this address, which tells SetAccountProp to insert one.
// The value is not checked or normalised here.
int TZarnAccountHelper::UpdateAccountProp(const QString& accountId, const QString& category,
                                          const QString& subCategory, const QString& name, const QString& value)
{
    QVariantMap values = propAddress(accountId, category, subCategory, name);
    values.insert(QStringLiteral("pvalue"), value);
    return run(dm_.Database(),
               QStringLiteral("update AccountProp set Value=:pvalue where AccountID=:aid and Category=:pcat and "
                              "SubCategory=:psubcat and Name=:pname"),
               values);
}

// Writes AccountProp alone: for the number property the value is checked and normalised, but
// Account.TaxPayerID is not touched, as it is in SetAccountProps.
void TZarnAccountHelper::SetAccountProp(const QString& accountId, const QString& category,
                                        const QString& subCategory, const QString& name, const QString& value)
{
    const bool isNumber = IsTaxpayerNumberProp(category, subCategory, name);
    if (isNumber)
        CheckTaxpayerId(value);
    const QString stored = isNumber ? NormalizeTaxpayerId(value) : value;
    // The update comes first because its row count shows whether the row exists, which saves a
    // select. The transaction keeps the update and the insert that may follow together.
    RunJoiningTransaction(dm_.Database(), {QStringLiteral("AccountProp")}, [&] {
        if (UpdateAccountProp(accountId, category, subCategory, name, stored) == 0)
            InsertAccountProp(accountId, category, subCategory, name, stored);
    });
}

// Works in two stages: first the values are checked, normalised and freed of repeated addresses in
// memory, then the account's number and the properties are written in one transaction. A number of
// the wrong form is thus refused before the database is touched.
void TZarnAccountHelper::SetAccountProps(const QString& accountId, const std::vector<TAccountPropValue>& given)
{
    using Address = std::tuple<QString, QString, QString>;
    // A copy, because numbers are normalised in place. The pointers in unique, number and missing
    // lead into this vector, so it must not grow or shrink after they are taken.
    std::vector<TAccountPropValue> values = given;
    for (TAccountPropValue& value : values)
        if (IsTaxpayerNumberProp(value.Category, value.SubCategory, value.Name)) {
            CheckTaxpayerId(value.Value);
            value.Value = NormalizeTaxpayerId(value.Value);
        }
    // An address given twice keeps its first place and its last value, as
    // an insert followed by an update would leave it.
    std::vector<const TAccountPropValue*> unique;
    // Maps an address to its index in unique. Given A=1, B=2, A=3, the first two get slots 0 and
    // 1; the third finds slot 0 and replaces the pointer there, which leaves A=3, B=2.
    std::map<Address, size_t> slot;
    for (const TAccountPropValue& value : values) {
        const auto [it, added] = slot.try_emplace(Address(value.Category, value.SubCategory, value.Name), unique.size());
        if (added)
            unique.push_back(&value);
        else
            unique[it->second] = &value;
    }
    if (unique.empty())
        return;
    // At most one entry can qualify, since addresses no longer repeat. An empty number is stored
    // as a property but does not clear the account's column.
    const TAccountPropValue* number = nullptr;
    for (const TAccountPropValue* value : unique)
        if (IsTaxpayerNumberProp(value->Category, value->SubCategory, value->Name) && !value->Value.isEmpty())
            number = value;
    tabledb::Database& database = dm_.Database();
    RunJoiningTransaction(database, {QStringLiteral("Account"), QStringLiteral("AccountProp")}, [&] {
        // A number typed into the property is the account's number: the
        // column that lists, checks and finds accounts follows it.
        if (number && number->Value != GetTaxPayerID(accountId)) {
            // The refusal comes before the first write of this block, so neither the column nor a
            // property has changed by then.
            if (GetOtherAccountIDByTaxPayerID(number->Value, accountId) != QLatin1String("-1"))
                throw TAccountRefused(DuplicateTaxpayerIdText());
            run(database, QStringLiteral("update Account set TaxPayerID=:tpid where ID=:aid"),
                {{QStringLiteral("tpid"), number->Value}, {QStringLiteral("aid"), accountId}});
        }
        // Reading the addresses once lets the loop below sort values into updates and inserts
        // without a query for each. The block closes this select before the same table is written.
        std::set<Address> existing;
        {
            tabledb::Query q(database,
                             QStringLiteral("select Category, SubCategory, Name from AccountProp where AccountID=:aid"));
            q.bind(QStringLiteral("aid"), accountId);
            while (q.next())
                existing.emplace(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        std::vector<const TAccountPropValue*> missing;
        // An account without properties needs no update statement, so its values all go straight
        // to the inserts.
        if (!existing.empty()) {
            tabledb::Query update(database, QStringLiteral("update AccountProp set Value=:pvalue where AccountID=:aid "
                                                           "and Category=:pcat and SubCategory=:psubcat and Name=:pname"));
            for (const TAccountPropValue* value : unique) {
                if (!existing.count(Address(value->Category, value->SubCategory, value->Name))) {
                    missing.push_back(value);
                    continue;
                }
                bindAll(update, propAddress(accountId, value->Category, value->SubCategory, value->Name));
                update.bind(QStringLiteral("pvalue"), value->Value);
                update.exec();
                // One prepared statement serves all the updates; the reset makes it ready for the
                // next row's values.
                update.reset();
            }
        } else {
            missing = unique;
        }
        // Each statement inserts its rows under one statement journal rather
        // than one a row, which the page cipher makes costly.
        constexpr size_t kRowsPerStatement = 100;
        // With 250 missing rows the statements take 100, 100 and 50. A full one has 401
        // parameters: four for each row and one :aid that all the rows share.
        for (size_t first = 0; first < missing.size(); first += kRowsPerStatement) {
            const size_t end = std::min(missing.size(), first + kRowsPerStatement);
            QString sql = QStringLiteral("insert into AccountProp(AccountID, Category, SubCategory, Name, Value) values ");
            for (size_t i = first; i < end; ++i) {
                if (i != first)
                    sql += QStringLiteral(", ");
                // The single argument replaces all four %1 marks: the fourth row of a statement
                // becomes "(:aid, :c3, :s3, :n3, :v3)". Numbering starts again at 0 in each
                // statement.
                sql += QStringLiteral("(:aid, :c%1, :s%1, :n%1, :v%1)").arg(i - first);
            }
            tabledb::Query insert(database, sql);
            insert.bind(QStringLiteral("aid"), accountId);
            for (size_t i = first; i < end; ++i) {
                // Must count from first just as the text above does, or values would be bound to
                // names the statement does not have.
                const QString n = QString::number(i - first);
                insert.bind(QLatin1Char('c') + n, missing[i]->Category)
                    .bind(QLatin1Char('s') + n, missing[i]->SubCategory)
                    .bind(QLatin1Char('n') + n, missing[i]->Name)
                    .bind(QLatin1Char('v') + n, missing[i]->Value);
            }
            insert.exec();
        }
    });
}

QString TZarnAccountHelper::GetUserType(const QString& accountId)
{
    return GetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"));
}

QString TZarnAccountHelper::GetDefaultSubCategory(const QString& category)
{
    return category == QLatin1String("TAX") ? QStringLiteral("INFO") : QString();
}

// The statement must select a code and its description, in that order, and already contain a where
// clause, because the filter is added with "and". The brackets keep an "or" inside the filter from
// loosening the other conditions. The result is sorted by code, and a code that comes twice keeps
// its last description.
QMap<QString, QString> TZarnAccountHelper::readCategories(const QString& sql, const QString& column,
                                                          const QString& filter, const QVariantMap& values)
{
    const LikeFilter like = TMiscDM::BuildLikeFilter(filter, column);
    QString text = sql;
    if (!like.Text.isEmpty())
        text += QStringLiteral(" and (%1)").arg(like.Text);
    tabledb::Query q(dm_.Database(), text);
    bindAll(q, values);
    like.BindTo(q);
    QMap<QString, QString> result;
    while (q.next())
        result.insert(q.value(0).toString(), q.value(1).toString());
    return result;
}

// The engine joins texts with "||" and has no "true"; the conditions are
// otherwise those of the property grid.
QMap<QString, QString> TZarnAccountHelper::GetPropCategories(const QString& filter)
{
    // Category TAX needs a CodeTable row named "CAT.TAX" to supply its description; a category
    // without such a row is left out.
    return readCategories(QStringLiteral("select distinct apd.Category, c.Description from AccountPropDef apd, "
                                         "CodeTable c where 'CAT.' || apd.Category=c.Name"),
                          QStringLiteral("apd.Category"), filter, {});
}

QMap<QString, QString> TZarnAccountHelper::GetPropSubCategories(const QString& category, const QString& filter)
{
    // Subcategories share the "CAT." prefix in CodeTable with the categories, so a subcategory
    // INFO is described by the row "CAT.INFO".
    return readCategories(QStringLiteral("select distinct apd.SubCategory, c.Description from AccountPropDef apd, "
                                         "CodeTable c where 'CAT.' || apd.SubCategory=c.Name and apd.Category=:cat"),
                          QStringLiteral("apd.SubCategory"), filter, {{QStringLiteral("cat"), category}});
}

// Lists the visible definitions of one subcategory with the account's own values. The pairs stay
// in a vector because a map would lose the order by ID.
std::vector<std::pair<QString, TZarnAccoutPropDef>> TZarnAccountHelper::GetAccountPropDefs(
    const QString& accountId, const QString& category, const QString& subCategory)
{
    // The account is tested in the join and not in the where clause: there it would drop the
    // definitions for which this account has no value yet.
    tabledb::Query q(dm_.Database(),
                     QStringLiteral("select apd.*,ap.Value from AccountPropDef apd left outer join AccountProp ap on "
                                    "ap.Category=apd.Category and ap.SubCategory=apd.SubCategory and "
                                    "ap.Name=apd.Name and ap.AccountID=:aid where apd.Category=:cat and "
                                    "apd.SubCategory=:subcat and apd.Visible<>0 order by apd.ID"));
    q.bind(QStringLiteral("aid"), accountId)
        .bind(QStringLiteral("cat"), category)
        .bind(QStringLiteral("subcat"), subCategory);
    std::vector<std::pair<QString, TZarnAccoutPropDef>> defs;
    while (q.next()) {
        TZarnAccoutPropDef def = ReadPropDef(q.row());
        // The cast to an rvalue moves nothing by itself; Key() has run before the pair is built
        // and def gives up its texts.
        defs.emplace_back(def.Key(), std::move(def));
    }
    return defs;
}

// No account's values are joined here, so DefaultValue comes from the definition itself.
// Definitions with the same key leave the last one read.
std::map<QString, TZarnAccoutPropDef> TZarnAccountHelper::GetPropDefsWithDefaults()
{
    tabledb::Query q(dm_.Database(), QStringLiteral("select  *  from AccountPropDef where DefaultValue is not null"));
    std::map<QString, TZarnAccoutPropDef> defs;
    while (q.next()) {
        TZarnAccoutPropDef def = ReadPropDef(q.row());
        defs[def.Key()] = std::move(def);
    }
    return defs;
}

// Fills the passed definition from the row and returns it; fields not named here keep what the
// caller put in. A column absent from the row gives an empty text, false or 0.
TZarnAccoutPropDef TZarnAccountHelper::ReadPropDef(const QVariantMap& row, TZarnAccoutPropDef def)
{
    const auto text = [&](const char* column) { return row.value(QLatin1String(column)).toString(); };
    const auto flag = [&](const char* column) { return row.value(QLatin1String(column)).toBool(); };
    def.Category = text("Category");
    def.SubCategory = text("SubCategory");
    def.Name = text("Name");
    def.Label = text("Label");
    def.DefaultValue = text("DefaultValue");
    def.Description = text("Description");
    def.Editable = flag("Editable");
    def.Visible = flag("Visible");
    def.CodeTable = text("CodeTable");
    def.FormEditable = flag("FormEditable");
    def.EditType = readSmallInt(row.value(QStringLiteral("EditType")));
    def.Required = flag("Required");
    def.DataType = readSmallInt(row.value(QStringLiteral("DataType")));
    def.DataFormat = text("DataFormat");
    // A value of the account takes the place of the default, unless it is blank: with default "0",
    // a joined "5" gives "5", while "  " or null leaves "0". Rows read without the join have no
    // Value column and keep their default.
    if (row.contains(QStringLiteral("Value")) && !text("Value").trimmed().isEmpty())
        def.DefaultValue = text("Value");
    return def;
}

// The configured kind must be exactly "SHA1" or "MD5"; any other text, the empty one included,
// returns the password unchanged. Hashing works on the GBK bytes, so another encoding would change
// the stored form of passwords with Chinese characters.
QString TZarnAccountHelper::EncryptPassword(const QString& password) const
{
    const QString kind = config_.Text(ConfigKey::AccountPwdEncryptType);
    if (kind == QLatin1String("SHA1"))
        return SHA1HexColons(gbk::Encode(password));
    // A fixed function of the password, like the SHA-1 form: the stored
    // form is compared at the offline taxpayer login and sent to the back end.
    if (kind == QLatin1String("MD5"))
        return MD5Hex(gbk::Encode(password));
    return password;
}
