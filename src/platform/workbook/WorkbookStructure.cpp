// Row insert and delete, clearing, the copy buffer and merges.
#include "ReferenceAdjuster.h"
#include "Workbook.h"
#include "WorkbookCopyBuffer.h"

namespace workbook {


// Visits the formulas of all sheets, since one on another sheet may refer to the rows that moved.
// Invalid formulas stay as they are, and so does a formula for which adjust returns null.
void Workbook::adjustFormulas(const std::function<std::unique_ptr<FormulaNode>(const FormulaNode&)>& adjust)
{
    const SheetNames names = sheetNames();
    for (auto& s : sheets_) {
        s->forEachCell([&](int, int, Cell& c) {
            if (!c.formula || !c.formula->isValid())
                return;
            if (auto changed = adjust(*c.formula->root()))
                c.formula = Formula::fromTree(std::move(changed), names);
        });
    }
}

bool Workbook::insertRows(int sheet, int row, int count)
{
    if (count <= 0 || row < 0 || row >= kMaxRows)
        return false;
    // Tested before anything moves, so a refusal leaves the sheet and the formulas untouched.
    if (protected_ && holdsLockedCells(sheet, {0, row, kMaxColumns - 1, row + count - 1}))
        return false;
    sheets_.at(std::size_t(sheet))->insertRows(row, count);
    adjustFormulas([&](const FormulaNode& root) { return ReferenceAdjuster::insertRows(root, sheet, row, count); });
    // Defined names stay where they are: their owner moves them itself.
    structureChanged();
    return true;
}

bool Workbook::deleteRows(int sheet, int row, int count)
{
    if (count <= 0 || row < 0)
        return false;
    // The last row is inclusive: deleting 3 rows from row 4 tests rows 4 to 6.
    if (protected_ && holdsLockedCells(sheet, {0, row, kMaxColumns - 1, row + count - 1}))
        return false;
    sheets_.at(std::size_t(sheet))->deleteRows(row, count);
    adjustFormulas([&](const FormulaNode& root) { return ReferenceAdjuster::deleteRows(root, sheet, row, count); });
    structureChanged();
    return true;
}

bool Workbook::clearContents(int sheet, const CellRect& rect)
{
    if (protected_ && holdsLockedCells(sheet, rect))
        return false;
    // Positions are collected first, so putCell does not change cells while forEachCell is walking
    // them.
    std::vector<std::pair<int, int>> cells;
    this->sheet(sheet).forEachCell(rect, [&](int c, int r, const Cell&) { cells.emplace_back(c, r); });
    WorkbookUpdate update(*this);
    for (auto [c, r] : cells)
        putCell(sheet, c, r, CellValue(), nullptr);
    return true;
}

// Cells are copied by value, so later edits of the source do not alter what is pasted. The
// previous buffer is replaced only once the new one is complete.
void Workbook::copy(int sheet, const CellRect& rect)
{
    auto buffer = std::make_unique<CopyBuffer>();
    buffer->sheet = sheet;
    buffer->rect = rect;
    this->sheet(sheet).forEachCell(rect, [&](int c, int r, const Cell& cell) {
        buffer->cells.emplace_back(c - rect.left, r - rect.top, cell);
    });
    // Only merges wholly inside the rectangle are taken: with columns 2 to 5 copied, a merge over
    // 4 to 6 stays behind.
    for (const CellRect& m : this->sheet(sheet).merges())
        if (m.left >= rect.left && m.right <= rect.right && m.top >= rect.top && m.bottom <= rect.bottom)
            buffer->merges.push_back({m.left - rect.left, m.top - rect.top, m.right - rect.left, m.bottom - rect.top});
    copyBuffer_ = std::move(buffer);
}

bool Workbook::hasCopy() const
{
    return copyBuffer_ != nullptr;
}

void Workbook::clearCopyBuffer()
{
    copyBuffer_.reset();
}

// The buffer is kept, so the same copy can be pasted repeatedly. A target reaching past the grid
// is refused, not clipped.
bool Workbook::paste(int sheet, int col, int row)
{
    if (!copyBuffer_)
        return false;
    const CopyBuffer& b = *copyBuffer_;
    const CellRect target{col, row, col + b.rect.width() - 1, row + b.rect.height() - 1};
    if (target.right >= kMaxColumns || target.bottom >= kMaxRows)
        return false;
    if (protected_ && holdsLockedCells(sheet, target))
        return false;
    WorkbookUpdate update(*this);
    Sheet& s = this->sheet(sheet);
    // The whole target takes the copied rectangle, empty cells included.
    std::vector<std::pair<int, int>> old;
    // Clearing the target cannot lose copied cells even where it overlaps the source, as the
    // buffer holds its own.
    s.forEachCell(target, [&](int c, int r, const Cell&) { old.emplace_back(c, r); });
    for (auto [c, r] : old) {
        putCell(sheet, c, r, CellValue(), nullptr);
        s.removeCell(c, r);
    }
    // The distance references move by, negative when pasting up or left: from column 2, row 10 to
    // column 5, row 4 gives 3 and -6.
    const int dCol = col - b.rect.left, dRow = row - b.rect.top;
    const SheetNames names = sheetNames();
    for (const auto& [dc, dr, cell] : b.cells) {
        std::shared_ptr<const Formula> formula = cell.formula;
        // An invalid formula, or one for which copied returns null, is pasted as the same shared
        // object.
        if (formula && formula->isValid()) {
            if (auto moved = ReferenceAdjuster::copied(*formula->root(), b.sheet, sheet, dCol, dRow))
                formula = Formula::fromTree(std::move(moved), names);
        }
        putCell(sheet, col + dc, row + dr, cell.value, formula);
        s.cellAt(col + dc, row + dr).style = cell.style;
    }
    // Old merges go first, or this would remove the copied ones as well.
    s.removeMergesIn(target);
    for (const CellRect& m : b.merges)
        s.addMerge({m.left + col, m.top + row, m.right + col, m.bottom + row});
    layoutDirty_ = true;
    return true;
}

// flush emits layoutChanged at once, unless an update is open; then the flag waits for a later
// flush.
void Workbook::mergeCells(int sheet, const CellRect& rect)
{
    this->sheet(sheet).addMerge(rect);
    layoutDirty_ = true;
    flush();
}

} // namespace workbook
