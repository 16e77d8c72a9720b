#pragma once

#include "SheetGridView.h"

#include <functional>

class QPainter;

// The editing frame's grid: the workbook grid with the hooks the frame
// needs around what the user does in it. A hook that is not set leaves the
// grid's own behaviour.
class TZarnSheetGrid : public workbook::SheetGridView {
    Q_OBJECT
public:
    explicit TZarnSheetGrid(QWidget* parent = nullptr);
    using SheetGridView::edit;

    bool IsEditing() const { return state() == EditingState; }
    // Closes the in-place editor of the current cell without writing it.
    void HideEditor()
    {
        if (QWidget* editor = openEditor())
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Writes the open editor's text into its cell, as Return would, and
    // closes the editor.
    void FinishEditing();

    // Runs around the write of an editor's text into the book: `cell` is the
    // editor's cell (the current cell may have moved on already), `text` what
    // the user typed, `write` stores it, the hook decides what happens before
    // and after. The hook may show message boxes: the editor stays open until
    // the commit is over.
    std::function<void(const QModelIndex& cell, const QString& text, const std::function<void()>& write)> OnCommit;
    // Draws over the painted cells (check boxes, findings, hints).
    std::function<void(QPainter& painter)> OnAfterPaint;
    // Whether a cell is a link cell: the hand cursor and an underline.
    std::function<bool(int col, int row)> IsLinkCell;
    // A key released while no editor is open (the Delete key).
    std::function<void(int key)> OnKeyUp;
    // Ctrl+V: the clipboard's text goes to the frame.
    std::function<void(const QString& text)> OnPaste;
    // Typed text (a key or an input method's) that the cell refuses, so
    // that the frame can say why instead of dropping it unseen.
    std::function<void(const QModelIndex& cell)> OnInputRefused;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void paintLinkUnderlines(QPainter& painter);

    bool committing_ = false;
    bool typingInEditor_ = false;  // the committed editor had the focus
};
