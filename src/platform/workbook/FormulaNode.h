#pragma once

#include "CellValue.h"

#include <QString>
#include <memory>
#include <vector>

namespace workbook {

struct FunctionInfo;

enum class Operator : std::uint8_t {
    Add, Subtract, Multiply, Divide, Power, Concat,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    Negate, Plus, Percent,
    Range,  // A1:INDEX(B1:B9,3): the rectangle spanning two references
};

// One node of a parsed formula. References hold absolute grid positions with
// their "$" flags, so a cell can move without its formula changing, and
// copying shifts only the relative parts.
struct FormulaNode {
    enum class Kind : std::uint8_t {
        Number, Text, Boolean, Error,
        Reference,   // a cell or a rectangle (col1/row1 .. col2/row2), whole columns or rows included
        RefError,    // a reference whose target was deleted
        Name,        // a defined name; with explicitSheet, one of that sheet's own names
        Function,    // text holds the upper-case name
        Unary, Binary,
        Paren,
        Missing,     // an omitted argument: IF(A1,,1)
        Array,       // an array constant {1,2;3,4}: children row by row, row2 rows, col2 columns
    };

    Kind kind = Kind::Missing;
    Operator op = Operator::Add;
    ErrorCode error = ErrorCode::None;
    bool boolean = false;
    bool explicitSheet = false;  // written with "Sheet!"
    bool isRange = false;
    // "C:D" spans every row, "3:5" every column; their far edges are fixed.
    bool wholeColumns = false;
    bool wholeRows = false;
    bool colAbs1 = false, rowAbs1 = false, colAbs2 = false, rowAbs2 = false;
    int sheet = 0;
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    double number = 0;
    QString text;
    const FunctionInfo* function = nullptr;  // null for a function the engine does not know
    std::vector<std::unique_ptr<FormulaNode>> children;

    std::unique_ptr<FormulaNode> clone() const;
};

} // namespace workbook
