#include "ExactArithmetic.h"

#include "Figure.h"
#include "ValueConversion.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace workbook {

namespace {

using Digits = unsigned __int128;

// The most digits a figure is computed with: 10^38 is below 2^128.
constexpr int kMaxDigits = 38;

Digits powerOfTen(int n)
{
    Digits p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

int digitCount(Digits d)
{
    int n = 0;
    for (; d != 0; d /= 10)
        ++n;
    return n;
}

// A figure: so many units of 10^exponent, without trailing zeros.
struct Decimal {
    bool negative = false;
    Digits digits = 0;
    int exponent = 0;

    void normalize()
    {
        if (digits == 0) {
            negative = false;
            exponent = 0;
            return;
        }
        while (digits % 10 == 0) {
            digits /= 10;
            ++exponent;
        }
    }
};

// Reads "[-]d[.ddd]e[+|-]x", as std::to_chars writes a double and as exact
// digits are kept.
std::optional<Decimal> parseDecimal(const char* p, const char* end)
{
    Decimal d;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    int fraction = 0;
    int significant = 0;
    bool point = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            return std::nullopt;
        if (d.digits != 0 || *p != '0')
            ++significant;
        if (significant > kMaxDigits)
            return std::nullopt;
        d.digits = d.digits * 10 + Digits(*p - '0');
        if (point)
            ++fraction;
    }
    int exponent = 0;
    if (p < end && *p == 'e') {
        ++p;
        if (p < end && *p == '+')
            ++p;
        const auto [last, error] = std::from_chars(p, end, exponent);
        if (error != std::errc() || last != end)
            return std::nullopt;
    } else if (p != end) {
        return std::nullopt;
    }
    d.exponent = exponent - fraction;
    d.normalize();
    return d;
}

// The shortest decimal the double reads back as.
std::optional<Decimal> shortestDecimal(double v)
{
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    if (error != std::errc())
        return std::nullopt;
    return parseDecimal(buffer, end);
}

// The figure a number stands for; nothing for a binary or lost one.
std::optional<Decimal> decimalOf(const CellValue& v)
{
    if (v.lostDigits())
        return std::nullopt;
    if (v.hasExactDigits()) {
        const QByteArray digits = v.exactDigits().toLatin1();
        return parseDecimal(digits.constData(), digits.constData() + digits.size());
    }
    const std::optional<Decimal> d = shortestDecimal(v.numberValue());
    if (!d || digitCount(d->digits) > kMaxFigureDigits)
        return std::nullopt;
    return d;
}

// The number a figure is: its nearest double, and its digits when a double
// gives back no more than kMaxFigureDigits of them.
CellValue valueOf(const Decimal& d)
{
    if (d.digits == 0)
        return CellValue::number(0);
    char buffer[80];
    char* p = buffer + 40;
    char* const digitsEnd = p;
    for (Digits rest = d.digits; rest != 0; rest /= 10)
        *--p = char('0' + int(rest % 10));
    const int count = int(digitsEnd - p);
    if (d.negative)
        *--p = '-';
    char* end = digitsEnd;
    *end++ = 'e';
    end = std::to_chars(end, buffer + sizeof buffer, d.exponent).ptr;
    double nearest = 0;
    const auto [last, error] = std::from_chars(p, end, nearest);
    if (error == std::errc::result_out_of_range) {
        // Too large for a double is no number (#NUM!); too small is zero.
        nearest = count + d.exponent > 0 ? HUGE_VAL : 0.0;
    } else if (error != std::errc()) {
        return CellValue::error(ErrorCode::Num);
    }
    if (d.negative)
        nearest = -std::fabs(nearest);
    if (count <= kMaxFigureDigits)
        return CellValue::number(nearest);
    return CellValue::exactNumber(nearest, QString::fromLatin1(p, end - p));
}

std::optional<Decimal> sum(Decimal a, Decimal b)
{
    if (a.digits == 0)
        return b;
    if (b.digits == 0)
        return a;
    // Both in units of the lower power of ten.
    if (a.exponent < b.exponent)
        std::swap(a, b);
    const int shift = a.exponent - b.exponent;
    if (shift + digitCount(a.digits) > kMaxDigits)
        return std::nullopt;
    const Digits scaled = a.digits * powerOfTen(shift);
    Decimal r;
    r.exponent = b.exponent;
    if (a.negative == b.negative) {
        r.digits = scaled + b.digits;
        r.negative = a.negative;
        if (r.digits >= powerOfTen(kMaxDigits))
            return std::nullopt;
    } else if (scaled >= b.digits) {
        r.digits = scaled - b.digits;
        r.negative = a.negative;
    } else {
        r.digits = b.digits - scaled;
        r.negative = b.negative;
    }
    r.normalize();
    return r;
}

std::optional<Decimal> product(const Decimal& a, const Decimal& b)
{
    if (a.digits == 0 || b.digits == 0)
        return Decimal{};
    if (digitCount(a.digits) + digitCount(b.digits) > kMaxDigits)
        return std::nullopt;
    Decimal r;
    r.negative = a.negative != b.negative;
    r.digits = a.digits * b.digits;
    r.exponent = a.exponent + b.exponent;
    r.normalize();
    return r;
}

Decimal rounded(const Decimal& d, int decimals, Rounding rounding)
{
    if (d.digits == 0 || d.exponent >= -decimals)
        return d;
    const int dropped = -decimals - d.exponent;
    Digits kept = 0;
    bool up = false;
    if (dropped > digitCount(d.digits)) {
        // Below a tenth of the last place kept: never half of it.
        up = rounding == Rounding::AwayFromZero;
    } else {
        const Digits unit = powerOfTen(dropped);
        kept = d.digits / unit;
        const Digits rest = d.digits % unit;
        switch (rounding) {
        case Rounding::HalfAwayFromZero: up = rest * 2 >= unit; break;
        case Rounding::AwayFromZero: up = rest != 0; break;
        case Rounding::TowardZero: up = false; break;
        }
    }
    Decimal r;
    r.negative = d.negative;
    r.digits = kept + (up ? 1 : 0);
    r.exponent = -decimals;
    r.normalize();
    return r;
}

bool wholeBelowTwoTo53(double x)
{
    return x == std::trunc(x) && std::fabs(x) < 9007199254740992.0;
}

} // namespace

