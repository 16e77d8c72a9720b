#pragma once

#include <cstdint>

namespace workbook {

// A cell's place in the whole workbook packed into one integer, for the
// dependency graph's hash maps.
using CellKey = std::uint64_t;

inline CellKey makeCellKey(int sheet, int col, int row)
{
    return (CellKey(std::uint32_t(sheet)) << 40) | (CellKey(std::uint32_t(row)) << 16) | CellKey(std::uint32_t(col));
}
inline int keySheet(CellKey k) { return int(k >> 40); }
inline int keyRow(CellKey k) { return int((k >> 16) & 0xFFFFFF); }
inline int keyColumn(CellKey k) { return int(k & 0xFFFF); }

} // namespace workbook
