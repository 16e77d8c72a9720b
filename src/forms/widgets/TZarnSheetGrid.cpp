#include "TZarnSheetGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <utility>

TZarnSheetGrid::TZarnSheetGrid(QWidget* parent) : workbook::SheetGridView(parent)
{
    setObjectName(QStringLiteral("ssMain"));
    // The cursor follows link cells without a button pressed.
    viewport()->setMouseTracking(true);
}

void TZarnSheetGrid::commitData(QWidget* editor)
{
    if (!OnCommit) {
        SheetGridView::commitData(editor);
        return;
    }
    // A message box of the running commit took the focus from the editor,
    // whose delegate commits again: the running commit has the text.
    if (committing_)
        return;
    const QModelIndex cell = editorCell(editor);
    if (!cell.isValid())
        return;
    const QPointer<TZarnSheetGrid> alive(this);
    committing_ = true;
    typingInEditor_ = editor->hasFocus();
    // The text as the delegate hands it to the model: the editor's user property.
    const QString text = editor->metaObject()->userProperty().read(editor).toString();
    OnCommit(cell, text, [this, editor] { SheetGridView::commitData(editor); });
    if (alive)
        committing_ = false;
}

void TZarnSheetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The same focus change makes the delegate ask to close the editor while
    // the commit still runs. Closed now, the editor would be deleted inside
    // the message box's event loop, under the key, move or focus change that
    // started the commit and that closes it itself once the commit is over.
    if (committing_)
        return;
    // A box of the commit took the focus from the editor the user typed in
    // (Return, Tab, an arrow key): it comes back to the grid, not to
    // whatever follows the editor in the window once it is gone.
    if (std::exchange(typingInEditor_, false) && editor && !editor->hasFocus())
        setFocus();
    SheetGridView::closeEditor(editor, hint);
}

void TZarnSheetGrid::FinishEditing()
{
    const QPointer<QWidget> editor = openEditor();
    if (!editor)
        return;
    commitData(editor);
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
}

void TZarnSheetGrid::paintEvent(QPaintEvent* event)
{
    SheetGridView::paintEvent(event);
    if (!IsLinkCell && !OnAfterPaint)
        return;
    QPainter painter(viewport());
    if (IsLinkCell)
        paintLinkUnderlines(painter);
    if (OnAfterPaint)
        OnAfterPaint(painter);
}

void TZarnSheetGrid::paintLinkUnderlines(QPainter& painter)
{
    // The text of a link cell is underlined in its own colour, under the
    // text as the delegate placed it.
    if (!model())
        return;
    const int firstRow = rowAt(0), lastRow = rowAt(viewport()->height() - 1);
    const int firstCol = columnAt(0), lastCol = columnAt(viewport()->width() - 1);
    if (firstRow < 0 || firstCol < 0)
        return;
    const int rowEnd = lastRow < 0 ? model()->rowCount() - 1 : lastRow;
    const int colEnd = lastCol < 0 ? model()->columnCount() - 1 : lastCol;
    const QFontMetrics metrics(font());
    for (int row = firstRow; row <= rowEnd; ++row) {
        if (isRowHidden(row))
            continue;
        for (int col = firstCol; col <= colEnd; ++col) {
            // Cells covered by a merged area are left to the area's first cell.
            if (rowSpan(row, col) != 1 || columnSpan(row, col) != 1 || !IsLinkCell(col, row))
                continue;
            const QModelIndex index = model()->index(row, col);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QRect cell = visualRect(index).adjusted(2, 0, -2, 0);
            const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            const int width = std::min(metrics.horizontalAdvance(text), cell.width());
            int left = cell.left();
            if (align & Qt::AlignRight)
                left = cell.right() - width;
            else if (align & Qt::AlignHCenter)
                left = cell.left() + (cell.width() - width) / 2;
            const int y = cell.center().y() + metrics.ascent() / 2 + 1;
            const QVariant colour = index.data(Qt::ForegroundRole);
            painter.setPen(colour.isValid() ? colour.value<QColor>() : palette().color(QPalette::Text));
            painter.drawLine(left, y, left + width, y);
        }
    }
}

void TZarnSheetGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (IsLinkCell) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool link = index.isValid() && IsLinkCell(index.column(), index.row());
        viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    SheetGridView::mouseMoveEvent(event);
}

bool TZarnSheetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (SheetGridView::edit(index, trigger, event))
        return true;
    const bool typed = trigger == AnyKeyPressed || trigger == EditKeyPressed;
    if (typed && OnInputRefused && index.isValid() && state() != EditingState &&
        !(model()->flags(index) & Qt::ItemIsEditable))
        OnInputRefused(index);
    return false;
}

void TZarnSheetGrid::keyPressEvent(QKeyEvent* event)
{
    if (OnPaste && state() != EditingState && event->matches(QKeySequence::Paste)) {
        OnPaste(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    // Delete empties a cell through the frame when the key is released; it
    // must not open the editor as a typed key would.
    if (OnKeyUp && state() != EditingState && event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    SheetGridView::keyPressEvent(event);
}

void TZarnSheetGrid::keyReleaseEvent(QKeyEvent* event)
{
    SheetGridView::keyReleaseEvent(event);
    if (OnKeyUp && state() != EditingState && !event->isAutoRepeat())
        OnKeyUp(event->key());
}
