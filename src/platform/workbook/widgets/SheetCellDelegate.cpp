#include "SheetCellDelegate.h"

#include "CellStyle.h"
#include "SheetTableModel.h"

#include <QPainter>

namespace workbook {

void SheetCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Most cells of a sheet are empty: without text, fill, selection or
    // focus the style would draw nothing over the background the view has
    // already filled, at the price of a full item layout for each of them.
    const bool plain = !(option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        && !index.data(Qt::BackgroundRole).isValid() && index.data(Qt::DisplayRole).toString().isEmpty();
    if (!plain)
        QStyledItemDelegate::paint(painter, option, index);
    const int borders = index.data(SheetTableModel::BordersRole).toInt();
    if (!borders)
        return;
    painter->save();
    painter->setPen(QPen(Qt::black, 1));
    const QRect r = option.rect.adjusted(0, 0, -1, -1);
    if (borders & BorderLeft)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (borders & BorderTop)
        painter->drawLine(r.topLeft(), r.topRight());
    if (borders & BorderRight)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (borders & BorderBottom)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void SheetCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Wrapping is the cell's own, whatever the view's default.
    if (index.data(SheetTableModel::WrapRole).toBool())
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
}

QWidget* SheetCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor_ = editor;
    editorCell_ = index;
    return editor;
}

} // namespace workbook
