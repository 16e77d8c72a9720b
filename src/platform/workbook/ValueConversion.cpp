/*
 * Converts cell values to numbers, text and booleans, and orders two values for comparison. The
 * cell converters switch on the value's type, write through out on success, and hand a cell's own
 * error back unchanged. Text bound for a number goes from toNumber to textToValueNumber, which
 * tries a plain number first, then brackets, percent and grouping, then a time, then a date with
 * an optional time. No state is kept between calls.
 */
#include "ValueConversion.h"

#include "DateSerial.h"
#include "Figure.h"
#include "NumberText.h"

#include <QDate>

#include <cmath>
#include <optional>

namespace workbook {

ErrorCode toNumber(const CellValue& v, double* out)
{
    switch (v.type()) {
    case CellValue::Type::Empty: *out = 0; return ErrorCode::None;
    case CellValue::Type::Number:
    case CellValue::Type::Boolean: *out = v.numberValue(); return ErrorCode::None;
    case CellValue::Type::Text:
        return textToValueNumber(v.textValue(), out) ? ErrorCode::None : ErrorCode::Value;
    case CellValue::Type::Error: return v.errorValue();
    }
    return ErrorCode::Value;
}

namespace {
// "13:30" or "13:30:15" as the fraction of a day.
bool timeTextToFraction(QStringView t, double* out)
{
    const auto parts = t.split(u':');
    // Two parts are hours and minutes; a missing seconds field keeps the 0 it starts with below.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    double fields[3] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView p = parts[i];
        // Hours and minutes get at most two characters, seconds six, which leaves room for a
        // fraction such as "15.125".
        if (p.isEmpty() || p.size() > (i == 2 ? 6 : 2))
            return false;
        if (!textToNumber(p, &fields[i]) || fields[i] < 0 || (i < 2 && p.contains(u'.')))
            return false;
    }
    // Hours stop at 23, so the result stays below 1: "13:30" is (13 * 3600 + 30 * 60) / 86400 =
    // 0.5625.
    if (fields[0] > 23 || fields[1] > 59 || fields[2] >= 60)
        return false;
    *out = (fields[0] * 3600 + fields[1] * 60 + fields[2]) / 86400;
    return true;
}

// "1,234,567.5": groups of three digits after the first, as every figure
// is read.
bool groupedTextToNumber(QStringView t, double* out)
{
    // Text without a comma has already failed as a plain number in textToValueNumber, so it is not
    // parsed again.
    if (!t.contains(u','))
        return false;
    const std::optional<Figure> figure = Figure::Parse(t, Figure::Syntax{true, false});
    if (!figure)
        return false;
    *out = figure->ToDouble();
    // A figure too large for a double is refused rather than returned as infinity.
    return std::isfinite(*out);
}
} // namespace

bool textToValueNumber(const QString& text, double* out)
{
    QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return false;
    if (textToNumber(t, out))
        return true;
    double sign = 1, scale = 1;
    // Brackets come off before the percent sign, so "(5%)" becomes -1 * 5 * 0.01 = -0.05. A second
    // sign inside them, as in "(-5)", is refused.
    if (t.size() > 2 && t.front() == u'(' && t.back() == u')') {
        t = t.sliced(1, t.size() - 2).trimmed();
        sign = -1;
        if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+'))
            return false;
    }
    if (t.size() > 1 && t.back() == u'%') {
        t = t.chopped(1).trimmed();
        scale = 0.01;
    }
    double x = 0;
    if (textToNumber(t, &x) || groupedTextToNumber(t, &x)) {
        *out = sign * x * scale;
        return true;
    }
    // Brackets and percent go with numbers only. Without this stop "(13:30)" would be read as a
    // time, its brackets silently lost.
    if (sign < 0 || scale != 1)
        return false;
    if (timeTextToFraction(t, out))
        return true;
    // The first blank parts the date from the time: "2024-05-06 13:30" is the date's serial plus
    // 0.5625. Without a blank the whole text must be a date.
    const qsizetype blank = t.indexOf(u' ');
    const QString date = (blank < 0 ? t : t.left(blank)).toString();
    double day = 0, time = 0;
    if (!dateTextToSerial(date, &day))
        return false;
    if (blank >= 0 && !timeTextToFraction(t.sliced(blank + 1).trimmed(), &time))
        return false;
    *out = day + time;
    return true;
}

