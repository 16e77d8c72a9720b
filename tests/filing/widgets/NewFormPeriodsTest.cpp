// The business periods of new forms: suggested, adjusted and checked.
#include "NewFormPeriods.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

// Checks the period functions with tables of cases, each row holding the arguments and the period
// or message expected. The current day is passed in as an argument, so the expected dates do not
// depend on the clock. Each loop puts its row into a SCOPED_TRACE, so a failure tells which case
// broke. PrintTo makes GoogleTest show a differing period as two ISO dates; it stands outside the
// unnamed namespace so that argument-dependent lookup finds it.
void PrintTo(const TBizPeriod& p, std::ostream* os)
{
    *os << p.Begin.toString(Qt::ISODate).toStdString() << " to " << p.End.toString(Qt::ISODate).toStdString();
}

namespace {

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

struct DefaultCase {
    quint8 kind;
    QDate today;
    TBizPeriod expected;
};

TEST(NewFormPeriodsTest, DefaultIsThePreviousPeriod)
{
    // The days sit at the edges of periods, where date arithmetic slips: 31 March 2026 must give 1
    // to 28 February, 1 March 2024 must end on the leap day, and January must go back into 2025.
    // pkNone has no previous period and gives the day itself.
    const DefaultCase cases[] = {
        {pkMonth, d(2026, 1, 15), {d(2025, 12, 1), d(2025, 12, 31)}},
        {pkMonth, d(2026, 3, 31), {d(2026, 2, 1), d(2026, 2, 28)}},
        {pkMonth, d(2024, 3, 1), {d(2024, 2, 1), d(2024, 2, 29)}},
        {pkQuarter, d(2026, 1, 15), {d(2025, 10, 1), d(2025, 12, 31)}},
        {pkQuarter, d(2026, 5, 3), {d(2026, 1, 1), d(2026, 3, 31)}},
        {pkQuarter, d(2026, 9, 30), {d(2026, 4, 1), d(2026, 6, 30)}},
        {pkQuarter, d(2026, 12, 31), {d(2026, 7, 1), d(2026, 9, 30)}},
        {pkYear, d(2026, 1, 1), {d(2025, 1, 1), d(2025, 12, 31)}},
        {pkNone, d(2026, 7, 9), {d(2026, 7, 9), d(2026, 7, 9)}},
    };
    for (const DefaultCase& c : cases) {
        // A quint8 would be streamed as a character, so it is cast to print as a number.
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " on " << c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DefaultPeriod(c.kind, c.today), c.expected);
    }
    // A kind outside the known ones yields an invalid date, not a guessed period.
    EXPECT_FALSE(DefaultPeriod(4, d(2026, 1, 1)).Begin.isValid());
}

struct AdjustCase {
    const char* name;
    quint8 kind;
    QDate begin;
    TBizPeriod expected;
};

TEST(NewFormPeriodsTest, AdjustedPeriodContainsTheBeginOrFallsBack)
{
    // With this day the current month is May and the current quarter April to June, so the
    // fallbacks are April and January to March.
    const QDate today = d(2026, 5, 20);
    // A month or quarter may be the current one, but a year must be over: a begin of 1 January
    // 2026 falls back to 2025.
    const AdjustCase cases[] = {
        {"earlier month snaps to the whole month", pkMonth, d(2026, 2, 17), {d(2026, 2, 1), d(2026, 2, 28)}},
        {"current month is allowed", pkMonth, d(2026, 5, 9), {d(2026, 5, 1), d(2026, 5, 31)}},
        {"month of an earlier year", pkMonth, d(2025, 11, 30), {d(2025, 11, 1), d(2025, 11, 30)}},
        {"later month gives the previous month", pkMonth, d(2026, 6, 1), {d(2026, 4, 1), d(2026, 4, 30)}},
        {"no date gives the default", pkMonth, QDate(), {d(2026, 4, 1), d(2026, 4, 30)}},
        {"earlier quarter", pkQuarter, d(2025, 8, 8), {d(2025, 7, 1), d(2025, 9, 30)}},
        {"current quarter is allowed", pkQuarter, d(2026, 4, 2), {d(2026, 4, 1), d(2026, 6, 30)}},
        {"later quarter gives the previous", pkQuarter, d(2026, 7, 1), {d(2026, 1, 1), d(2026, 3, 31)}},
        {"earlier year", pkYear, d(2023, 6, 6), {d(2023, 1, 1), d(2023, 12, 31)}},
        {"current year gives the previous", pkYear, d(2026, 1, 1), {d(2025, 1, 1), d(2025, 12, 31)}},
        {"single day is today", pkNone, d(2020, 1, 1), {today, today}},
    };
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdjustedPeriod(c.kind, c.begin, today), c.expected);
        // Setting the adjusted begin again yields the same period.
        EXPECT_EQ(AdjustedPeriod(c.kind, c.expected.Begin, today), c.expected);
    }
}

