/*
 * Converts between calendar dates and serial numbers by counting days from kEpoch. Serials below
 * 60 are shifted by one day, because serial 60 is a date the real calendar lacks; each conversion
 * has to apply that shift in its own direction.
 */
#include "DateSerial.h"

#include <cmath>

namespace workbook {

namespace {
const QDate kEpoch(1899, 12, 30);
}

double DateSerial::fromDate(const QDate& date)
{
    const double n = double(kEpoch.daysTo(date));
    // 1900-02-28 is 60 days after the epoch and becomes 59; 1900-03-01 is 61 days after and stays
    // 61.
    return n < 61 ? n - 1 : n;
}

bool DateSerial::fromParts(int year, int month, int day, double* serial)
{
    if (year >= 0 && year < 1900)
        year += 1900;
    const int monthIndex = month - 1;
    // Rounds down for negative months too: month 0 has index -1, which takes one year off and
    // becomes December.
    year += monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    month = ((monthIndex % 12) + 12) % 12 + 1;
    if (year < 1899 || year > 9999)
        return false;
    const QDate first(year, month, 1);
    // Carries the day over as well: day 0 is the last day of the month before.
    const QDate date = first.addDays(day - 1);
    if (!date.isValid() || date.year() > 9999)
        return false;
    // 1900-03-01 and later count the missing leap day; earlier dates do not.
    double n = double(kEpoch.daysTo(date));
    if (n < 61)
        n -= 1;
    if (n < 0)
        return false;
    *serial = n;
    return true;
}

bool DateSerial::toParts(double serial, int* year, int* month, int* day)
{
    if (serial < 0 || serial > 2958465.99999)
        return false;
    const long whole = long(std::floor(serial));
    // QDate cannot hold this day, so it is answered by hand.
    if (whole == 60) {
        *year = 1900;
        *month = 2;
        *day = 29;
        return true;
    }
    if (whole == 0) {  // spreadsheets show day 0 as 1900-01-00
        *year = 1900;
        *month = 1;
        *day = 0;
        return true;
    }
    const QDate date = kEpoch.addDays(whole < 60 ? whole + 1 : whole);
    *year = date.year();
    *month = date.month();
    *day = date.day();
    return true;
}

void DateSerial::timeParts(double serial, int* hour, int* minute, int* second)
{
    long seconds = std::lround((serial - std::floor(serial)) * 86400.0);
    // A time within half a second of midnight rounds to 86400; it stays at 23:59:59 because the
    // date part is not carried along.
    if (seconds >= 86400)
        seconds = 86399;
    *hour = int(seconds / 3600);
    *minute = int(seconds / 60 % 60);
    *second = int(seconds % 60);
}

} // namespace workbook
