#include "ExactArithmetic.h"

#include "Figure.h"
#include "ValueConversion.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace workbook {

namespace {

using Digits = unsigned __int128;

// The most digits a figure is computed with: 10^38 is below 2^128.
constexpr int kMaxDigits = 38;

// 10^0 to 10^38, looked up: every sum asks for some of them.
constexpr auto kPowersOfTen = [] {
    std::array<Digits, kMaxDigits + 1> powers{};
    Digits p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

Digits powerOfTen(int n)
{
    return kPowersOfTen[size_t(n)];
}

// Whether the digits fit 64 bits, as nearly every figure's do: their
// divisions by ten are then a multiplication, where 128-bit ones are a call
// each, and recalculation runs them for every number it adds.
bool fits64(Digits d)
{
    return d <= Digits(UINT64_MAX);
}

int digitCount(Digits d)
{
    int n = 0;
    if (fits64(d)) {
        for (quint64 x = quint64(d); x != 0; x /= 10)
            ++n;
        return n;
    }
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
        while (!fits64(digits) && digits % 10 == 0) {
            digits /= 10;
            ++exponent;
        }
        if (!fits64(digits))
            return;
        quint64 x = quint64(digits);
        while (x % 10 == 0) {
            x /= 10;
            ++exponent;
        }
        digits = x;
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

// The number so many units of 10^-places are, when they are fewer than
// kCentsLimit: a figure of at most 15 digits, whose nearest double the one
// division gives (both operands are exact doubles, and IEEE division rounds
// to nearest), as valueOf would.
std::optional<CellValue> smallFigure(__int128 units, double unitsPerOne)
{
    if (units <= -kCentsLimit || units >= kCentsLimit)
        return std::nullopt;
    return CellValue::number(double(std::int64_t(units)) / unitsPerOne);
}

Decimal decimalOfCents(std::int64_t n)
{
    Decimal d;
    d.negative = n < 0;
    d.digits = Digits(n < 0 ? -__int128(n) : __int128(n));
    d.exponent = -2;
    d.normalize();
    return d;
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
    if (const std::optional<std::int64_t> n = centsOfNumber(v.numberValue()))
        return decimalOfCents(*n);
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
    Digits rest = d.digits;
    for (; !fits64(rest); rest /= 10)
        *--p = char('0' + int(rest % 10));
    for (quint64 low = quint64(rest); low != 0; low /= 10)
        *--p = char('0' + int(low % 10));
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
    if (const auto ca = centsOf(a), cb = centsOf(b); ca && cb) {
        // Both below 10^15 cents: neither sum nor product overflows.
        if (op == Operator::Multiply) {
            const __int128 p = __int128(*ca) * *cb;  // in units of 10^-4
            if (auto r = smallFigure(p, 10000))
                return *r;
        } else {
            const std::int64_t n = op == Operator::Subtract ? *ca - *cb : *ca + *cb;
            if (auto r = smallFigure(n, 100))
                return *r;
        }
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

void ExactSum::addOther(const CellValue& v)
{
    if (cents_) {
        // The exact total so far is the best start for the double additions
        // that go on past it.
        binary_ = double(centsTotal_) / 100;
        foldCents();
    }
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

void ExactSum::foldCents()
{
    const Decimal d = decimalOfCents(centsTotal_);
    negative_ = d.negative;
    digits_ = d.digits;
    exponent_ = d.exponent;
    cents_ = false;
}

CellValue ExactSum::value() const
{
    if (lost_)
        return CellValue::lostNumber(binary_);
    if (!decimal_)
        return CellValue::number(binary_);
    if (cents_) {
        const std::int64_t n = centsTotal_;
        if (auto r = smallFigure(n, 100))
            return *r;
        return valueOf(decimalOfCents(n));
    }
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