bool dateTextToSerial(const QString& text, double* out)
{
    const QString t = text.trimmed();
    // The shortest form, "2024-5-6", has eight characters and the longest, "2024-05-06", ten.
    if (t.size() < 8 || t.size() > 10 || !t[0].isDigit())
        return false;
    for (const char* pattern : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(pattern));
        // A day that does not exist, such as 2024-02-30, is invalid here; years before 1900 are
        // refused as well.
        if (d.isValid() && d.year() >= 1900) {
            *out = DateSerial::fromDate(d);
            return true;
        }
    }
    return false;
}

ErrorCode toText(const CellValue& v, QString* out)
{
    switch (v.type()) {
    case CellValue::Type::Empty: out->clear(); return ErrorCode::None;
    case CellValue::Type::Number: *out = numberToText(v.numberValue()); return ErrorCode::None;
    case CellValue::Type::Boolean: *out = v.booleanValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); return ErrorCode::None;
    case CellValue::Type::Text: *out = v.textValue(); return ErrorCode::None;
    case CellValue::Type::Error: return v.errorValue();
    }
    return ErrorCode::Value;
}

ErrorCode toBoolean(const CellValue& v, bool* out)
{
    switch (v.type()) {
    case CellValue::Type::Empty: *out = false; return ErrorCode::None;
    case CellValue::Type::Number:
    case CellValue::Type::Boolean: *out = v.numberValue() != 0; return ErrorCode::None;
    case CellValue::Type::Text:
        // The whole text is compared, untrimmed, so " TRUE" and "1" both end in ErrorCode::Value.
        if (v.textValue().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
            *out = true;
            return ErrorCode::None;
        }
        if (v.textValue().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            *out = false;
            return ErrorCode::None;
        }
        return ErrorCode::Value;
    case CellValue::Type::Error: return v.errorValue();
    }
    return ErrorCode::Value;
}

namespace {
int rank(const CellValue& v)
{
    switch (v.type()) {
    case CellValue::Type::Text: return 1;
    case CellValue::Type::Boolean: return 2;
    default: return 0;
    }
}
} // namespace

int compareValues(const CellValue& a0, const CellValue& b0)
{
    // An empty cell compares as the other side's kind of nothing.
    auto blank = [](const CellValue& other) {
        if (other.isText())
            return CellValue::text(QString());
        if (other.isBoolean())
            return CellValue::boolean(false);
        return CellValue::number(0);
    };
    // Two numbers are settled before any substitute value is built. Through approxEqual, 0.1 + 0.2
    // and 0.3 compare as equal although their doubles differ.
    if (a0.isNumber() && b0.isNumber()) {
        const double x = a0.numberValue(), y = b0.numberValue();
        return approxEqual(x, y) ? 0 : (x < y ? -1 : 1);
    }
    // These locals keep the substitutes alive while a and b refer to them. Two empty cells both
    // become 0 and are equal; an empty cell against "a" compares "" with "a" and gives -1.
    CellValue blankA, blankB;
    const CellValue& a = a0.isEmpty() ? (blankA = blank(b0)) : a0;
    const CellValue& b = b0.isEmpty() ? (blankB = blank(a0)) : b0;
    // Different kinds are decided by rank alone: the text "1" is greater than the number 5.
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.isText()) {
        const int c = a.textValue().compare(b.textValue(), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Booleans arrive here too, as 1 and 0, so FALSE sorts before TRUE.
    const double x = a.numberValue(), y = b.numberValue();
    if (approxEqual(x, y))
        return 0;
    return x < y ? -1 : 1;
}

} // namespace workbook
