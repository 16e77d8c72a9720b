#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace workbook {

// Paints a cell as the item view does, plus its thin border lines, and
// keeps the editor it opened last so that the grid can hand it input-method
// text.
class SheetCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* currentEditor() const { return editor_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QPointer<QWidget> editor_;
};

} // namespace workbook
