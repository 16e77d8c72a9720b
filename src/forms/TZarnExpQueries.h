#pragma once

#include <QString>
#include <QVariantMap>
#include <vector>

// What the template engine needs of the exchange data module: statement
// runners bound to the local database ZarnDB. Each call runs one statement
// with its named parameters (":name" in the text, the map key without ":");
// the runners keep no state between calls.
class TZarnExpQueries {
public:
    virtual ~TZarnExpQueries() = default;

    // Every row of a query, each as column name -> value.
    virtual std::vector<QVariantMap> Open(const QString& sql, const QVariantMap& params) = 0;
    // Runs a statement that returns no rows; gives the number of rows changed.
    virtual int Execute(const QString& sql, const QVariantMap& params) = 0;
};
