/*
 * Looks up code descriptions and category captions by LIKE patterns, and turns a comma-separated
 * pattern list into a condition text with its parameters. The caller puts Text into its statement
 * first and then calls BindTo on the query made from it, since the two share the parameter names.
 */
#include "TMiscDM.h"

#include "TableQuery.h"

void LikeFilter::BindTo(tabledb::Query& query) const
{
    for (auto it = Bindings.begin(); it != Bindings.end(); ++it)
        query.bind(it.key(), it.value());
}

LikeFilter TMiscDM::BuildLikeFilter(const QString& list, const QString& column)
{
    LikeFilter filter;
    if (list.trimmed().isEmpty())
        return filter;
    QStringList conditions;
    for (const QString& item : list.split(QLatin1Char(','))) {
        // For column C, "A,B" gives "(C like :like0) or (C like :like1)", while "A,,B" stops after
        // A. Items are not trimmed, so a space after a comma becomes part of the pattern.
        if (item.isEmpty())
            break;
        const QString name = QStringLiteral("like%1").arg(conditions.size());
        conditions << QStringLiteral("(%1 like :%2)").arg(column, name);
        filter.Bindings.insert(name, item);
    }
    filter.Text = conditions.join(QLatin1String(" or "));
    return filter;
}

QMap<QString, QString> TMiscDM::GetCodeTable(const QString& namePattern)
{
    tabledb::Query query(Database(), QStringLiteral("select Code, Description from CodeTable where Name like :name"));
    query.bind(QStringLiteral("name"), namePattern);
    QMap<QString, QString> codes;
    // When several matching rows share a Code, the last one read wins.
    while (query.next())
        codes.insert(query.value(0).toString(), query.value(1).toString());
    return codes;
}

QString TMiscDM::GetCategoryLabel(const QString& categoryPattern)
{
    tabledb::Query query(Database(), QStringLiteral("select Label from Category where Category like :cat"));
    query.bind(QStringLiteral("cat"), categoryPattern);
    return query.next() ? query.value(0).toString() : QString();
}

QString TMiscDM::GetCategoryDescription(const QString& category)
{
    tabledb::Query query(Database(), QStringLiteral("select Description from CodeTable where Name like :name"));
    query.bind(QStringLiteral("name"), QStringLiteral("CAT.") + category);
    return query.next() ? query.value(0).toString() : QString();
}
