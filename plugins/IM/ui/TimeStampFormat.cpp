// The time stamps of conversation lines, in the date-time pattern of the
// preference "timestamp_format".
#include "MsgDisplay.h"

#include <QLocale>

namespace {

int RunLength(const QString& pattern, qsizetype at)
{
    const QChar c = pattern[at].toUpper();
    qsizetype end = at;
    while (end < pattern.size() && pattern[end].toUpper() == c)
        ++end;
    return int(end - at);
}

bool StartsWithNoCase(const QString& pattern, qsizetype at, QLatin1StringView word)
{
    return QStringView(pattern).sliced(at).startsWith(word, Qt::CaseInsensitive);
}

QString Padded(int value, int width)
{
    // The usual two-digit fields without a detour through a longer string.
    if (width == 2 && value >= 0 && value < 100)
    {
        const QChar digits[2] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
        return QString(digits, 2);
    }
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString FormatTimeStamp(const QDateTime& time, const QString& pattern)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    const bool twelveHour = pattern.contains(QLatin1StringView("AM/PM"), Qt::CaseInsensitive)
                            || pattern.contains(QLatin1StringView("A/P"), Qt::CaseInsensitive)
                            || pattern.contains(QLatin1StringView("AMPM"), Qt::CaseInsensitive);
    QString out;
    out.reserve(pattern.size() + 8);
    // After an hour, "M" stands for minutes.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const QChar upper = c.toUpper();
        if (c == u'"' || c == u'\'') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += QStringView(pattern).sliced(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // The marks all begin with an A.
        const bool markStart = upper == u'A';
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("AM/PM"))) {
            const bool lower = c.isLower();
            const QString mark = clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += lower ? mark.toLower() : mark;
            i += 5;
            continue;
        }
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("A/P"))) {
            const QString mark = clock.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P");
            out += c.isLower() ? mark.toLower() : mark;
            i += 3;
            continue;
        }
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("AMPM"))) {
            out += clock.hour() < 12 ? QLocale::system().amText() : QLocale::system().pmText();
            i += 4;
            continue;
        }
        const int n = upper.isLetter() ? RunLength(pattern, i) : 1;
        bool hourToken = false;
        switch (upper.unicode()) {
        case u'Y':
            out += n <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case u'M':
            if (afterHour)
                out += n == 1 ? QString::number(clock.minute()) : Padded(clock.minute(), 2);
            else if (n <= 2)
                out += n == 1 ? QString::number(date.month()) : Padded(date.month(), 2);
            else
                out += QLocale::system().monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'D':
            if (n <= 2)
                out += n == 1 ? QString::number(date.day()) : Padded(date.day(), 2);
            else if (n <= 4)
                out += QLocale::system().dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else
                out += date.toString(QStringLiteral("yyyy-MM-dd"));
            break;
        case u'H': {
            int hour = clock.hour();
            if (twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += n == 1 ? QString::number(hour) : Padded(hour, 2);
            hourToken = true;
            break;
        }
        case u'N':
            out += n == 1 ? QString::number(clock.minute()) : Padded(clock.minute(), 2);
            break;
        case u'S':
            out += n == 1 ? QString::number(clock.second()) : Padded(clock.second(), 2);
            break;
        case u'Z':
            out += n < 3 ? QString::number(clock.msec()) : Padded(clock.msec(), 3);
            break;
        case u'T':
            out += clock.toString(n == 1 ? QStringLiteral("H:mm") : QStringLiteral("HH:mm:ss"));
            break;
        case u'C':
            out += time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            break;
        case u'/':
            out += u'-';
            break;
        default:
            // Separators and blanks keep an hour's claim on a following "M".
            out += QStringView(pattern).sliced(i, n);
            i += n;
            continue;
        }
        afterHour = hourToken;
        i += n;
    }
    return out;
}
