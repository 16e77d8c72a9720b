#pragma once

#include "CellValue.h"
#include "FormulaNode.h"
#include "NumberText.h"

#include <cmath>
#include <cstdint>
#include <optional>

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

// Cents are what most figures are counted in, and recalculation adds them
// by the thousand: kept as a whole count of cents, they add and multiply as
// integers, without the digits of a figure or their text.
inline constexpr std::int64_t kCentsLimit = 1'000'000'000'000'000;  // 10^15: a figure's digits

// How many cents the double is, when it is exactly what n / 100 reads back
// as with |n| below kCentsLimit. Decimals of 15 digits each read back as a
// double of their own, so no shorter decimal reads back as the same one:
// n / 100 is the figure the shortest decimal gives. v * 100 is rarely whole
// (16.67 is 16.670000000000002 as a double): n is its nearest whole number,
// rounded by hand because std::round is a call, and this runs for every
// number a sum adds. Below 10^15 adding a half is exact.
inline std::optional<std::int64_t> centsOfNumber(double v)
{
    const double cents = v * 100;
    if (!(std::fabs(cents) < double(kCentsLimit)))
        return std::nullopt;
    const auto n = static_cast<std::int64_t>(cents + std::copysign(0.5, cents));
    if (static_cast<double>(n) / 100 != v)
        return std::nullopt;
    return n;
}

// The cents of a number held without exact digits; nothing for others.
inline std::optional<std::int64_t> centsOf(const CellValue& v)
{
    if (v.lostDigits() || v.hasExactDigits())
        return std::nullopt;
    return centsOfNumber(v.numberValue());
}

// A running sum of numbers (SUM, SUMIF) as exactArithmetic adds them, with
// the figure kept as digits between the additions rather than as a value.
class ExactSum {
public:
    void add(const CellValue& v)
    {
        // Whole counts of cents add here, inline: conditional sums over
        // long columns do little else.
        if (cents_) {
            std::int64_t total = 0;  // the overflow check writes the wrapped sum
            const std::optional<std::int64_t> n = centsOf(v);
            if (n && !__builtin_add_overflow(centsTotal_, *n, &total)) {
                centsTotal_ = total;
                return;
            }
        }
        addOther(v);
    }
    CellValue value() const;

private:
    void addOther(const CellValue& v);
    void foldCents();

    // While every number so far was a whole count of cents, their total;
    // after the first other one, the double and exact sums below.
    bool cents_ = true;
    std::int64_t centsTotal_ = 0;
    // The sum as the double additions give it, for binary and lost numbers.
    double binary_ = 0;
    bool lost_ = false;
    // Whether every number so far stood for a figure; then the exact sum.
    bool decimal_ = true;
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
