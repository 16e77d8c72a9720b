#pragma once

#include <QString>

namespace workbook {

// A number as spreadsheets turn it into text: at most 15 significant digits,
// no trailing zeros, scientific notation for very large and very small values.
QString numberToText(double value);

// Rounds to 15 significant digits, the precision spreadsheets show and compare with.
double roundToSignificant(double value, int digits = 15);

// Reads a number as typed into a cell: optional sign, digits with an optional
// decimal point and exponent, blanks around it. False for anything else.
bool textToNumber(QStringView text, double* value);

} // namespace workbook
