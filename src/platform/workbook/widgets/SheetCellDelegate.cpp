#include "SheetCellDelegate.h"

#include "CellStyle.h"
#include "SheetTableModel.h"

#include <QPainter>

namespace workbook {

void SheetCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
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

QWidget* SheetCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor_ = editor;
    return editor;
}

} // namespace workbook
