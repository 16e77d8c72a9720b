#include "Sheet.h"

#include <algorithm>
#include <bit>

namespace workbook {

const Cell* Sheet::cell(int col, int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    const auto& cells = rows_[std::size_t(row)].cells;
    const auto it = cells.find(col);
    return it == cells.end() ? nullptr : &it->second;
}

Sheet::Row& Sheet::rowAt(int row)
{
    if (row >= int(rows_.size()))
        rows_.resize(std::size_t(row) + 1);
    return rows_[std::size_t(row)];
}

Cell& Sheet::cellAt(int col, int row)
{
    Row& r = rowAt(row);
    if (r.cells.empty())
        markRow(row);
    return r.cells[col];
}

void Sheet::removeCell(int col, int row)
{
    if (row >= 0 && row < int(rows_.size())) {
        rows_[std::size_t(row)].cells.erase(col);
        if (rows_[std::size_t(row)].cells.empty() && std::size_t(row / 64) < occupied_.size())
            occupied_[std::size_t(row / 64)] &= ~(std::uint64_t(1) << (row % 64));
    }
}

void Sheet::markRow(int row)
{
    if (std::size_t(row / 64) >= occupied_.size())
        occupied_.resize(std::size_t(row / 64) + 1);
    occupied_[std::size_t(row / 64)] |= std::uint64_t(1) << (row % 64);
}

void Sheet::rebuildOccupied()
{
    occupied_.assign((rows_.size() + 63) / 64, 0);
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (!rows_[r].cells.empty())
            occupied_[r / 64] |= std::uint64_t(1) << (r % 64);
}

// The first row from row to last that holds cells, or last + 1.
int Sheet::nextOccupiedRow(int row, int last) const
{
    while (row <= last) {
        const std::size_t w = std::size_t(row / 64);
        if (w >= occupied_.size())
            return last + 1;
        const std::uint64_t bits = occupied_[w] >> (row % 64);
        if (bits)
            return row + std::countr_zero(bits);
        row = int(w + 1) * 64;
    }
    return last + 1;
}

void Sheet::forEachCell(const CellRect& rect, const std::function<void(int, int, const Cell&)>& fn) const
{
    const int bottom = std::min(rect.bottom, int(rows_.size()) - 1);
    for (int r = nextOccupiedRow(std::max(rect.top, 0), bottom); r <= bottom; r = nextOccupiedRow(r + 1, bottom)) {
        const auto& cells = rows_[std::size_t(r)].cells;
        for (auto it = cells.lower_bound(rect.left); it != cells.end() && it->first <= rect.right; ++it)
            fn(it->first, r, it->second);
    }
}

void Sheet::forEachCell(const std::function<void(int, int, Cell&)>& fn)
{
    for (std::size_t r = std::size_t(nextOccupiedRow(0, int(rows_.size()) - 1)); r < rows_.size();
         r = std::size_t(nextOccupiedRow(int(r) + 1, int(rows_.size()) - 1)))
        for (auto& [c, cell] : rows_[r].cells)
            fn(c, int(r), cell);
}

std::size_t Sheet::cellCount() const
{
    std::size_t n = 0;
    for (const auto& row : rows_)
        n += row.cells.size();
    return n;
}

int Sheet::usedRowCount() const
{
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        if (!rows_[std::size_t(r)].cells.empty())
            return r + 1;
    return 0;
}

int Sheet::usedColumnCount() const
{
    int n = 0;
    for (const auto& row : rows_)
        if (!row.cells.empty())
            n = std::max(n, row.cells.rbegin()->first + 1);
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
    if (row >= 0)
        rowAt(row).header.height = std::max(height, 0);
}

bool Sheet::hasRowHeader(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return false;
    const RowHeader& h = rows_[std::size_t(row)].header;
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

void Sheet::addMerge(const CellRect& rect)
{
    removeMergesIn(rect);
    merges_.push_back(rect);
}

void Sheet::removeMergesIn(const CellRect& rect)
{
    std::erase_if(merges_, [&](const CellRect& m) { return m.intersects(rect); });
}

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
        rebuildOccupied();
    }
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
        rows_.erase(rows_.begin() + row, rows_.begin() + std::min<std::size_t>(rows_.size(), std::size_t(row + count)));
        rebuildOccupied();
    }
    const int last = row + count - 1;
    std::erase_if(merges_, [&](const CellRect& m) { return m.top >= row && m.bottom <= last; });
    for (CellRect& m : merges_) {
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
    std::erase_if(merges_, [](const CellRect& m) { return m.bottom < m.top || (m.width() == 1 && m.height() == 1); });
}

} // namespace workbook
