// Date functions over serial numbers (1900 date system).
#include "DateSerial.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"

#include <QDateTime>
#include <cmath>

namespace workbook::functions {

namespace {
// Calendar parts of a serial, filled by dateArg; the zeros mean that nothing has been read yet.
struct Ymd {
    int y = 0, m = 0, d = 0;
};

// Reads argument i as a date and gives both forms of it: the serial with its time of day floored
// away (45000.75 becomes 45000) and the calendar parts. A failed reading passes on its own error
// code, and a serial without a calendar date gives Num. The outputs are meaningful only when None
// is returned.
ErrorCode dateArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* serial, Ymd* parts)
{
    if (const ErrorCode e = numberArg(ctx, args, i, serial); e != ErrorCode::None)
        return e;
    *serial = std::floor(*serial);
    if (!DateSerial::toParts(*serial, &parts->y, &parts->m, &parts->d))
        return ErrorCode::Num;
    return ErrorCode::None;
}

// QDate counts by the Gregorian calendar, so February 1900 has 28 days here. The month must be 1
// to 12, since an invalid QDate reports 0 days.
int daysInMonth(int y, int m)
{
    return QDate(y, m, 1).daysInMonth();
}

// EDATE and EOMONTH: months after a date, on the same day (or the month's
// last when it has fewer) or on the month's last day.
CellValue monthsLater(const EvaluationContext& ctx, const std::vector<Operand>& args, bool endOfMonth)
{
    double serial = 0, months = 0;
    Ymd p;
    if (const ErrorCode e = dateArg(ctx, args, 0, &serial, &p); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = integerArg(ctx, args, 1, &months); e != ErrorCode::None)
        return CellValue::error(e);
    // Bounds the shift before it is converted to int. 120000 months are 10000 years, more than the
    // accepted years span, so no reachable date is lost.
    if (std::fabs(months) > 120000)
        return CellValue::error(ErrorCode::Num);
    // Counts months from year 0 with January as 0, so that division and remainder carry over the
    // years. 2024-01-31 plus 1 month gives 2024 * 12 + 0 + 1 = 24289, hence y = 2024 and m = 2. A
    // large negative shift can leave m out of range, but y is then below 1900 and the function
    // returns before m is used.
    const int index = p.y * 12 + (p.m - 1) + int(months);
    const int y = index / 12, m = index % 12 + 1;
    if (y < 1900 || y > 9999)
        return CellValue::error(ErrorCode::Num);
    const int last = daysInMonth(y, m);
    double out = 0;
    // EDATE on 31 January 2024 plus one month takes min(31, 29) = 29; a day part of 0 is raised to
    // 1 first.
    if (!DateSerial::fromParts(y, m, endOfMonth ? last : std::min(std::max(p.d, 1), last), &out))
        return CellValue::error(ErrorCode::Num);
    return CellValue::number(out);
}
} // namespace

CellValue today(const EvaluationContext&, const std::vector<Operand>&)
{
    return CellValue::number(DateSerial::fromDate(QDate::currentDate()));
}

