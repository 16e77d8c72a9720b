#pragma once

#include "CellValue.h"
#include "FormulaNode.h"
#include "NumberText.h"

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

// a + b, a - b or a * b of two numbers (Add, Subtract, Multiply).
CellValue exactArithmetic(Operator op, const CellValue& a, const CellValue& b);
// -a, keeping what a keeps.
CellValue exactNegation(const CellValue& a);
// ROUND, ROUNDUP and ROUNDDOWN of a number to `decimals` places.
CellValue exactRounding(const CellValue& a, int decimals, Rounding rounding);

} // namespace workbook
