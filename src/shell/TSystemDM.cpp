/*
 * Reads and writes per-user settings in SystemConfig through bound statements. A row carries both
 * a value and a default; the single-value reads share one fallback between them, while
 * OpenCategory hands out the raw columns. GetCategories joins the rows to CodeTable for their
 * captions and borrows its pattern filter from TMiscDM.
 */
#include "TSystemDM.h"

#include "TMiscDM.h"
#include "TableQuery.h"

namespace {

// Needs a query standing on a row, with Value in column 0 and DefaultValue in column 1. Blanks
// count as no value, but a value with other text comes back untrimmed: " x " stays " x ".
QString valueOrDefault(const tabledb::Query& query)
{
    const QString value = query.value(0).toString();
    return value.trimmed().isEmpty() ? query.value(1).toString() : value;
}

} // namespace

QString TSystemDM::ReadValue(qint32 userId, const QString& category, const QString& name)
{
    tabledb::Query query(Database(), QStringLiteral("select Value,DefaultValue from SystemConfig "
                                                    "where UserID=:uid and Category=:pcat and Name like :pname"));
    query.bind(QStringLiteral("uid"), userId).bind(QStringLiteral("pcat"), category).bind(QStringLiteral("pname"), name);
    return query.next() ? valueOrDefault(query) : QString();
}

int TSystemDM::WriteValue(qint32 userId, const QString& category, const QString& name, const QString& value)
{
    // Name is compared with =, not LIKE as in ReadValue, so a pattern is not expanded here.
    // DefaultValue stays untouched: writing a blank value makes later reads return the default.
    tabledb::Query query(Database(), QStringLiteral("update SystemConfig set Value=:pvalue "
                                                    "where UserID=:uid and Category=:pcat and Name=:pname"));
    query.bind(QStringLiteral("pvalue"), value)
        .bind(QStringLiteral("uid"), userId)
        .bind(QStringLiteral("pcat"), category)
        .bind(QStringLiteral("pname"), name);
    return query.exec();
}

QString TSystemDM::ReadAnyUserValue(const QString& category, const QString& name)
{
    tabledb::Query query(Database(), QStringLiteral("select Value,DefaultValue from SystemConfig "
                                                    "where Category=:pcat and Name=:pname"));
    query.bind(QStringLiteral("pcat"), category).bind(QStringLiteral("pname"), name);
    return query.next() ? valueOrDefault(query) : QString();
}

std::unique_ptr<tabledb::Query> TSystemDM::OpenCategory(qint32 userId, const QString& category)
{
    auto query = std::make_unique<tabledb::Query>(
        Database(), QStringLiteral("select Category,Name,Label,Description,DefaultValue,Value,Internal "
                                   "from SystemConfig where UserID=:uid and Category=:cat"));
    query->bind(QStringLiteral("uid"), userId).bind(QStringLiteral("cat"), category);
    return query;
}

QMap<QString, QString> TSystemDM::GetCategories(const QString& filter)
{
    QString sql = QStringLiteral("select distinct sc.Category, c.Description from SystemConfig sc, CodeTable c "
                                 "where 'SYSCAT.' || sc.Category = c.Name");
    const LikeFilter like = TMiscDM::BuildLikeFilter(filter, QStringLiteral("sc.Category"));
    // The outer brackets hold the or-joined conditions together: "and" binds tighter in SQL, so
    // without them a match on the second pattern would bypass the join condition.
    if (!like.Text.isEmpty())
        sql += QStringLiteral(" and (") + like.Text + QLatin1Char(')');
    tabledb::Query query(Database(), sql);
    like.BindTo(query);
    QMap<QString, QString> result;
    while (query.next()) {
        const QString category = query.value(0).toString();
        // The statement's distinct works on the pair, so a category with two descriptions arrives
        // twice; the first one read is kept.
        if (!result.contains(category))
            result.insert(category, query.value(1).toString());
    }
    return result;
}

void TSystemDM::CopyUserConfig(qint32 newUserId)
{
    // User 1's rows are the template of every later user.
    if (newUserId <= 1)
        return;
    // User 1's current Value is copied along with the default, so the new user starts with that
    // user's settings.
    tabledb::Query query(Database(),
                         QStringLiteral("insert into SystemConfig(UserID,Category,Name,Label,Description,Value,"
                                        "DefaultValue,Internal) select :newid,Category,Name,Label,Description,Value,"
                                        "DefaultValue,Internal from SystemConfig where UserID=1"));
    query.bind(QStringLiteral("newid"), newUserId);
    query.exec();
}
