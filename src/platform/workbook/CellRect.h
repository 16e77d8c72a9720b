#pragma once

namespace workbook {

// Grid limits of a sheet, as in current spreadsheet files.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// A rectangle of cells, 0-based and inclusive on every side.
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static CellRect cell(int col, int row) { return {col, row, col, row}; }
    bool contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
    bool intersects(const CellRect& o) const
    {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const CellRect&) const = default;
};

} // namespace workbook
