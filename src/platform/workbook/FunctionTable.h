#pragma once

#include "CellRect.h"
#include "CellValue.h"

#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace workbook {

struct FormulaNode;
class Sheet;

// A rectangle of values that no cell holds: an array constant {1,2;3,4}, or
// an operator applied cell by cell to ranges where a function takes arrays.
struct ValueArray {
    int rows = 0;
    int cols = 0;
    std::vector<CellValue> values;  // row by row

    const CellValue& at(int row, int col) const { return values[std::size_t(row) * std::size_t(cols) + std::size_t(col)]; }
};

// An evaluated argument: a value, or a rectangle of cells left unread so that
// functions over ranges see every cell and its kind, or an array.
struct Operand {
    CellValue value;
    bool isRange = false;
    int sheet = 0;
    CellRect rect;
    std::shared_ptr<const ValueArray> array;  // set for an array; value then holds nothing

    bool isArray() const { return array != nullptr; }
    static Operand range(int sheet, const CellRect& rect)
    {
        Operand o;
        o.isRange = true;
        o.sheet = sheet;
        o.rect = rect;
        return o;
    }
    static Operand of(CellValue v)
    {
        Operand o;
        o.value = std::move(v);
        return o;
    }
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

    // The cell whose formula is being evaluated (ROW() and COLUMN() without arguments).
    virtual int formulaSheet() const { return 0; }
    virtual int formulaColumn() const { return 0; }
    virtual int formulaRow() const { return 0; }
    // Sheet index by caption (-1 when there is none), and a defined name
    // (a Name node, "Sheet!" before it or not) as the range it stands for or
    // its expression gives (false when unknown or not a range); INDIRECT reads
    // text with them.
    virtual int sheetIndex(const QString&) const { return -1; }
    virtual bool nameRange(const FormulaNode&, Operand*) const { return false; }
    // A range found only while evaluating (OFFSET, INDIRECT): the workbook
    // orders the formula after the cells it read this time.
    virtual void noteDynamicRange(int, const CellRect&) const {}
    // The cells of a sheet that may hold something; every cell outside is empty.
    virtual CellRect usedArea(int) const { return {0, 0, kMaxColumns - 1, kMaxRows - 1}; }
    // The sheet whose stored cells ranges may be walked directly, without a
    // call through forEachCell for each cell (null: only through forEachCell).
    virtual const Sheet* cellStore(int) const { return nullptr; }
};

using FunctionImpl = CellValue (*)(const EvaluationContext& ctx, const std::vector<Operand>& args);
// For a function that may give a range (OFFSET, INDEX, CHOOSE) rather than a value.
using OperandImpl = Operand (*)(const EvaluationContext& ctx, const std::vector<Operand>& args);

enum FunctionFlag : std::uint8_t {
    // Computed again on every change, whatever it reads (OFFSET, INDIRECT, TODAY).
    kVolatile = 1,
    // Operators in its arguments work cell by cell on ranges: SUMPRODUCT((A1:A3>1)*B1:B3).
    kArrayArgs = 2,
    // Its first argument is a place, not a value read (ROW(A1), OFFSET(A1,1,0)),
    // so the formula does not depend on what that cell holds.
    kPlaceArg = 4,
    // Takes single values only: inside an array argument (SUMPRODUCT) it is
    // applied cell by cell to ranges and arrays: SUMPRODUCT((MONTH(A1:A9)=2)*B1:B9).
    kLifts = 8,
};

struct FunctionInfo {
    const char* name;
    int minArgs;
    int maxArgs;
    FunctionImpl impl;
    OperandImpl operandImpl = nullptr;  // used instead of impl when set
    std::uint8_t flags = 0;
};

// The longest text a cell holds; a longer result is #VALUE!, as in spreadsheets.
constexpr qsizetype kMaxTextLength = 32767;

// A function's name as the table holds it: upper case, without the
// "_xlfn." or "_xlws." files mark functions newer than their format with.
QString functionName(QStringView written);
// nullptr for a function the engine does not know (it yields #NAME?).
// The name is matched as functionName gives it.
const FunctionInfo* findFunction(QStringView name);

} // namespace workbook
