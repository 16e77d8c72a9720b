/*
 * Answers the grid's questions by role straight from the book; the model itself stores only the
 * sheet number and the table's size. The book's signals drive its updates: changed contents become
 * dataChanged for single cells or for the whole table, while a changed layout or size becomes a
 * model reset, on which SheetGridView sets spans and sizes again. An edit goes through setData(),
 * which checks flags() and passes the text to the book. It announces nothing itself, so views
 * learn of the change from the book's signals.
 */
#include "SheetTableModel.h"

#include "CellAddress.h"
#include "NumberFormat.h"
#include "Palette.h"
#include "Workbook.h"

#include <QColor>
#include <QFont>
#include <algorithm>

namespace workbook {

SheetTableModel::SheetTableModel(Workbook* book, int sheet, QObject* parent)
    : QAbstractTableModel(parent), book_(book), sheet_(sheet)
{
    connect(book, &Workbook::contentsChanged, this, &SheetTableModel::contentsChanged);
    connect(book, &Workbook::layoutChanged, this, &SheetTableModel::layoutChanged);
    // No reset is needed here, since no view can be attached yet.
    resize();
}

void SheetTableModel::setSheet(int sheet)
{
    // The reset must open before sheet_ changes: SheetGridView notes the old sheet number on
    // modelAboutToBeReset and compares it after the reset to decide whether to restore the cursor
    // and scroll position.
    beginResetModel();
    sheet_ = sheet;
    resize();
    endResetModel();
}

QSize SheetTableModel::wantedSize() const
{
    if (!book_ || sheet_ < 0 || sheet_ >= book_->sheetCount())
        return {0, 0};
    const Sheet& s = book_->sheet(sheet_);
    int rows = s.usedRowCount(), cols = s.usedColumnCount();
    // A merge may reach beyond the used cells, and its span needs all its rows and columns in the
    // table.
    for (const CellRect& m : s.merges()) {
        rows = std::max(rows, m.bottom + 1);
        cols = std::max(cols, m.right + 1);
    }
    // With 95 used rows and 30 used columns the table gets 115 rows and 35 columns; with 10 and 5
    // the minimums of 100 and 26 apply. The maximums cap both.
    return {std::min(std::max(cols + kMargin / 4, kMinColumns), kMaxColumns),
            std::min(std::max(rows + kMargin, kMinRows), kMaxRows)};
}

void SheetTableModel::resize()
{
    const QSize size = wantedSize();
    columns_ = size.width();
    rows_ = size.height();
}

void SheetTableModel::contentsChanged()
{
    // Any difference counts, a smaller size as well.
    if (wantedSize() != QSize(columns_, rows_)) {
        // The used range grew past the margin: the view learns the new size.
        layoutChanged();
        return;
    }
    // An empty table has no valid corner indexes to report below.
    if (rows_ <= 0 || columns_ <= 0)
        return;
    // Only the changed cells of this sheet, each on its own: the view
    // repaints a single changed index in its rectangle, but any larger range
    // as the whole viewport, which after every typed edit is what the user
    // would wait for. Past a few hundred cells one repaint of all is cheaper.
    const std::vector<CellKey>& cells = book_->changedCells();
    const auto onSheet = [this](CellKey k) {
        return keySheet(k) == sheet_ && keyRow(k) < rows_ && keyColumn(k) < columns_;
    };
    // Exactly 256 changed cells on this sheet still go out singly; the 257th switches to one
    // update. Changes on other sheets or outside the table do not count.
    if (book_->allCellsChanged() || std::count_if(cells.begin(), cells.end(), onSheet) > kMaxSingleUpdates) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
        return;
    }
    for (CellKey k : cells)
        if (onSheet(k)) {
            const QModelIndex at = index(keyRow(k), keyColumn(k));
            emit dataChanged(at, at);
        }
}

// Hides the base class's signal of the same name: a call here resets the model and does not emit
// that signal.
void SheetTableModel::layoutChanged()
{
    beginResetModel();
    resize();
    endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !book_ || sheet_ >= book_->sheetCount())
        return {};
    const int col = index.column(), row = index.row();
    const Cell* cell = book_->cell(sheet_, col, row);
    switch (role) {
    case Qt::DisplayRole: return cell ? book_->displayText(sheet_, col, row) : QString();
    case Qt::EditRole:
        // A hidden formula stays hidden while the book is protected.
        if (cell && cell->style.hidden && book_->isProtected() && cell->hasFormula())
            return book_->displayText(sheet_, col, row);
        return book_->storedText(sheet_, col, row);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        std::uint32_t rgb = 0;
        const int colour = cell ? (role == Qt::BackgroundRole ? cell->style.background : cell->style.fontColour) : -1;
        // A colour the palette does not supply gives an invalid value, so the view's own colours
        // stay and the delegate sees no fill.
        return Palette::colour(colour, &rgb) ? QVariant(QColor::fromRgb(rgb)) : QVariant();
    }
    case Qt::FontRole: {
        if (!cell)
            return {};
        const CellStyle& s = cell->style;
        // Without a font of its own the cell returns nothing and takes the view's font.
        if (!s.bold && !s.italic && s.fontSize == 0 && s.fontName.isEmpty())
            return {};
        QFont f;
        if (!s.fontName.isEmpty())
            f.setFamilies({s.fontName});
        // Sizes are stored in tenths of a point: 105 becomes 10.5.
        if (s.fontSize > 0)
            f.setPointSizeF(s.fontSize / 10.0);
        f.setBold(s.bold);
        f.setItalic(s.italic);
        return f;
    }
    // Read by SheetCellDelegate::initStyleOption(), which sets or clears wrapping for each cell.
    case WrapRole: return cell && cell->style.wrap;
    case Qt::TextAlignmentRole: {
        const HorizontalAlignment a = cell ? cell->style.alignment : HorizontalAlignment::General;
        Qt::Alignment h = Qt::AlignLeft;
        if (a == HorizontalAlignment::Center)
            h = Qt::AlignHCenter;
        else if (a == HorizontalAlignment::Right)
            h = Qt::AlignRight;
        else if (a == HorizontalAlignment::General && cell && (cell->value.isNumber() || cell->value.isBoolean() || cell->value.isError()))
            h = cell->value.isNumber() ? Qt::AlignRight : Qt::AlignHCenter;  // as spreadsheets align by kind
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case BordersRole: return cell ? int(cell->style.borders) : 0;
    default: return {};
    }
}

bool SheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Editability is asked again at commit, so a cell that began refusing input while its editor
    // was open is not written.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    book_->setCellText(sheet_, index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !book_)
        return Qt::NoItemFlags;
    // A cell that refuses input can still be selected and become current.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (book_->acceptsInput(sheet_, index.column(), index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? columnLetters(section) : QString::number(section + 1);
}

} // namespace workbook
