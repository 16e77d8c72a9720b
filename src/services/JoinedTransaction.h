#pragma once

#include "TableDatabase.h"
#include "TableQuery.h"

#include <QStringList>

// Runs `change` as one unit of work. When the calling thread's connection
// already holds a transaction (a caller that saves many rows, or the account
// manager around an import), the work joins it as a savepoint: a failure
// undoes only this work and passes the error on, and nothing is committed
// before the caller commits. Otherwise the work gets a transaction of its own
// over `tables`. The database refuses a second transaction, so writers that
// may run either way must not start one blindly.
template <typename Change>
void RunJoiningTransaction(tabledb::Database& database, const QStringList& tables, Change&& change)
{
    if (database.inTransaction()) {
        tabledb::Query(database, QStringLiteral("savepoint zarn_joined")).exec();
        try {
            change();
        } catch (...) {
            try {
                tabledb::Query(database, QStringLiteral("rollback to zarn_joined")).exec();
                tabledb::Query(database, QStringLiteral("release zarn_joined")).exec();
            } catch (...) {
                // The caller's rollback undoes everything anyway.
            }
            throw;
        }
        tabledb::Query(database, QStringLiteral("release zarn_joined")).exec();
        return;
    }
    database.startTransaction(tables);
    try {
        change();
    } catch (...) {
        database.rollback();
        throw;
    }
    database.commit(true);
}
