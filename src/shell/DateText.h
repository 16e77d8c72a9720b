#pragma once

#include <QDateTime>
#include <QString>

// Reads a date, optionally followed by a time ("H:m[:s]"): a text holding "-"
// as year-month-day with "-" between, one holding "/" as year/month/day, any
// other in the system's short date format (yyyy-MM-dd). Invalid when unreadable.
QDateTime ParseDateText(const QString& text);

// The system short date and time texts.
QString FormatShortDate(const QDate& date);
QString FormatDateTime(const QDateTime& dateTime);
