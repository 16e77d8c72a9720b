#pragma once

#include <QString>

namespace workbook {

// A number as spreadsheets turn it into text: at most 15 significant digits,
// no trailing zeros, scientific notation for very large and very small
// values. Fifteen digits hide the binary noise of a computed figure (0.1 +
// 0.2 shows 0.3), but they are never allowed to reach the cents: a figure of
// 10^13 or more is written with the digits the double holds, to the cent
// (24999999999999.75, 1999999999999998), so that it shows, concatenates and
// files as it is rather than as a rounder figure.
QString numberToText(double value);

// Rounds to 15 significant digits, the precision spreadsheets show and
// compare with, to strip the noise below them. Never at the units place or
// above: a value of 10^(digits - 1) or more is returned as it is, so that
// floors, ceilings and roundings of it stay on the digits it holds.
double roundToSignificant(double value, int digits = 15);

// |value| rounded half away from zero to `decimals` places (negative:
// tens, hundreds...) and written with exactly that many, no sign, no
// grouping: the digits of a "0.00" format and of ROUND. Where the places lie
// within 15 significant digits the noise beyond them is stripped first
// (roundToSignificant, so 1.005 gives 1.01); where they lie past them the
// figure is rounded from the digits the double holds, never at a higher
// place (249999999999999.75 stays that).
QString fixedDigits(double value, int decimals);
// The same as a number with its sign: ROUND, ROUNDUP and ROUNDDOWN.
enum class Rounding { HalfAwayFromZero, TowardZero, AwayFromZero };
double roundDecimalPlaces(double value, int decimals, Rounding rounding = Rounding::HalfAwayFromZero);

// Reads a number as typed into a cell: optional sign, digits with an optional
// decimal point and exponent, blanks around it. False for anything else.
bool textToNumber(QStringView text, double* value);

} // namespace workbook
