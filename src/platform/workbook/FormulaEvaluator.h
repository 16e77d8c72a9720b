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
    // The value of one part of that cell's formula as the operator above it
    // reads it: an empty cell stays empty.
    CellValue evaluatePart(const FormulaNode& node, int sheet, int col, int row);

    CellValue cellValue(int sheet, int col, int row) const override;
    void forEachCell(int sheet, const CellRect& rect,
                     const std::function<void(int, int, const CellValue&)>& fn) const override;
    CellValue scalar(const Operand& operand) const override;
    int formulaSheet() const override { return sheet_; }
    int formulaColumn() const override { return col_; }
    int formulaRow() const override { return row_; }
    int sheetIndex(const QString& caption) const override;
    bool nameRange(const FormulaNode& nameNode, Operand* out) const override;
    void noteDynamicRange(int sheet, const CellRect& rect) const override;
    CellRect usedArea(int sheet) const override;
    const Sheet* cellStore(int sheet) const override;

    // Where the ranges OFFSET and INDIRECT gave are gathered (null: nowhere).
    void setDynamicRanges(std::vector<FormulaReference>* out) { dynamic_ = out; }

    // An operator applied to two values, as a formula cell computes it.
    static CellValue applyBinary(Operator op, const CellValue& a, const CellValue& b);
    static CellValue applyUnary(Operator op, const CellValue& v);

private:
    Operand operand(const FormulaNode& node);
    // As operand, but operators work cell by cell when a side is a range or array.
    Operand arrayOperand(const FormulaNode& node);
    CellValue value(const FormulaNode& node) { return scalar(operand(node)); }
    CellValue unary(const FormulaNode& node);
    CellValue binary(const FormulaNode& node);
    Operand name(const FormulaNode& node);
    Operand spanningRange(const FormulaNode& node);
    Operand function(const FormulaNode& node);

    const Workbook& book_;
    int sheet_ = 0;
    int col_ = 0;
    int row_ = 0;
    // Names inside names are looked up from the sheet of the name that holds them.
    int nameSheet_ = 0;
    int nameExpansions_ = 0;
    std::vector<const DefinedName*> expanding_;
    std::vector<FormulaReference>* dynamic_ = nullptr;
};

} // namespace workbook
