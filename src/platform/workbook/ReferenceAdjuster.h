#pragma once

#include "FormulaNode.h"

#include <memory>

namespace workbook {

// Rewrites the references of a formula tree when rows move or a formula is
// copied. Each returns nullptr when nothing changed.
class ReferenceAdjuster {
public:
    // count rows inserted before row on sheet: references at or below move down,
    // rectangles that span the row grow.
    static std::unique_ptr<FormulaNode> insertRows(const FormulaNode& root, int sheet, int row, int count);
    // count rows deleted from row on: references into them become #REF!,
    // rectangles shrink, references below move up.
    static std::unique_ptr<FormulaNode> deleteRows(const FormulaNode& root, int sheet, int row, int count);
    // A formula copied by (dCol, dRow) from fromSheet to toSheet: relative parts
    // move, "$" parts stay, references without a sheet follow the new sheet.
    static std::unique_ptr<FormulaNode> copied(const FormulaNode& root, int fromSheet, int toSheet, int dCol, int dRow);
};

} // namespace workbook
