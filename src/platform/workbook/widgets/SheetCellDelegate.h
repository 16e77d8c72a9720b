#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace workbook {

// Paints a cell as the item view does, plus its thin border lines, and
// keeps the editor it opened last with its cell, so that the grid can hand
// it input-method text and knows which cell a commit writes.
class SheetCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* currentEditor() const { return editor_; }
    // The cell `editor` edits; invalid for any other widget.
    QModelIndex editorCell(const QWidget* editor) const
    {
        return editor && editor == editor_ ? QModelIndex(editorCell_) : QModelIndex();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex editorCell_;
};

} // namespace workbook