struct CheckCase {
    const char* name;
    quint8 kind;
    QDateTime begin;
    QDateTime end;
    const char* message;  // nullptr: valid
};

// Without a time the result is midnight, so a date of today lies before a later hour of the same
// day.
QDateTime at(int y, int m, int day, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, m, day), QTime(h, mi));
}

TEST(NewFormPeriodsTest, CheckGivesTheFirstBrokenRule)
{
    const QDateTime now = at(2026, 5, 20, 10, 30);
    // Some rows break several rules and so fix the order of the checks: 20 May is not a first day
    // either, yet the current-date message wins. January 2025 to January 2026 shares a month
    // number, and October 2025 to December 2026 a quarter number, so the year must be compared
    // too. The end at 23:59:59.999 still counts as the last day.
    const CheckCase cases[] = {
        {"month", pkMonth, at(2026, 4, 1), at(2026, 4, 30), nullptr},
        {"quarter", pkQuarter, at(2026, 1, 1), at(2026, 3, 31), nullptr},
        {"year", pkYear, at(2025, 1, 1), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)), nullptr},
        {"end before begin", pkMonth, at(2026, 4, 30), at(2026, 4, 1), "所属时期错误：起始时期不能大于截至时期。"},
        {"single day equals itself", pkNone, at(2026, 5, 20), at(2026, 5, 20), "所属时期错误：起始时期不能大于截至时期。"},
        {"begin today", pkMonth, at(2026, 5, 20, 10, 30), at(2026, 5, 31), "所属时期错误：申报期不能在当前日期之后。"},
        {"begin later", pkMonth, at(2026, 6, 1), at(2026, 6, 30), "所属时期错误：申报期不能在当前日期之后。"},
        {"begin not first day", pkMonth, at(2026, 4, 2), at(2026, 4, 30), "所属时期错误：所属时期起应为当前月的第一天。"},
        {"end not last day", pkMonth, at(2026, 4, 1), at(2026, 4, 29), "所属时期错误：所属时期止应为当前月的最后一天。"},
        {"year across years", pkYear, at(2024, 1, 1), at(2025, 12, 31), "所属时期错误：起止时间不可跨年。"},
        {"year ends early", pkYear, at(2025, 1, 1), at(2025, 11, 30), "所属时期止错误：年报结束时间应为最后一个月。"},
        {"year starts late", pkYear, at(2025, 2, 1), at(2025, 12, 31), "所属时期起错误：年报起始时间应为第一个月"},
        {"month across a year", pkMonth, at(2025, 1, 1), at(2026, 1, 31), "所属时期错误：月报时间不可跨月。"},
        {"month across months", pkMonth, at(2026, 1, 1), at(2026, 2, 28), "所属时期错误：月报时间不可跨月。"},
        {"quarter starts in the middle", pkQuarter, at(2026, 2, 1), at(2026, 4, 30), "所属时期错误：起始时间必须为季度的第一天。"},
        {"quarter too long", pkQuarter, at(2025, 1, 1), at(2025, 6, 30), "所属时期错误：季报时间不可跨季度。"},
        {"quarter across years", pkQuarter, at(2025, 10, 1), at(2026, 12, 31), "所属时期错误：季报时间不可跨季度。"},
        {"single day kind passes the rest", pkNone, at(2026, 4, 1), at(2026, 4, 30), nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPeriodCheck check = CheckPeriodRules(c.kind, c.begin, c.end, now);
        EXPECT_EQ(check.Valid, c.message == nullptr);
        // A valid period must carry no message.
        EXPECT_EQ(check.Message, c.message ? QString::fromUtf8(c.message) : QString());
    }
    // An unknown kind is refused without a message, so callers must test Valid and not the text.
    const TPeriodCheck unknown = CheckPeriodRules(7, at(2026, 4, 1), at(2026, 4, 30), now);
    EXPECT_FALSE(unknown.Valid);
    EXPECT_TRUE(unknown.Message.isEmpty());
}

TEST(NewFormPeriodsTest, KindEntries)
{
    // Blanks before the digit are ignored. Null and unknown entries become pkNone, so they do not
    // reach DefaultPeriod as an unknown kind.
    EXPECT_EQ(PeriodKindOf(QStringLiteral("1")), pkMonth);
    EXPECT_EQ(PeriodKindOf(QStringLiteral(" 2")), pkQuarter);
    EXPECT_EQ(PeriodKindOf(QStringLiteral("3")), pkYear);
    EXPECT_EQ(PeriodKindOf(QStringLiteral("0")), pkNone);
    EXPECT_EQ(PeriodKindOf(QString()), pkNone);
    EXPECT_EQ(PeriodKindOf(QStringLiteral("9")), pkNone);
}

} // namespace
