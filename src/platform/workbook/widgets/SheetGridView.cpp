#include "SheetGridView.h"

#include "SheetCellDelegate.h"
#include "SheetTableModel.h"
#include "Workbook.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <utility>

namespace workbook {

SheetGridView::SheetGridView(QWidget* parent) : QTableView(parent), delegate_(new SheetCellDelegate(this))
{
    setObjectName(QStringLiteral("sheetGrid"));
    setItemDelegate(delegate_);
    setAttribute(Qt::WA_InputMethodEnabled);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(Sheet::kDefaultRowHeight);
    horizontalHeader()->setDefaultSectionSize(Sheet::kDefaultColumnWidth);
}

void SheetGridView::setSheet(Workbook* book, int sheet)
{
    auto* old = model_;
    model_ = new SheetTableModel(book, sheet, this);
    setModel(model_);
    delete old;
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &SheetGridView::rememberPlace);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyLayout();
        restorePlace();
    });
    applyLayout();
}

void SheetGridView::rememberPlace()
{
    const QModelIndex current = currentIndex();
    place_ = {model_->sheet(), current.row(), current.column(), horizontalScrollBar()->value(),
              verticalScrollBar()->value()};
}

void SheetGridView::restorePlace()
{
    const Place place = std::exchange(place_, Place{});
    // Another sheet starts at its own top left.
    if (place.Sheet != model_->sheet())
        return;
    const QModelIndex current = model_->index(place.Row, place.Column);
    if (current.isValid())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    horizontalScrollBar()->setValue(place.ScrollX);
    verticalScrollBar()->setValue(place.ScrollY);
}

// Spans, heights and widths come from the sheet after every change of its
// layout. Every row and column is set, not only those the sheet names: the
// headers keep what the sheet shown before had hidden or sized.
void SheetGridView::applyLayout()
{
    clearSpans();
    Workbook* book = model_ ? model_->book() : nullptr;
    if (!book || model_->sheet() >= book->sheetCount())
        return;
    const Sheet& s = book->sheet(model_->sheet());
    for (const CellRect& m : s.merges())
        if (m.width() > 1 || m.height() > 1)
            setSpan(m.top, m.left, m.height(), m.width());
    // Only what differs is set: each change makes the header lay out again.
    const int rows = model_->rowCount();
    for (int r = 0; r < rows; ++r) {
        const bool hidden = !s.isRowVisible(r);
        if (isRowHidden(r) != hidden)
            setRowHidden(r, hidden);
        if (!hidden && rowHeight(r) != s.rowHeight(r))
            setRowHeight(r, s.rowHeight(r));
    }
    const int columns = model_->columnCount();
    for (int c = 0; c < columns; ++c) {
        const int width = s.columnWidth(c);
        if (isColumnHidden(c) != (width == 0))
            setColumnHidden(c, width == 0);
        if (width > 0 && columnWidth(c) != width)
            setColumnWidth(c, width);
    }
}

QModelIndex SheetGridView::editorCell(const QWidget* editor) const
{
    return delegate_->editorCell(editor);
}

QWidget* SheetGridView::openEditor() const
{
    return state() == EditingState ? delegate_->currentEditor() : nullptr;
}

void SheetGridView::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed in an input method arrives here, not as key presses: it
    // opens the editor as a typed key would and goes on to it.
    const QModelIndex current = currentIndex();
    if (state() != EditingState && current.isValid()
        && (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) {
        if (edit(current, AnyKeyPressed, event)) {
            if (QWidget* editor = delegate_->currentEditor()) {
                QCoreApplication::sendEvent(editor, event);
                return;
            }
        }
        event->ignore();
        return;
    }
    QTableView::inputMethodEvent(event);
}

// Every typed edit moves the focus to the cell's editor and back. The item
// view would then repaint the whole widget, headers and scroll bars
// included, although only the selection's colours depend on the focus.
void SheetGridView::focusInEvent(QFocusEvent* event)
{
    if (!currentIndex().isValid()) {
        // The view's own handling picks a first current cell.
        QTableView::focusInEvent(event);
        return;
    }
    setAttribute(Qt::WA_InputMethodEnabled, currentIndex().flags().testFlag(Qt::ItemIsEditable));
    updateFocusedCells();
}

void SheetGridView::focusOutEvent(QFocusEvent* /*event*/)
{
    updateFocusedCells();
}

void SheetGridView::updateFocusedCells()
{
    QRegion region = visualRect(currentIndex());
    if (selectionModel())
        region += visualRegionForSelection(selectionModel()->selection());
    viewport()->update(region);
}

QVariant SheetGridView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return visualRect(currentIndex());
    default: return QTableView::inputMethodQuery(query);
    }
}

} // namespace workbook
