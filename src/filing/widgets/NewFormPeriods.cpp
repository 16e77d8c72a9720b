/*
 * Works out and checks the period a new form covers, by kind: month, quarter, year or none.
 * PeriodKindOf() turns an entry into the kind, DefaultPeriod() proposes a period, AdjustedPeriod()
 * widens a chosen start date to the whole period around it, and CheckPeriodRules() tests a
 * finished pair of times. The current date is always passed in, so results depend on the arguments
 * alone.
 */
#include "NewFormPeriods.h"

namespace {

QDate lastOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// Integer division drops the months into the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, so
// July 1.
QDate quarterStart(const QDate& day)
{
    return QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
}

// `first` must be the first day of a quarter; July 1 gives July 1 to September 30.
TBizPeriod quarterOf(const QDate& first)
{
    return {first, lastOfMonth(first.addMonths(2))};
}

TPeriodCheck refused(const char* message)
{
    return {false, QString::fromUtf8(message)};
}

} // namespace

quint8 PeriodKindOf(const QString& entry)
{
    const QString e = entry.trimmed();
    if (e == QLatin1String("1"))
        return pkMonth;
    if (e == QLatin1String("2"))
        return pkQuarter;
    if (e == QLatin1String("3"))
        return pkYear;
    return pkNone;
}

// Proposes the last period that has ended. On 2024-02-15 that is January 2024 for a month, October
// to December 2023 for a quarter and 2023 for a year.
TBizPeriod DefaultPeriod(quint8 kind, const QDate& today)
{
    switch (kind) {
    case pkMonth: {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, lastOfMonth(first)};
    }
    case pkQuarter:
        return quarterOf(quarterStart(today).addMonths(-3));
    case pkYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case pkNone:
        return {today, today};
    default:
        return {};
    }
}

// The running month or quarter is accepted, but a year must be over. An invalid or later start
// falls back to DefaultPeriod(), as does a kind without a case here.
TBizPeriod AdjustedPeriod(quint8 kind, const QDate& begin, const QDate& today)
{
    switch (kind) {
    case pkMonth:
        if (begin.isValid() && (begin.year() < today.year() ||
                                (begin.year() == today.year() && begin.month() <= today.month())))
            return {QDate(begin.year(), begin.month(), 1), lastOfMonth(begin)};
        break;
    case pkQuarter:
        if (begin.isValid() && quarterStart(begin) <= quarterStart(today))
            return quarterOf(quarterStart(begin));
        break;
    case pkYear:
        if (begin.isValid() && begin.year() < today.year())
            return {QDate(begin.year(), 1, 1), QDate(begin.year(), 12, 31)};
        break;
    default:
        break;
    }
    return DefaultPeriod(kind, today);
}

// The first broken rule decides the message. The checks on order and on first and last day hold
// for every kind, pkNone included.
TPeriodCheck CheckPeriodRules(quint8 kind, const QDateTime& begin, const QDateTime& end, const QDateTime& now)
{
    if (!(begin < end))
        return refused("所属时期错误：起始时期不能大于截至时期。");
    if (!(begin < now))
        return refused("所属时期错误：申报期不能在当前日期之后。");
    const QDate b = begin.date();
    const QDate e = end.date();
    if (b.day() != 1)
        return refused("所属时期错误：所属时期起应为当前月的第一天。");
    if (e.day() != e.daysInMonth())
        return refused("所属时期错误：所属时期止应为当前月的最后一天。");
    switch (kind) {
    case pkYear:
        if (b.year() != e.year())
            return refused("所属时期错误：起止时间不可跨年。");
        if (e.month() != 12)
            return refused("所属时期止错误：年报结束时间应为最后一个月。");
        if (b.month() != 1)
            return refused("所属时期起错误：年报起始时间应为第一个月");
        break;
    case pkMonth:
        if (b.year() != e.year() || b.month() != e.month())
            return refused("所属时期错误：月报时间不可跨月。");
        break;
    case pkQuarter:
        // Months 1, 4, 7 and 10 leave a remainder of 1.
        if (b.month() % 3 != 1)
            return refused("所属时期错误：起始时间必须为季度的第一天。");
        if (e.year() != b.year() || e.month() != b.month() + 2)
            return refused("所属时期错误：季报时间不可跨季度。");
        break;
    case pkNone:
        break;
    default:
        // An unknown kind is refused with an empty message, so a caller must look at the result
        // and not at the text.
        return {false, QString()};
    }
    return {};
}
