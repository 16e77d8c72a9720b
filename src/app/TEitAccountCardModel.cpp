/*
 * Presents the account list as filtered two-line cards. A card row goes through mapToSource before
 * its account is read from accounts_, as row numbers differ once the filter hides rows: with
 * source row 0 hidden, card row 0 is source row 1. SetFilterText stores the text and invalidates
 * the filter, which makes Qt ask filterAcceptsRow again.
 */
#include "TEitAccountCardModel.h"

#include "TZarnQueryModel.h"

namespace {
const QString kId = QStringLiteral("ID");
const QString kTaxpayerId = QStringLiteral("TaxpayerID");
const QString kFullName = QStringLiteral("FullName");
} // namespace

TEitAccountCardModel::TEitAccountCardModel(TZarnQueryModel& accounts, QObject* parent)
    : QSortFilterProxyModel(parent), accounts_(accounts)
{
    setSourceModel(&accounts_);
}

void TEitAccountCardModel::SetFilterText(const QString& text)
{
    filter_ = text;
    invalidateFilter();
}

bool TEitAccountCardModel::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const
{
    if (filter_.isEmpty())
        return true;
    const QVariantMap row = accounts_.Row(sourceRow);
    return row.value(kTaxpayerId).toString().contains(filter_, Qt::CaseInsensitive) ||
           row.value(kFullName).toString().contains(filter_, Qt::CaseInsensitive);
}

QString TEitAccountCardModel::AccountID(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    // A row outside the list gives an invalid index; an account without an ID also ends as "-1".
    if (!source.isValid())
        return QStringLiteral("-1");
    const QString id = accounts_.Row(source.row()).value(kId).toString();
    return id.isEmpty() ? QStringLiteral("-1") : id;
}

int TEitAccountCardModel::RowOf(const QString& accountId) const
{
    // Searches the visible cards only, in order.
    for (int row = 0; row < rowCount(); ++row)
        if (AccountID(row) == accountId)
            return row;
    return -1;
}

QVariant TEitAccountCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariantMap row = accounts_.Row(mapToSource(index).row());
    switch (role) {
    case Qt::DisplayRole:
        // Both values go in through one arg call, so a "%2" inside the taxpayer ID is not
        // replaced.
        return QStringLiteral("纳税人识别号：%1\n企业名称：%2")
            .arg(row.value(kTaxpayerId).toString(), row.value(kFullName).toString());
    case Qt::ToolTipRole:
        return row.value(kFullName);
    case IdRole:
        return row.value(kId);
    default:
        return QSortFilterProxyModel::data(index, role);
    }
}
