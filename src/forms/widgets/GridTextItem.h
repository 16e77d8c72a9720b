#pragma once

#include <QStandardItem>
#include <QTableWidgetItem>

// A cell of the balance, ledger and voucher grids: a text cut to the
// column's width ("100,000,000,5…") shows whole as the tooltip. The tooltip
// is read from the text when asked for, not stored beside it, as a ledger
// fills tens of thousands of cells.
template <typename Item>
class WholeTextTip : public Item {
public:
    using Item::Item;

    QVariant data(int role) const override { return Item::data(role == Qt::ToolTipRole ? int(Qt::DisplayRole) : role); }
};

// For grids built of QTableWidget items.
using GridTextItem = WholeTextTip<QTableWidgetItem>;
// For grids over a QStandardItemModel.
using GridStandardTextItem = WholeTextTip<QStandardItem>;
