/*
 * Keeps the reverse index from cells to the formulas that read them. add() files each target in
 * one of three maps by its shape, and remove() repeats the same choice to find the entry again, so
 * both must sort targets alike. dependents() looks in all three maps and tests rectangles for the
 * exact cell.
 */
#include "DependencyGraph.h"

#include <algorithm>

namespace workbook {

void DependencyGraph::clear()
{
    single_.clear();
    blocks_.clear();
    tall_.clear();
}

void DependencyGraph::add(CellKey formulaCell, const std::vector<FormulaReference>& targets)
{
    for (const FormulaReference& t : targets) {
        if (t.rect.width() == 1 && t.rect.height() == 1) {
            single_[makeCellKey(t.sheet, t.rect.left, t.rect.top)].push_back(formulaCell);
            continue;
        }
        if (isTall(t.rect)) {
            tall_[t.sheet].push_back({t.rect, formulaCell});
            continue;
        }
        // Rows 60 to 130 touch blocks 0, 1 and 2, so the rectangle is filed three times.
        for (int b = t.rect.top / kRowBlock; b <= t.rect.bottom / kRowBlock; ++b)
            blocks_[blockKey(t.sheet, b)].push_back({t.rect, formulaCell});
    }
}

// Pass the targets given to add(): a changed rectangle would leave the old entry behind. Targets
// that were never added are skipped.
void DependencyGraph::remove(CellKey formulaCell, const std::vector<FormulaReference>& targets)
{
    for (const FormulaReference& t : targets) {
        if (t.rect.width() == 1 && t.rect.height() == 1) {
            const auto it = single_.find(makeCellKey(t.sheet, t.rect.left, t.rect.top));
            if (it == single_.end())
                continue;
            // Takes out one entry per target, matching add(), which files a repeated reference
            // twice.
            const auto pos = std::find(it->second.begin(), it->second.end(), formulaCell);
            if (pos != it->second.end())
                it->second.erase(pos);
            continue;
        }
        const auto drop = [&](std::vector<RangeReader>& v) {
            const auto pos = std::find_if(v.begin(), v.end(),
                                          [&](const RangeReader& r) { return r.reader == formulaCell && r.rect == t.rect; });
            if (pos != v.end())
                v.erase(pos);
        };
        if (isTall(t.rect)) {
            if (const auto it = tall_.find(t.sheet); it != tall_.end())
                drop(it->second);
            continue;
        }
        for (int b = t.rect.top / kRowBlock; b <= t.rect.bottom / kRowBlock; ++b)
            if (const auto it = blocks_.find(blockKey(t.sheet, b)); it != blocks_.end())
                drop(it->second);
    }
}

// Keeps what out already holds and may add a formula more than once, when it reads the cell
// through several references.
void DependencyGraph::dependents(CellKey cell, std::vector<CellKey>& out) const
{
    if (const auto it = single_.find(cell); it != single_.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    const int sheet = keySheet(cell), col = keyColumn(cell), row = keyRow(cell);
    // A row lies in one block, so a rectangle filed under many blocks is met once here. The block
    // says nothing about columns or exact rows, hence the contains() test.
    if (const auto it = blocks_.find(blockKey(sheet, row / kRowBlock)); it != blocks_.end())
        for (const RangeReader& r : it->second)
            if (r.rect.contains(col, row))
                out.push_back(r.reader);
    if (const auto it = tall_.find(sheet); it != tall_.end())
        for (const RangeReader& r : it->second)
            if (r.rect.contains(col, row))
                out.push_back(r.reader);
}

} // namespace workbook
