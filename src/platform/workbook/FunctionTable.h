#pragma once

#include "CellRect.h"
#include "CellValue.h"

#include <QStringView>
#include <functional>
#include <vector>

namespace workbook {

// An evaluated argument: a value, or a rectangle of cells left unread so that
// functions over ranges see every cell and its kind.
struct Operand {
    CellValue value;
    bool isRange = false;
    int sheet = 0;
    CellRect rect;
};

// What functions may read of the workbook while a formula is evaluated.
class EvaluationContext {
public:
    virtual ~EvaluationContext() = default;
    virtual CellValue cellValue(int sheet, int col, int row) const = 0;
    // Calls fn for every non-empty cell of rect, row by row, left to right.
    virtual void forEachCell(int sheet, const CellRect& rect,
                             const std::function<void(int col, int row, const CellValue&)>& fn) const = 0;
    // The value of an operand used where one value is needed: a range gives
    // the cell it shares a row or column with the formula's cell, or #VALUE!.
    virtual CellValue scalar(const Operand& operand) const = 0;
};

using FunctionImpl = CellValue (*)(const EvaluationContext& ctx, const std::vector<Operand>& args);

struct FunctionInfo {
    const char* name;
    int minArgs;
    int maxArgs;
    FunctionImpl impl;
};

// nullptr for a function the engine does not know (it yields #NAME?).
const FunctionInfo* findFunction(QStringView upperName);

} // namespace workbook
