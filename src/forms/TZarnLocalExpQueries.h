#pragma once

#include "TZarnExpQueries.h"

namespace tabledb {
class Database;
}

// The statement runners over one open local database, until the exchange
// data module provides its own.
class TZarnLocalExpQueries : public TZarnExpQueries {
public:
    explicit TZarnLocalExpQueries(tabledb::Database& database) : database_(database) {}

    std::vector<QVariantMap> Open(const QString& sql, const QVariantMap& params) override;
    int Execute(const QString& sql, const QVariantMap& params) override;

private:
    tabledb::Database& database_;
};
