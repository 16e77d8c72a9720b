/*
 * Bends the option Qt has filled for a row to the look of the list, picking bold type or grey text
 * by the row's kind; the inherited painting then draws from it.
 */
#include "TRosterDelegate.h"

#include "TRosterModel.h"

#include <QPixmap>

void TRosterDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call fills the option from the index, so it has to run before the changes below.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto kind = TRosterModel::RowKind(index.data(TRosterModel::KindRole).toInt());
    option->font.setBold(kind == TRosterModel::RowKind::GroupHeader || kind == TRosterModel::RowKind::RoomsHeader);
    option->textElideMode = Qt::ElideRight;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->features &= ~QStyleOptionViewItem::WrapText;
    if (kind == TRosterModel::RowKind::Placeholder) {
        // The text keeps its place right of the (empty) picture.
        QPixmap blank(option->decorationSize);
        blank.fill(Qt::transparent);
        option->icon = QIcon(blank);
        option->features |= QStyleOptionViewItem::HasDecoration;
        const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
        option->palette.setColor(QPalette::Text, grey);
        option->palette.setColor(QPalette::WindowText, grey);
    }
}
