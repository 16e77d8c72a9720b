#pragma once

#include "CellValue.h"
#include "FormulaNode.h"
#include "NumberText.h"

#include <cstdint>

namespace workbook {

// Sums, differences, products and their rounding computed on the decimal
// figures that numbers stand for, not on their binary fractions: a double
// holds 9999999999999.54 as 9999999999999.5390625, whose quarter rounds to
// .88 where the figure's quarter, 2499999999999.885, rounds to .89.
//
// A number stands for a figure when it keeps exact digits (exactNumber), or
// when the shortest decimal its double reads back as has at most
// kMaxFigureDigits digits, as every figure typed, read or computed here
// does. Other numbers (1/3, a square root) are binary and computed as
// before. A result of more digits than a double gives back keeps them; one
// of more than 38 digits, or computed from such a one, is a lost number.

// A running sum of numbers (SUM, SUMIF) as exactArithmetic adds them, with
// the figure kept as digits between the additions rather than as a value.
class ExactSum {
public:
    void add(const CellValue& v);
    CellValue value() const;

private:
    void foldCents();

    // The sum as the double additions give it, for binary and lost numbers.
    double binary_ = 0;
    bool lost_ = false;
    // Whether every number so far stood for a figure; then the exact sum.
    bool decimal_ = true;
    // While every number so far was a whole count of cents, their total;
    // after the first other one, the digits below.
    bool cents_ = true;
    std::int64_t centsTotal_ = 0;
    bool negative_ = false;
    unsigned __int128 digits_ = 0;
    int exponent_ = 0;
};

// a + b, a - b or a * b of two numbers (Add, Subtract, Multiply).
CellValue exactArithmetic(Operator op, const CellValue& a, const CellValue& b);
// a%: a hundredth of a.
CellValue exactPercent(const CellValue& a);
// -a, keeping what a keeps.
CellValue exactNegation(const CellValue& a);
// ROUND, ROUNDUP and ROUNDDOWN of a number to `decimals` places.
CellValue exactRounding(const CellValue& a, int decimals, Rounding rounding);

} // namespace workbook
