/*
 * Collects imported values into a table with one column per field and one row per distinct parent
 * path. AddValue keeps each field's value list as long as rowKeys_, which GetValue relies on for
 * any field and row in range.
 */
#include "TOTDyRegionManager.h"

#include <algorithm>

void TOTDyRegionManager::AddValue(const QString& field, const QString& positionPath, const QString& value)
{
    const qsizetype dot = positionPath.lastIndexOf(u'.');
    QString key = dot < 0 ? QString() : positionPath.left(dot);
    std::reverse(key.begin(), key.end());  // serves only as a key

    auto it = std::lower_bound(fields_.begin(), fields_.end(), field,
                               [](const Field& f, const QString& name) { return f.name < name; });
    // A field first seen late starts with an empty value for each existing row.
    if (it == fields_.end() || it->name != field)
        it = fields_.insert(it, Field{field, std::vector<QString>(std::size_t(rowKeys_.size()))});
    if (!knownKeys_.contains(key)) {
        knownKeys_.insert(key);
        rowKeys_ << key;
        for (Field& f : fields_)
            f.values.emplace_back();
    }
    // At least one row exists by now, so back() is valid.
    it->values.back() = value;
}

QString TOTDyRegionManager::DescribeField(int index) const
{
    return QStringLiteral("DrName: ") + region_ + u'\r' + QStringLiteral(" FieldName: ") + GetFieldName(index);
}
