/*
 * Runs a statement with named parameters on the local database, either collecting all its rows or
 * returning the result of exec.
 */
#include "TZarnLocalExpQueries.h"

#include "TableQuery.h"

namespace {

// Values are bound by name and never become part of the statement's text.
void bindAll(tabledb::Query& query, const QVariantMap& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bind(it.key(), it.value());
}

} // namespace

std::vector<QVariantMap> TZarnLocalExpQueries::Open(const QString& sql, const QVariantMap& params)
{
    tabledb::Query query(database_, sql);
    bindAll(query, params);
    std::vector<QVariantMap> rows;
    while (query.next())
        rows.push_back(query.row());
    return rows;
}

int TZarnLocalExpQueries::Execute(const QString& sql, const QVariantMap& params)
{
    tabledb::Query query(database_, sql);
    bindAll(query, params);
    return query.exec();
}
