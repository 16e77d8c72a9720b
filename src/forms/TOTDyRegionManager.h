#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The values collected for one dynamic region during an import: fields
// (column letters, kept sorted) with one value per row.
class TOTDyRegionManager {
public:
    explicit TOTDyRegionManager(const QString& region) : region_(region) {}

    const QString& Region() const { return region_; }
    // The row is keyed by the position path without its last part; the
    // value goes into the newest row.
    void AddValue(const QString& field, const QString& positionPath, const QString& value);
    int GetFieldCount() const { return int(fields_.size()); }
    QString GetFieldName(int index) const { return fields_.at(std::size_t(index)).name; }
    int GetRowCount() const { return int(rowKeys_.size()); }
    QString GetValue(int field, int row) const { return fields_.at(std::size_t(field)).values.at(std::size_t(row)); }
    QString DescribeField(int index) const;

private:
    struct Field {
        QString name;
        std::vector<QString> values;
    };
    QString region_;
    std::vector<Field> fields_;
    QStringList rowKeys_;
    QSet<QString> knownKeys_;  // rowKeys_ for lookups: an import stays linear in its rows
};
