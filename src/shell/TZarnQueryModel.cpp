/*
 * Runs a stored SQL text with named parameters and serves the resulting rows to Qt views. Reload
 * fills the row list; until its first call the model has columns but no rows. Views then ask data
 * for single cells, which looks each column's field up in the row's map and formats dates on the
 * way out. New parameters take effect at the next Reload.
 */
#include "TZarnQueryModel.h"

#include "DateText.h"
#include "TableQuery.h"

namespace {

// A stored date as a date and time; invalid when it is none.
QDateTime storedDateTime(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate)
        return value.toDateTime();
    // Text goes to ParseDateText first; only what that rejects is tried as ISO 8601.
    const QString text = value.toString();
    const QDateTime parsed = ParseDateText(text);
    return parsed.isValid() ? parsed : QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

TZarnQueryModel::TZarnQueryModel(tabledb::Database& database, QString sql, std::vector<Column> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent), database_(database), sql_(std::move(sql)), columns_(std::move(columns))
{
}

void TZarnQueryModel::Reload()
{
    // Rows are collected before the reset begins, so an exception while querying leaves the old
    // rows and the views intact.
    std::vector<QVariantMap> rows;
    tabledb::Query query(database_, sql_);
    for (auto it = parameters_.begin(); it != parameters_.end(); ++it)
        query.bind(it.key(), it.value());
    while (query.next())
        rows.push_back(query.row());
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QVariantMap TZarnQueryModel::Row(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : QVariantMap();
}

int TZarnQueryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TZarnQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TZarnQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= int(rows_.size()) ||
        index.column() >= int(columns_.size()))
        return {};
    const Column& column = columns_[size_t(index.column())];
    const QVariant value = rows_[size_t(index.row())].value(column.field);
    if (column.shown == Shown::AsStored || value.isNull())
        return value;
    // A value that is no date is shown as stored instead of as a blank cell.
    const QDateTime time = storedDateTime(value);
    if (!time.isValid())
        return value;
    return column.shown == Shown::Date ? FormatShortDate(time.date()) : FormatDateTime(time);
}

QVariant TZarnQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(columns_.size()))
        return {};
    return columns_[size_t(section)].caption;
}
