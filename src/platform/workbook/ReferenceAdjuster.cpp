/*
 * Shifts the positions held in formula references when rows are inserted or deleted, or when a
 * formula is copied. Each public operation passes a rule for one reference to a shared tree walk,
 * which works on a clone and drops it if no rule reported a change. References that are lost
 * become error nodes in place, so the rest of the formula keeps its shape.
 */
#include "ReferenceAdjuster.h"

#include "CellRect.h"

namespace workbook {

namespace {

// Applies fn to every reference node of a copy of root; fn returns true when
// it changed the node.
template <typename Fn>
std::unique_ptr<FormulaNode> rewrite(const FormulaNode& root, Fn fn)
{
    auto copy = root.clone();
    bool changed = false;
    auto walk = [&](auto& self, FormulaNode& n) -> void {
        // The |= calls fn even when changed is already true; a short-circuiting || would leave the
        // later references unadjusted.
        if (n.kind == FormulaNode::Kind::Reference)
            changed |= fn(n);
        for (auto& c : n.children)
            self(self, *c);
    };
    walk(walk, *copy);
    return changed ? std::move(copy) : nullptr;
}

void makeRefError(FormulaNode& n)
{
    n.kind = FormulaNode::Kind::RefError;
    n.isRange = n.wholeColumns = n.wholeRows = false;
}

} // namespace

std::unique_ptr<FormulaNode> ReferenceAdjuster::insertRows(const FormulaNode& root, int sheet, int row, int count)
{
    return rewrite(root, [&](FormulaNode& n) {
        // Whole columns stay whole columns.
        if (n.sheet != sheet || n.row2 < row || n.wholeColumns)
            return false;
        // Inserting 2 rows at 5 turns rows 5..7 into 7..9, but 3..7 into 3..9, because a top edge
        // above the insertion stays.
        if (n.row1 >= row)
            n.row1 += count;
        n.row2 += count;
        if (n.row2 >= kMaxRows) {
            makeRefError(n);
        }
        return true;
    });
}

std::unique_ptr<FormulaNode> ReferenceAdjuster::deleteRows(const FormulaNode& root, int sheet, int row, int count)
{
    const int last = row + count - 1;
    return rewrite(root, [&](FormulaNode& n) {
        if (n.sheet != sheet || n.row2 < row || n.wholeColumns)
            return false;
        if (n.row1 >= row && n.row2 <= last) {
            makeRefError(n);
            return true;
        }
        // The edges that fall into the deleted rows move to the rows that remain.
        n.row1 = n.row1 > last ? n.row1 - count : std::min(n.row1, row);
        // Deleting 3 rows from 5 (last is 7) turns rows 3..10 into 3..7, 6..10 into 5..7 and 3..6
        // into 3..4.
        n.row2 = n.row2 > last ? n.row2 - count : row - 1;
        return true;
    });
}

std::unique_ptr<FormulaNode> ReferenceAdjuster::copied(const FormulaNode& root, int fromSheet, int toSheet, int dCol,
                                                       int dRow)
{
    return rewrite(root, [&](FormulaNode& n) {
        bool changed = false;
        if (!n.explicitSheet && n.sheet == fromSheet && fromSheet != toSheet) {
            n.sheet = toSheet;
            changed = true;
        }
        // Reports a change only for a real shift, so a copy with no offset on the same sheet does
        // not count as one.
        auto move = [&](int& v, bool absolute, int d) {
            if (!absolute && d != 0) {
                v += d;
                changed = true;
            }
        };
        move(n.col1, n.colAbs1, dCol);
        move(n.col2, n.colAbs2, dCol);
        move(n.row1, n.rowAbs1, dRow);
        move(n.row2, n.rowAbs2, dRow);
        if (n.col1 < 0 || n.row1 < 0 || n.col2 >= kMaxColumns || n.row2 >= kMaxRows || n.col2 < 0 || n.row2 < 0)
            makeRefError(n);
        return changed;
    });
}

} // namespace workbook