CellValue exactArithmetic(Operator op, const CellValue& a, const CellValue& b)
{
    const double x = a.numberValue();
    const double y = b.numberValue();
    const double binary = op == Operator::Multiply ? x * y : approxAdd(x, op == Operator::Subtract ? -y : y);
    if (a.lostDigits() || b.lostDigits())
        return CellValue::lostNumber(binary);
    // Whole numbers whose result stays within a figure's digits: the double
    // computes them exactly (the common case, kept fast).
    if (!a.hasExactDigits() && !b.hasExactDigits() && wholeBelowTwoTo53(x) && wholeBelowTwoTo53(y)) {
        const double whole = op == Operator::Multiply ? x * y : (op == Operator::Subtract ? x - y : x + y);
        if (std::fabs(whole) < 1e15)
            return CellValue::number(whole);
    }
    const std::optional<Decimal> da = decimalOf(a);
    std::optional<Decimal> db = decimalOf(b);
    if (!da || !db)
        return CellValue::number(binary);
    if (op == Operator::Subtract && db->digits != 0)
        db->negative = !db->negative;
    const std::optional<Decimal> r = op == Operator::Multiply ? product(*da, *db) : sum(*da, *db);
    if (!r)
        return CellValue::lostNumber(binary);
    return valueOf(*r);
}

void ExactSum::add(const CellValue& v)
{
    binary_ = approxAdd(binary_, v.numberValue());
    lost_ = lost_ || v.lostDigits();
    if (lost_ || !decimal_)
        return;
    const std::optional<Decimal> d = decimalOf(v);
    if (!d) {
        decimal_ = false;
        return;
    }
    const std::optional<Decimal> total = sum(Decimal{negative_, digits_, exponent_}, *d);
    if (!total) {
        lost_ = true;
        return;
    }
    negative_ = total->negative;
    digits_ = total->digits;
    exponent_ = total->exponent;
}

CellValue ExactSum::value() const
{
    if (lost_)
        return CellValue::lostNumber(binary_);
    if (!decimal_)
        return CellValue::number(binary_);
    return valueOf(Decimal{negative_, digits_, exponent_});
}

CellValue exactPercent(const CellValue& a)
{
    const double x = a.numberValue() / 100;
    if (a.lostDigits())
        return CellValue::lostNumber(x);
    std::optional<Decimal> d = decimalOf(a);
    if (!d)
        return CellValue::number(x);
    d->exponent -= 2;
    return valueOf(*d);
}

CellValue exactNegation(const CellValue& a)
{
    if (a.lostDigits())
        return CellValue::lostNumber(-a.numberValue());
    if (!a.hasExactDigits())
        return CellValue::number(-a.numberValue());
    const QString& digits = a.exactDigits();
    return CellValue::exactNumber(-a.numberValue(),
                                  digits.startsWith(u'-') ? digits.mid(1) : QStringLiteral("-") + digits);
}

CellValue exactRounding(const CellValue& a, int decimals, Rounding rounding)
{
    const double x = a.numberValue();
    if (a.lostDigits())
        return CellValue::lostNumber(roundDecimalPlaces(x, decimals, rounding));
    if (!a.hasExactDigits())
        return CellValue::number(roundDecimalPlaces(x, decimals, rounding));
    const std::optional<Decimal> d = decimalOf(a);
    if (!d)
        return CellValue::lostNumber(roundDecimalPlaces(x, decimals, rounding));
    return valueOf(rounded(*d, decimals, rounding));
}

} // namespace workbook
