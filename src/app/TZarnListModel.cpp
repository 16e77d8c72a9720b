/*
 * Presents the rows of a form-list query as a read-only grid with fixed columns. kColumns ties
 * each grid column to a query field, a caption and a date format, and the row count, values and
 * headers are worked out from it and the source query on request, so no rows are copied here. The
 * source's resets are passed on to the views. A source that is null or already destroyed gives an
 * empty table.
 */
#include "TZarnListModel.h"

#include "TZarnQueryModel.h"

#include <QDateTime>

namespace {

struct ListColumn {
    const char* name;
    const char* field;
    const char* caption;
    // True shows a date value with its time of day, false shows the date alone.
    bool withTime;
};

const ListColumn kColumns[] = {
    {"gridMainDBTableViewDefaultID", "id", "流水号", false},
    {"gridMainDBTableViewDefaultFormSBBH", "SBBH", "申报表号", false},
    {"gridMainDBTableViewDefaultCreateDate", "createDate", "创建时间", true},
    {"gridMainDBTableViewDefaultModifiedDate", "modifiedDate", "修改时间", true},
    {"gridMainDBTableViewDefaultBizDateBegin", "bizDateBegin", "所属时期起", false},
    {"gridMainDBTableViewDefaultBizDateEnd", "bizDateEnd", "所属时期止", false},
    {"gridMainDBTableViewDefaultFormType", "Description", "报表类型", false},
};
constexpr int kColumnCount = int(std::size(kColumns));

} // namespace

TZarnListModel::TZarnListModel(TZarnQueryModel* source, QObject* parent) : QAbstractTableModel(parent), source_(source)
{
    if (!source)
        return;
    // Both halves of the reset are forwarded, so that views drop their indexes before the source's
    // rows change and read again afterwards.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

QStringList TZarnListModel::ColumnNames()
{
    QStringList names;
    for (const ListColumn& c : kColumns)
        names << QLatin1String(c.name);
    return names;
}

// Gives an empty value when no column matches, which FormID turns into 0.
QVariant TZarnListModel::field(int row, const QString& name) const
{
    if (!source_)
        return {};
    const QVariantMap values = source_->Row(row);
    // Column names come back as the query spells them.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

qint32 TZarnListModel::FormID(int row) const
{
    return field(row, QStringLiteral("id")).toInt();
}

int TZarnListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

int TZarnListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TZarnListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.column() >= kColumnCount)
        return {};
    // A text of "2024-03-05 14:07:09" shows whole under createDate and as "2024-03-05" under
    // bizDateBegin. Text in another shape gives no valid time and is returned unchanged.
    const ListColumn& c = kColumns[index.column()];
    const QVariant value = field(index.row(), QLatin1String(c.field));
    QDateTime time = value.toDateTime();
    if (value.metaType().id() == QMetaType::QString)
        time = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (time.isValid())
        return time.toString(c.withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
    return value;
}

QVariant TZarnListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return QString::fromUtf8(kColumns[section].caption);
}
