#include "ValueConversion.h"

#include "DateSerial.h"
#include "NumberText.h"

#include <QDate>

#include <cmath>

namespace workbook {

ErrorCode toNumber(const CellValue& v, double* out)
{
    switch (v.type()) {
    case CellValue::Type::Empty: *out = 0; return ErrorCode::None;
    case CellValue::Type::Number:
    case CellValue::Type::Boolean: *out = v.numberValue(); return ErrorCode::None;
    case CellValue::Type::Text:
        return textToNumber(v.textValue(), out) || dateTextToSerial(v.textValue(), out) ? ErrorCode::None
                                                                                         : ErrorCode::Value;
    case CellValue::Type::Error: return v.errorValue();
    }
    return ErrorCode::Value;
}

bool dateTextToSerial(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.size() < 8 || t.size() > 10 || !t[0].isDigit())
        return false;
    for (const char* pattern : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(pattern));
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

bool approxEqual(double a, double b)
{
    if (a == b)
        return true;
    // As spreadsheets do: equal when they differ only in the last few bits.
    return std::fabs(a - b) < std::fabs(a) * 3.552713678800501e-15;  // 2^-48
}

double approxAdd(double a, double b)
{
    if ((a < 0) != (b < 0) && approxEqual(a, -b))
        return 0;
    return a + b;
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
    const CellValue a = a0.isEmpty() ? blank(b0) : a0;
    const CellValue b = b0.isEmpty() ? blank(a0) : b0;
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.isText()) {
        const int c = a.textValue().compare(b.textValue(), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = a.numberValue(), y = b.numberValue();
    if (approxEqual(x, y))
        return 0;
    return x < y ? -1 : 1;
}

} // namespace workbook
