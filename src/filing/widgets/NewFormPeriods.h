#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The business periods a new form may cover and the rules they must keep.
// Kinds: 0 a single day, 1 a month, 2 a quarter, 3 a year.
enum TPeriodKind : quint8 {
    pkNone = 0,
    pkMonth = 1,
    pkQuarter = 2,
    pkYear = 3,
};

struct TBizPeriod {
    QDate Begin;
    QDate End;
    bool operator==(const TBizPeriod&) const = default;
};

// The kind a "BizDateType" entry names; anything but "1", "2", "3" is 0.
quint8 PeriodKindOf(const QString& entry);

// The suggested period of a kind relative to `today`: the previous month,
// quarter or year, or today alone. Kinds above 3 give an invalid period.
TBizPeriod DefaultPeriod(quint8 kind, const QDate& today);

// The period of a kind that contains `begin`, as long as it does not start
// later than the current one allows; otherwise the default period. An
// invalid `begin` (no date) gives the default too.
TBizPeriod AdjustedPeriod(quint8 kind, const QDate& begin, const QDate& today);

// Whether a period keeps the rules of its kind, and when not, the message of
// the first rule it breaks. A kind outside 0..3 is refused without a message.
struct TPeriodCheck {
    bool Valid = true;
    QString Message;
};
TPeriodCheck CheckPeriodRules(quint8 kind, const QDateTime& begin, const QDateTime& end, const QDateTime& now);
