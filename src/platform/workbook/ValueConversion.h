#pragma once

#include "CellValue.h"

#include <QString>
#include <cmath>

namespace workbook {

// How operators and functions read values. Each returns ErrorCode::None on
// success, or the error the caller yields.

// Empty is 0, booleans 1 and 0, text that reads as a number or a date that
// number (a date as its serial; see textToValueNumber).
ErrorCode toNumber(const CellValue& v, double* out);
// Text as arithmetic reads it: a number with blanks around it, thousands
// separators ("1,234.5"), a percent sign ("5%" is 0.05), a bracketed
// negative ("(12)" is -12), a date "2024-05-06" or "2024/5/6", a time
// "13:30" or "13:30:15", or a date and a time.
bool textToValueNumber(const QString& text, double* out);
// A date written as the system writes dates, "2024-05-06" (or "2024/5/6"),
// as its serial number. False for any other text.
bool dateTextToSerial(const QString& text, double* out);
// Empty is "", numbers by their 15-digit text, booleans TRUE and FALSE.
ErrorCode toText(const CellValue& v, QString* out);
// Numbers are true when not 0; "TRUE" and "FALSE" as text.
ErrorCode toBoolean(const CellValue& v, bool* out);
// Spreadsheet comparison: numbers < text < booleans, text without case,
// numbers equal within the last bits. Returns -1, 0 or 1.
int compareValues(const CellValue& a, const CellValue& b);
// a + b and a - b, with a result that is only rounding noise made 0.
// Inline, as aggregates call it for every cell of their ranges.
inline bool approxEqual(double a, double b)
{
    if (a == b)
        return true;
    // As spreadsheets do: equal when they differ only in the last few bits.
    return std::fabs(a - b) < std::fabs(a) * 3.552713678800501e-15;  // 2^-48
}

inline double approxAdd(double a, double b)
{
    if ((a < 0) != (b < 0) && approxEqual(a, -b))
        return 0;
    return a + b;
}

} // namespace workbook
