#pragma once

#include "CellKey.h"
#include "Formula.h"

#include <unordered_map>
#include <vector>

namespace workbook {

// Which formula cells read which cells. Single cells are looked up directly;
// rectangles are filed under every block of rows they cover, so finding the
// readers of one cell looks at the rectangles near it only. Rectangles taller
// than a few blocks (whole columns) are kept apart per sheet instead of in
// thousands of blocks.
class DependencyGraph {
public:
    void clear();
    // targets: the rectangles the formula reads, names already resolved.
    void add(CellKey formulaCell, const std::vector<FormulaReference>& targets);
    void remove(CellKey formulaCell, const std::vector<FormulaReference>& targets);
    // Appends the formula cells that read cell.
    void dependents(CellKey cell, std::vector<CellKey>& out) const;

private:
    static constexpr int kRowBlock = 64;
    static constexpr int kMaxBlocks = 16;  // taller rectangles go to tall_
    struct RangeReader {
        CellRect rect;
        CellKey reader;
    };
    static std::uint64_t blockKey(int sheet, int block) { return (std::uint64_t(std::uint32_t(sheet)) << 32) | std::uint32_t(block); }

    std::unordered_map<CellKey, std::vector<CellKey>> single_;
    static bool isTall(const CellRect& r) { return r.bottom / kRowBlock - r.top / kRowBlock >= kMaxBlocks; }

    std::unordered_map<std::uint64_t, std::vector<RangeReader>> blocks_;
    std::unordered_map<int, std::vector<RangeReader>> tall_;  // by sheet
};

} // namespace workbook
