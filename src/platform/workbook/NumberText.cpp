#include "NumberText.h"

#include "Figure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace workbook {

namespace {

// From here on 15 significant digits no longer reach the cents.
constexpr double kCentsPastFifteenDigits = 1e13;
// Places within 15 significant digits: below this the noise past them is
// stripped before rounding.
constexpr double kFifteenDigits = 1e15;

// A figure of 10^13 or more as text: to the cent, from the digits the
// double holds; past 17 integer digits (where a double holds no more) in
// the exponent form of those digits.
QString largeNumberText(double value)
{
    const Figure cents = Figure::FromDouble(value)->Rounded(2);
    if (cents.IntegerDigits() <= 17)
        return cents.Text();
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    return text.replace(u'e', u'E');
}

} // namespace

double roundToSignificant(double value, int digits)
{
    if (value == 0 || !std::isfinite(value) || std::fabs(value) >= std::pow(10.0, digits - 1))
        return value;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
    return std::strtod(buffer, nullptr);
}

QString numberToText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (std::abs(value) >= kCentsPastFifteenDigits)
        return largeNumberText(value);
    // A whole number is its own text; formatting it through the exponent
    // form would give the same digits, slower.
    if (value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    // buffer: [-]d.dddddddddddddde[+-]xx
    const char* p = buffer;
    QString sign;
    if (*p == '-') {
        sign = QStringLiteral("-");
        ++p;
    }
    QString digits;
    digits += QLatin1Char(p[0]);
    digits += QLatin1String(p + 2, 14);
    const int exponent = std::atoi(std::strchr(p, 'e') + 1);
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    if (exponent < -9) {
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += u'.' + digits.mid(1);
        const QString exp = QString::number(std::abs(exponent)).rightJustified(2, u'0');
        return sign + mantissa + QStringLiteral("E-") + exp;
    }
    if (exponent < 0)
        return sign + QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    if (digits.size() <= exponent + 1)
        return sign + digits + QString(exponent + 1 - digits.size(), u'0');
    return sign + digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
}

namespace {

double scaledBy(double magnitude, int decimals)
{
    const double scale = std::pow(10.0, std::abs(decimals));
    return decimals >= 0 ? magnitude * scale : magnitude / scale;
}

} // namespace

QString fixedDigits(double value, int decimals)
{
    const double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude))
        return QStringLiteral("#NUM!");
    const double scaled = scaledBy(magnitude, decimals);
    if (scaled < kFifteenDigits) {
        // A whole number of at most 15 digits: its digits with the point
        // put in are exact. (Written by hand: a grid paints thousands.)
        const qint64 units = qint64(std::floor(roundToSignificant(scaled) + 0.5));
        QString digits = QString::number(units);
        if (decimals <= 0)
            return units == 0 ? digits : digits + QString(-decimals, u'0');
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals + 1 - digits.size(), u'0'));
        digits.insert(digits.size() - decimals, u'.');
        return digits;
    }
    return Figure::FromDouble(magnitude)->Rounded(decimals).Fixed(std::max(decimals, 0));
}

double roundDecimalPlaces(double value, int decimals, Rounding rounding)
{
    if (!std::isfinite(value))
        return value;
    const double scaled = scaledBy(std::fabs(value), decimals);
    if (scaled < kFifteenDigits) {
        const double kept = roundToSignificant(scaled);
        const double units = rounding == Rounding::HalfAwayFromZero ? std::floor(kept + 0.5)
                             : rounding == Rounding::TowardZero     ? std::floor(kept)
                                                                    : std::ceil(kept);
        const double scale = std::pow(10.0, std::abs(decimals));
        return std::copysign(decimals >= 0 ? units / scale : units * scale, value);
    }
    // Past 15 significant digits the product with the scale is no longer
    // exact: the places are rounded on the digits the double holds.
    const Figure::Rounding mode = rounding == Rounding::HalfAwayFromZero ? Figure::Rounding::HalfAwayFromZero
                                  : rounding == Rounding::TowardZero     ? Figure::Rounding::TowardZero
                                                                         : Figure::Rounding::AwayFromZero;
    return Figure::FromDouble(value)->Rounded(decimals, mode).ToDouble();
}

bool textToNumber(QStringView text, double* value)
{
    const std::optional<Figure> figure = Figure::Parse(text, Figure::Syntax{false, true});
    if (!figure)
        return false;
    const double v = figure->ToDouble();
    if (!std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace workbook
