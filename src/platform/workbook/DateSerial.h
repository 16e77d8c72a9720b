#pragma once

#include <QDate>

namespace workbook {

// Dates as spreadsheet serial numbers: day 1 is 1900-01-01 and, as in every
// spreadsheet file, a 29 February 1900 that never was is day 60; from
// 1900-03-01 on, serial n is n days after 1899-12-30.
class DateSerial {
public:
    // The serial of year, month and day with overflowing months and days
    // carried over (month 13 is January of the next year). False when the
    // date falls before day 0 or after 9999-12-31.
    static bool fromParts(int year, int month, int day, double* serial);
    static double fromDate(const QDate& date);
    // Year, month and day of the whole part of a serial; false below 0.
    static bool toParts(double serial, int* year, int* month, int* day);
    // Hours, minutes and seconds of the fractional part, rounded to the second.
    static void timeParts(double serial, int* hour, int* minute, int* second);
};

} // namespace workbook
