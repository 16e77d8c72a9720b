#pragma once

#include "DefinedName.h"
#include "FunctionTable.h"
#include "Formula.h"

#include <vector>

namespace workbook {

class Workbook;

// Evaluates one formula over the current values of the workbook. It reads
// values only: the order in which cells are computed is the workbook's.
class FormulaEvaluator : public EvaluationContext {
public:
    explicit FormulaEvaluator(const Workbook& book) : book_(book) {}

    // The value of the formula held by cell (sheet, col, row).
    CellValue evaluate(const Formula& formula, int sheet, int col, int row);

    CellValue cellValue(int sheet, int col, int row) const override;
    void forEachCell(int sheet, const CellRect& rect,
                     const std::function<void(int, int, const CellValue&)>& fn) const override;
    CellValue scalar(const Operand& operand) const override;

private:
    Operand operand(const FormulaNode& node);
    CellValue value(const FormulaNode& node) { return scalar(operand(node)); }
    CellValue unary(const FormulaNode& node);
    CellValue binary(const FormulaNode& node);
    Operand name(const FormulaNode& node);

    const Workbook& book_;
    int sheet_ = 0;
    int col_ = 0;
    int row_ = 0;
    // Names inside names are looked up from the sheet of the name that holds them.
    int nameSheet_ = 0;
    int nameExpansions_ = 0;
    std::vector<const DefinedName*> expanding_;
};

} // namespace workbook