CellValue now(const EvaluationContext&, const std::vector<Operand>&)
{
    // Date and time come from one reading of the clock, so the two can't fall on different sides
    // of midnight.
    const QDateTime t = QDateTime::currentDateTime();
    // The fraction is the share of a day's 86400000 milliseconds that has passed: noon adds 0.5.
    return CellValue::number(DateSerial::fromDate(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0);
}

CellValue datevalue(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    if (v.isError())
        return v;
    if (!v.isText())
        return CellValue::error(ErrorCode::Value);
    const QString t = v.textValue().trimmed();
    const qsizetype blank = t.indexOf(u' ');
    double serial = 0, whole = 0;
    // The part before the first blank must read as a date and the whole text must read as a value
    // too, so a date followed by stray words is refused. Only the date's serial is returned; a
    // time after the blank is checked and dropped.
    if (!dateTextToSerial(blank < 0 ? t : t.left(blank), &serial) || !textToValueNumber(t, &whole))
        return CellValue::error(ErrorCode::Value);
    return CellValue::number(serial);
}

CellValue edate(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return monthsLater(ctx, args, false);
}

CellValue eomonth(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return monthsLater(ctx, args, true);
}

CellValue datedif(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double from = 0, to = 0;
    Ymd a, b;
    QString unit;
    if (const ErrorCode e = dateArg(ctx, args, 0, &from, &a); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = dateArg(ctx, args, 1, &to, &b); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = textArg(ctx, args, 2, &unit); e != ErrorCode::None)
        return CellValue::error(e);
    if (from > to)
        return CellValue::error(ErrorCode::Num);
    unit = unit.toUpper();
    // Whole months completed: one less when the end's day comes before the start's. 31 January to
    // 1 March gives 2 - 1 = 1. Since from is not after to, the count isn't negative, and Y and YM
    // can split it by / 12 and % 12.
    const int months = (b.y - a.y) * 12 + (b.m - a.m) - (b.d < a.d ? 1 : 0);
    if (unit == u"D")
        return CellValue::number(to - from);
    if (unit == u"M")
        return CellValue::number(months);
    if (unit == u"Y")
        return CellValue::number(months / 12);
    if (unit == u"YM")
        return CellValue::number(months % 12);
    if (unit == u"MD") {
        if (b.d >= a.d)
            return CellValue::number(b.d - a.d);
        // Days from the start's day in the month before the end's.
        const int pm = b.m == 1 ? 12 : b.m - 1, py = b.m == 1 ? b.y - 1 : b.y;
        // From 20 January to 5 March 2023 the start becomes 20 February, which gives 13 days.
        double start = 0;
        DateSerial::fromParts(py, pm, a.d, &start);
        return CellValue::number(to - start);
    }
    if (unit == u"YD") {
        // Days from the start's month and day in the last year before the end.
        const bool sameYear = b.m > a.m || (b.m == a.m && b.d >= a.d);
        // From 2022-11-10 to 2024-03-05 the anniversary hasn't come yet in 2024, so the count
        // starts at 2023-11-10 and gives 116. A start on 29 February is moved to the 28th when the
        // chosen year has no 29th.
        const int y = sameYear ? b.y : b.y - 1;
        double start = 0;
        DateSerial::fromParts(y, a.m, std::min(a.d, daysInMonth(y, a.m)), &start);
        return CellValue::number(to - start);
    }
    return CellValue::error(ErrorCode::Num);
}

CellValue weekday(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double serial = 0, type = 1;
    if (const ErrorCode e = numberArg(ctx, args, 0, &serial); e != ErrorCode::None)
        return CellValue::error(e);
    if (!isMissing(args, 1))
        if (const ErrorCode e = integerArg(ctx, args, 1, &type); e != ErrorCode::None)
            return CellValue::error(e);
    // Must come before the remainder below, because fmod keeps the sign of its first operand and
    // would give a negative weekday.
    if (serial < 0)
        return CellValue::error(ErrorCode::Num);
    // Serial 1 (1900-01-01) is a Sunday in the 1900 date system; 0 Monday-based.
    const int sunday0 = int(std::fmod(std::floor(serial) + 6, 7));  // 0 = Sunday
    // Serial 1 gives sunday0 = 0 and monday0 = 6, so type 1 answers 1 and type 2 answers 7.
    const int monday0 = (sunday0 + 6) % 7;                          // 0 = Monday
    const int t = int(type);
    if (t == 1 || t == 17)
        return CellValue::number(sunday0 + 1);
    if (t == 2 || t == 11)
        return CellValue::number(monday0 + 1);
    if (t == 3)
        return CellValue::number(monday0);
    // Shifts the Monday-based day by the start of the week; the + 7 keeps the remainder from going
    // negative. A Sunday with type 12 gives (6 - 1 + 7) % 7 + 1 = 6, the sixth day of a week that
    // starts on Tuesday.
    if (t >= 12 && t <= 16)  // the week starts on Tuesday (12) .. Saturday (16)
        return CellValue::number((monday0 - (t - 11) + 7) % 7 + 1);
    return CellValue::error(ErrorCode::Num);
}

} // namespace workbook::functions
