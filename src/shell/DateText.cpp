/*
 * Reads date texts by cutting them into whole numbers and letting QDate and QTime judge the
 * ranges, and writes dates in fixed patterns. An unreadable part gives an invalid QDateTime, not
 * an exception.
 */
#include "DateText.h"

#include <QStringList>

namespace {

bool parseParts(const QString& text, QChar separator, int count, int* out)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != count)
        return false;
    // Blanks around a number are accepted. After a failure, `out` may hold the numbers read so
    // far.
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QDateTime ParseDateText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    const QString datePart = space < 0 ? trimmed : trimmed.left(space);
    const QString timePart = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();

    // A text with both signs is cut at "-" and fails: "2024/3-5" gives two pieces, not three.
    const QChar separator = datePart.contains(QLatin1Char('/')) && !datePart.contains(QLatin1Char('-'))
                                ? QLatin1Char('/')
                                : QLatin1Char('-');
    int ymd[3];
    if (!parseParts(datePart, separator, 3, ymd))
        return {};
    const QDate date(ymd[0], ymd[1], ymd[2]);
    if (!date.isValid())
        return {};

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        int hms[3] = {0, 0, 0};
        // With "8:5" the first try fails on the count before writing anything, the second fills in
        // 8 and 5, and the seconds stay 0.
        if (!parseParts(timePart, QLatin1Char(':'), 3, hms) && !parseParts(timePart, QLatin1Char(':'), 2, hms))
            return {};
        time = QTime(hms[0], hms[1], hms[2]);
        if (!time.isValid())
            return {};
    }
    // Local time, at midnight when the text has no time.
    return QDateTime(date, time);
}

QString FormatShortDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FormatDateTime(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
