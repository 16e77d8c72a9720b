#pragma once

#include "Cell.h"
#include "CellRect.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace workbook {

// One page of a workbook: cells stored sparsely row by row, row and column
// headers and merged areas. Formulas are the workbook's business; a sheet
// only keeps them. A row lists its columns in order beside pointers to its
// cells, so that finding a cell is a search through a few integers and
// walking a rectangle reads them in a line; the cells themselves stay where
// they were made until removed, whatever else is added.
class Sheet {
public:
    static constexpr int kDefaultRowHeight = 18;
    static constexpr int kDefaultColumnWidth = 72;

    explicit Sheet(const QString& caption) : caption_(caption) {}
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption) { caption_ = caption; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    const Cell* cell(int col, int row) const;
    Cell& cellAt(int col, int row);  // created when missing
    void removeCell(int col, int row);
    // Calls fn(col, row, cell) for each stored cell inside rect, row by row, left to right.
    template <typename Fn>
    void forEachCell(const CellRect& rect, Fn&& fn) const;
    // Calls fn(col, row, cell) for every stored cell, which it may change.
    template <typename Fn>
    void forEachCell(Fn&& fn);
    std::size_t cellCount() const { return cells_.size() - free_.size(); }
    // Rows that hold cells or headers, empty ones included.
    int storedRowCount() const { return int(rows_.size()); }

    // Used range: one past the last row and column that hold a cell.
    int usedRowCount() const;
    int usedColumnCount() const;

    // A row is visible when not hidden and higher than 0.
    bool isRowVisible(int row) const;
    bool isRowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    const std::map<int, int>& columnWidths() const { return columnWidths_; }
    bool hasRowHeader(int row) const;

    const std::vector<CellRect>& merges() const { return merges_; }
    void addMerge(const CellRect& rect);
    void removeMergesIn(const CellRect& rect);
    // The merged area holding the cell, or nullptr.
    const CellRect* mergeAt(int col, int row) const;

    // Moves rows and their headers; merges follow. Formulas are not touched.
    void insertRows(int row, int count);
    void deleteRows(int row, int count);

private:
    struct RowHeader {
        bool hidden = false;
        int height = -1;  // -1: default height
    };
    struct Row {
        std::vector<int> cols;     // ascending
        std::vector<Cell*> cells;  // beside cols
        RowHeader header;
    };
    Row& rowAt(int row);
    // Which rows hold cells, one bit a row, so that walking a tall rectangle
    // (a whole column) skips the empty rows 64 at a time.
    void markRow(int row);
    void rebuildOccupied();
    int nextOccupiedRow(int row, int last) const;
    void releaseCells(Row& row);

    QString caption_;
    bool visible_ = true;
    std::vector<Row> rows_;
    std::deque<Cell> cells_;   // every cell made, stored or free
    std::vector<Cell*> free_;  // removed cells, made again first
    std::vector<std::uint64_t> occupied_;
    std::map<int, int> columnWidths_;
    std::vector<CellRect> merges_;
};

// The first row from row to last that holds cells, or last + 1.
inline int Sheet::nextOccupiedRow(int row, int last) const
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

template <typename Fn>
void Sheet::forEachCell(const CellRect& rect, Fn&& fn) const
{
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, int(rows_.size()) - 1);
    if (top > bottom || rect.left > rect.right)
        return;
    // The occupied rows are taken a word of bits at a time. Rows of a form
    // mostly hold the same columns, so where the walk began in the previous
    // row is tried before a search through this one.
    std::size_t hint = 0;
    const std::size_t lastWord = std::size_t(bottom / 64);
    for (std::size_t w = std::size_t(top / 64); w <= lastWord && w < occupied_.size(); ++w) {
        std::uint64_t bits = occupied_[w];
        if (w == std::size_t(top / 64))
            bits &= ~std::uint64_t(0) << (top % 64);
        if (w == std::size_t(bottom / 64) && bottom % 64 != 63)
            bits &= (std::uint64_t(1) << (bottom % 64 + 1)) - 1;
        for (; bits; bits &= bits - 1) {
            const int r = int(w * 64) + std::countr_zero(bits);
            const Row& row = rows_[std::size_t(r)];
            const int* cols = row.cols.data();
            const std::size_t n = row.cols.size();
            std::size_t i = hint;
            if (i >= n || cols[i] < rect.left || (i > 0 && cols[i - 1] >= rect.left))
                i = std::size_t(std::lower_bound(cols, cols + n, rect.left) - cols);
            hint = i;
            for (; i < n && cols[i] <= rect.right; ++i)
                fn(cols[i], r, static_cast<const Cell&>(*row.cells[i]));
        }
    }
}

template <typename Fn>
void Sheet::forEachCell(Fn&& fn)
{
    const int last = int(rows_.size()) - 1;
    for (int r = nextOccupiedRow(0, last); r <= last; r = nextOccupiedRow(r + 1, last)) {
        Row& row = rows_[std::size_t(r)];
        for (std::size_t i = 0; i < row.cols.size(); ++i)
            fn(row.cols[i], r, *row.cells[i]);
    }
}

} // namespace workbook
