#pragma once

#include "Cell.h"
#include "CellRect.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace workbook {

// One page of a workbook: cells stored sparsely row by row, row and column
// headers and merged areas. Formulas are the workbook's business; a sheet
// only keeps them.
class Sheet {
public:
    static constexpr int kDefaultRowHeight = 18;
    static constexpr int kDefaultColumnWidth = 72;

    explicit Sheet(const QString& caption) : caption_(caption) {}

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption) { caption_ = caption; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    const Cell* cell(int col, int row) const;
    Cell& cellAt(int col, int row);  // created when missing
    void removeCell(int col, int row);
    // Calls fn for each stored cell inside rect, row by row, left to right.
    void forEachCell(const CellRect& rect, const std::function<void(int col, int row, const Cell&)>& fn) const;
    void forEachCell(const std::function<void(int col, int row, Cell&)>& fn);
    std::size_t cellCount() const;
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
        std::map<int, Cell> cells;
        RowHeader header;
    };
    Row& rowAt(int row);
    // Which rows hold cells, one bit a row, so that walking a tall rectangle
    // (a whole column) skips the empty rows 64 at a time.
    void markRow(int row);
    void rebuildOccupied();
    int nextOccupiedRow(int row, int last) const;

    QString caption_;
    bool visible_ = true;
    std::vector<Row> rows_;
    std::vector<std::uint64_t> occupied_;
    std::map<int, int> columnWidths_;
    std::vector<CellRect> merges_;
};

} // namespace workbook
