// The time stamps of conversation lines, in the date-time pattern of the
// preference "timestamp_format". Names of months and days and the marks of
// the twelve-hour clock are the program's locale's (下午, 十二月, 星期二):
// the stamps are only shown, never stored or sent.
#include "MsgDisplay.h"

#include <QLocale>
#include <vector>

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

// The number in decimal, zero-padded to the width (never cut).
void AppendNumber(QString& out, int value, int width)
{
    if (value < 0) {
        out += QString::number(value).rightJustified(width, u'0');
        return;
    }
    // Written from the right into a buffer, then appended at once.
    char16_t digits[16];
    int at = 16;
    do {
        digits[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    while (16 - at < width && at > 0)
        digits[--at] = u'0';
    out.append(QStringView(digits + at, 16 - at));
}

// One piece of a pattern, worked out once per pattern: what stands for
// what only depends on the pattern (a "M" after an hour is the minutes).
struct Token
{
    enum Kind
    {
        Text,
        Year,
        Month,
        MonthName,
        Day,
        DayName,
        Date,
        Hour,
        Minute,
        Second,
        Msec,
        Clock,
        DateTime,
        AmPm,
        AP,
        LocaleAmPm
    };
    Kind kind;
    // Digits at least (0: as many as the number has), or the name's length
    // (3: short), or lower case for the marks.
    int width = 0;
    QString text = {};
};

struct CompiledPattern
{
    QString pattern;
    std::vector<Token> tokens;
    bool twelveHour = false;
};

CompiledPattern Compile(const QString& pattern)
{
    CompiledPattern compiled{pattern, {}, false};
    compiled.twelveHour = pattern.contains(QLatin1StringView("AM/PM"), Qt::CaseInsensitive)
                          || pattern.contains(QLatin1StringView("A/P"), Qt::CaseInsensitive)
                          || pattern.contains(QLatin1StringView("AMPM"), Qt::CaseInsensitive);
    std::vector<Token>& tokens = compiled.tokens;
    const auto text = [&tokens](QStringView piece) {
        if (tokens.empty() || tokens.back().kind != Token::Text)
            tokens.push_back({Token::Text});
        tokens.back().text += piece;
    };
    // After an hour, "M" stands for minutes.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const QChar upper = c.toUpper();
        if (c == u'"' || c == u'\'') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            text(QStringView(pattern).sliced(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // The marks all begin with an A.
        const bool markStart = upper == u'A';
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("AM/PM"))) {
            tokens.push_back({Token::AmPm, c.isLower() ? 1 : 0});
            i += 5;
            continue;
        }
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("A/P"))) {
            tokens.push_back({Token::AP, c.isLower() ? 1 : 0});
            i += 3;
            continue;
        }
        if (markStart && StartsWithNoCase(pattern, i, QLatin1StringView("AMPM"))) {
            tokens.push_back({Token::LocaleAmPm});
            i += 4;
            continue;
        }
        const int n = upper.isLetter() ? RunLength(pattern, i) : 1;
        bool hourToken = false;
        switch (upper.unicode()) {
        case u'Y': tokens.push_back({Token::Year, n <= 2 ? 2 : 4}); break;
        case u'M':
            if (afterHour)
                tokens.push_back({Token::Minute, n == 1 ? 0 : 2});
            else if (n <= 2)
                tokens.push_back({Token::Month, n == 1 ? 0 : 2});
            else
                tokens.push_back({Token::MonthName, n});
            break;
        case u'D':
            if (n <= 2)
                tokens.push_back({Token::Day, n == 1 ? 0 : 2});
            else if (n <= 4)
                tokens.push_back({Token::DayName, n});
            else
                tokens.push_back({Token::Date});
            break;
        case u'H':
            tokens.push_back({Token::Hour, n == 1 ? 0 : 2});
            hourToken = true;
            break;
        case u'N': tokens.push_back({Token::Minute, n == 1 ? 0 : 2}); break;
        case u'S': tokens.push_back({Token::Second, n == 1 ? 0 : 2}); break;
        case u'Z': tokens.push_back({Token::Msec, n < 3 ? 0 : 3}); break;
        case u'T': tokens.push_back({Token::Clock, n}); break;
        case u'C': tokens.push_back({Token::DateTime}); break;
        case u'/': text(u"-"); break;
        default:
            // Separators and blanks keep an hour's claim on a following "M".
            text(QStringView(pattern).sliced(i, n));
            i += n;
            continue;
        }
        afterHour = hourToken;
        i += n;
    }
    return compiled;
}

} // namespace

QString FormatTimeStamp(const QDateTime& time, const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 8);
    AppendTimeStamp(out, time, pattern);
    return out;
}

void AppendTimeStamp(QString& out, const QDateTime& time, const QString& pattern)
{
    // Every line of a conversation comes with the same pattern.
    thread_local CompiledPattern compiled;
    if (compiled.pattern != pattern)
        compiled = Compile(pattern);
    const QDate date = time.date();
    const QTime clock = time.time();
    for (const Token& token : compiled.tokens) {
        switch (token.kind) {
        case Token::Text: out += token.text; break;
        case Token::Year:
            if (token.width == 2)
                AppendNumber(out, date.year() % 100, 2);
            else
                AppendNumber(out, date.year(), 4);
            break;
        case Token::Month: AppendNumber(out, date.month(), token.width); break;
        case Token::MonthName:
            out += QLocale().monthName(date.month(), token.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Token::Day: AppendNumber(out, date.day(), token.width); break;
        case Token::DayName:
            out += QLocale().dayName(date.dayOfWeek(), token.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Token::Date: out += date.toString(QStringLiteral("yyyy-MM-dd")); break;
        case Token::Hour: {
            int hour = clock.hour();
            if (compiled.twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            AppendNumber(out, hour, token.width);
            break;
        }
        case Token::Minute: AppendNumber(out, clock.minute(), token.width); break;
        case Token::Second: AppendNumber(out, clock.second(), token.width); break;
        case Token::Msec: AppendNumber(out, clock.msec(), token.width); break;
        case Token::Clock:
            out += clock.toString(token.width == 1 ? QStringLiteral("H:mm") : QStringLiteral("HH:mm:ss"));
            break;
        case Token::DateTime: out += time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); break;
        case Token::AmPm: {
            // Written in lower case, the mark is too ("am/pm": "pm"), where
            // the locale's mark has a case at all.
            const QLocale locale;
            const QString mark = clock.hour() < 12 ? locale.amText() : locale.pmText();
            out += token.width ? mark.toLower() : mark;
            break;
        }
        case Token::AP:
            out += clock.hour() < 12 ? (token.width ? u'a' : u'A') : (token.width ? u'p' : u'P');
            break;
        case Token::LocaleAmPm:
            out += clock.hour() < 12 ? QLocale().amText() : QLocale().pmText();
            break;
        }
    }
}
