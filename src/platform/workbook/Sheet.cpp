/*
 * Keeps a sheet's cells, row headers, column widths and merges consistent while cells come and go
 * and rows move. Cells live in a pool and rows point into it; a removed cell is blanked and put on
 * a free list, from which the next new cell is taken. A bitmap of the rows that hold cells has to
 * follow each change of the row list, since the cell walks rely on it to find rows.
 */
#include "Sheet.h"


namespace workbook {

const Cell* Sheet::cell(int col, int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    const Row& r = rows_[std::size_t(row)];
    const auto it = std::lower_bound(r.cols.begin(), r.cols.end(), col);
    return it == r.cols.end() || *it != col ? nullptr : r.cells[std::size_t(it - r.cols.begin())];
}

// Grows the row list up to row, which must not be negative. Growing can move the rows, so a Row
// reference taken earlier must not be used afterwards.
Sheet::Row& Sheet::rowAt(int row)
{
    if (row >= int(rows_.size()))
        rows_.resize(std::size_t(row) + 1);
    return rows_[std::size_t(row)];
}

Cell& Sheet::cellAt(int col, int row)
{
    Row& r = rowAt(row);
    // Cells are mostly made left to right: the end of the row is tried first.
    auto it = !r.cols.empty() && r.cols.back() < col ? r.cols.end() : std::lower_bound(r.cols.begin(), r.cols.end(), col);
    // The position is kept as an index because inserting into cols invalidates the iterator, and
    // cells needs the same place.
    const std::size_t i = std::size_t(it - r.cols.begin());
    if (it != r.cols.end() && *it == col)
        return *r.cells[i];
    // A row that already holds a cell has its bit set.
    if (r.cols.empty())
        markRow(row);
    Cell* cell = nullptr;
    // Adding at the end of a deque leaves the existing cells where they are, so the pointers in
    // the rows stay valid.
    if (free_.empty()) {
        cell = &cells_.emplace_back();
    } else {
        cell = free_.back();
        free_.pop_back();
    }
    r.cols.insert(it, col);
    r.cells.insert(r.cells.begin() + std::ptrdiff_t(i), cell);
    return *cell;
}

void Sheet::removeCell(int col, int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    Row& r = rows_[std::size_t(row)];
    const auto it = std::lower_bound(r.cols.begin(), r.cols.end(), col);
    if (it == r.cols.end() || *it != col)
        return;
    const std::size_t i = std::size_t(it - r.cols.begin());
    *r.cells[i] = Cell();
    // The next cell made reuses this one, so a pointer kept to a removed cell may later show
    // another position's content.
    free_.push_back(r.cells[i]);
    r.cols.erase(it);
    r.cells.erase(r.cells.begin() + std::ptrdiff_t(i));
    // The bit goes only with the row's last cell. The row itself stays, as it may carry a header.
    if (r.cols.empty() && std::size_t(row / 64) < occupied_.size())
        occupied_[std::size_t(row / 64)] &= ~(std::uint64_t(1) << (row % 64));
}

void Sheet::releaseCells(Row& row)
{
    for (Cell* c : row.cells) {
        *c = Cell();
        free_.push_back(c);
    }
    row.cols.clear();
    row.cells.clear();
}

void Sheet::markRow(int row)
{
    if (std::size_t(row / 64) >= occupied_.size())
        occupied_.resize(std::size_t(row / 64) + 1);
    occupied_[std::size_t(row / 64)] |= std::uint64_t(1) << (row % 64);
}

void Sheet::rebuildOccupied()
{
    // Rounded up to whole words: 65 rows take 2.
    occupied_.assign((rows_.size() + 63) / 64, 0);
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (!rows_[r].cols.empty())
            occupied_[r / 64] |= std::uint64_t(1) << (r % 64);
}

// Searches from the end, passing over rows that were stored only for a header.
int Sheet::usedRowCount() const
{
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        if (!rows_[std::size_t(r)].cols.empty())
            return r + 1;
    return 0;
}

int Sheet::usedColumnCount() const
{
    int n = 0;
    // The columns of a row ascend, so its last one is its rightmost.
    for (const auto& row : rows_)
        if (!row.cols.empty())
            n = std::max(n, row.cols.back() + 1);
    return n;
}

bool Sheet::isRowHidden(int row) const
{
    return row >= 0 && row < int(rows_.size()) && rows_[std::size_t(row)].header.hidden;
}

bool Sheet::isRowVisible(int row) const
{
    return !isRowHidden(row) && rowHeight(row) > 0;
}

void Sheet::setRowHidden(int row, bool hidden)
{
    if (row >= 0)
        rowAt(row).header.hidden = hidden;
}

int Sheet::rowHeight(int row) const
{
    if (row < 0 || row >= int(rows_.size()) || rows_[std::size_t(row)].header.height < 0)
        return kDefaultRowHeight;
    return rows_[std::size_t(row)].header.height;
}

void Sheet::setRowHeight(int row, int height)
{
    // Clamped to 0 because a negative height stands for the default: a height of -5 is stored as
    // 0, which makes the row invisible, not 18 high.
    if (row >= 0)
        rowAt(row).header.height = std::max(height, 0);
}

bool Sheet::hasRowHeader(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return false;
    const RowHeader& h = rows_[std::size_t(row)].header;
    // A height of 0 counts as a header; only a negative one means that none was set.
    return h.hidden || h.height >= 0;
}

int Sheet::columnWidth(int col) const
{
    const auto it = columnWidths_.find(col);
    return it == columnWidths_.end() ? kDefaultColumnWidth : it->second;
}

void Sheet::setColumnWidth(int col, int width)
{
    columnWidths_[col] = std::max(width, 0);
}

// Drops the merges that overlap rect, even partly, before adding it, so that mergeAt finds at most
// one area for a cell.
void Sheet::addMerge(const CellRect& rect)
{
    removeMergesIn(rect);
    merges_.push_back(rect);
}

void Sheet::removeMergesIn(const CellRect& rect)
{
    std::erase_if(merges_, [&](const CellRect& m) { return m.intersects(rect); });
}

// The pointer leads into merges_ and holds only until the merges next change.
const CellRect* Sheet::mergeAt(int col, int row) const
{
    for (const CellRect& m : merges_)
        if (m.contains(col, row))
            return &m;
    return nullptr;
}

void Sheet::insertRows(int row, int count)
{
    if (row < int(rows_.size())) {
        rows_.insert(rows_.begin() + row, std::size_t(count), Row{});
        // Each row below the insertion has a new number, so its bit has to move too.
        rebuildOccupied();
    }
    // Merges are shifted even when row lies past the stored rows, since a merge needs no stored
    // cells beneath it. Inserting 2 rows at 5 turns a merge over 3..6 into 3..8.
    for (CellRect& m : merges_) {
        if (m.top >= row)
            m.top += count;
        if (m.bottom >= row)
            m.bottom += count;
    }
}

void Sheet::deleteRows(int row, int count)
{
    if (row < int(rows_.size())) {
        const auto end = rows_.begin() + std::ptrdiff_t(std::min<std::size_t>(rows_.size(), std::size_t(row + count)));
        // The cells go back to the free list before their rows are erased; otherwise they could
        // not be reused and cellCount would still count them.
        for (auto it = rows_.begin() + row; it != end; ++it)
            releaseCells(*it);
        rows_.erase(rows_.begin() + row, end);
        rebuildOccupied();
    }
    const int last = row + count - 1;
    std::erase_if(merges_, [&](const CellRect& m) { return m.top >= row && m.bottom <= last; });
    for (CellRect& m : merges_) {
        // Deleting rows 5 to 7 turns a merge over 3..6 into 3..4 and one over 6..10 into 5..7: a
        // cut bottom moves above the gap, a cut top to the first row after it.
        auto shift = [&](int r, bool isBottom) {
            if (r > last)
                return r - count;
            if (r >= row)
                return isBottom ? row - 1 : row;
            return r;
        };
        m.top = shift(m.top, false);
        m.bottom = shift(m.bottom, true);
    }
    // A merge can shrink to one cell, as when row 5 is deleted under a one-column merge over 4..5,
    // and then merges nothing.
    std::erase_if(merges_, [](const CellRect& m) { return m.bottom < m.top || (m.width() == 1 && m.height() == 1); });
}

} // namespace workbook
