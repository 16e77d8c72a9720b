#pragma once

#include "TCustomDM.h"
#include "TableQuery.h"

#include <QMap>
#include <QString>
#include <memory>

// The statements over table SystemConfig. Reads take the first matching row;
// writes run at once, in whatever transaction the caller holds.
class TSystemDM : public TCustomDM {
public:
    using TCustomDM::TCustomDM;

    // `Value` of the first row of the user whose category is `category` and whose
    // name matches `name` with LIKE, or its `DefaultValue` when `Value` is blank;
    // empty when there is no row.
    QString ReadValue(qint32 userId, const QString& category, const QString& name);
    // Returns the number of rows changed (0 when the key has no row).
    int WriteValue(qint32 userId, const QString& category, const QString& name, const QString& value);
    // As ReadValue, for the first row of exactly this key, whatever its user.
    QString ReadAnyUserValue(const QString& category, const QString& name);
    // The rows of one category and user; the caller walks the result.
    std::unique_ptr<tabledb::Query> OpenCategory(qint32 userId, const QString& category);
    // Category -> display name (CodeTable "SYSCAT." rows), ordered by category,
    // restricted to categories matching one of the comma-separated patterns.
    QMap<QString, QString> GetCategories(const QString& filter);
    // Copies every row of user 1 to the new user.
    void CopyUserConfig(qint32 newUserId);
};
