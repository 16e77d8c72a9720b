/*
 * Builds and compares cell values and maps error codes to their texts. The factories set the type
 * and only the fields it uses; number() is the gate for every numeric value, and exactNumber() and
 * lostNumber() add their marks to its result. text_ serves both texts and exact digits, so the
 * accessors check the type before handing it out.
 */
#include "CellValue.h"

#include <cmath>

namespace workbook {

namespace {
struct ErrorName {
    ErrorCode code;
    const char* text;
};
constexpr ErrorName kErrorNames[] = {
    {ErrorCode::Div0, "#DIV/0!"}, {ErrorCode::Value, "#VALUE!"}, {ErrorCode::Ref, "#REF!"},
    {ErrorCode::Name, "#NAME?"},  {ErrorCode::NA, "#N/A"},       {ErrorCode::Num, "#NUM!"},
};
} // namespace

QString errorText(ErrorCode code)
{
    for (const auto& e : kErrorNames)
        if (e.code == code)
            return QString::fromLatin1(e.text);
    return {};
}

ErrorCode errorFromText(QStringView text)
{
    for (const auto& e : kErrorNames)
        if (text.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0)
            return e.code;
    return ErrorCode::None;
}

CellValue CellValue::number(double v)
{
    if (!std::isfinite(v))
        return error(ErrorCode::Num);
    CellValue c;
    c.type_ = Type::Number;
    c.number_ = v == 0 ? 0.0 : v;  // no negative zero in a cell
    return c;
}

CellValue CellValue::exactNumber(double nearest, const QString& digits)
{
    CellValue c = number(nearest);
    // number() may have returned #NUM!, and an error must carry no digits.
    if (c.isNumber())
        c.text_ = digits;
    return c;
}

CellValue CellValue::lostNumber(double v)
{
    CellValue c = number(v);
    // Only a real number can be marked; an error from number() stays unmarked.
    c.lost_ = c.isNumber();
    return c;
}

namespace {
const QString& emptyText()
{
    // Callers get a reference, so the empty string has to outlive the call.
    static const QString empty;
    return empty;
}
} // namespace

const QString& CellValue::textValue() const
{
    return type_ == Type::Text ? text_ : emptyText();
}

const QString& CellValue::exactDigits() const
{
    return type_ == Type::Number ? text_ : emptyText();
}

CellValue CellValue::text(const QString& t)
{
    CellValue c;
    c.type_ = Type::Text;
    c.text_ = t;
    return c;
}

CellValue CellValue::boolean(bool b)
{
    CellValue c;
    c.type_ = Type::Boolean;
    // Shares the number field, which booleanValue() tests against 0.
    c.number_ = b ? 1 : 0;
    return c;
}

CellValue CellValue::error(ErrorCode e)
{
    CellValue c;
    c.type_ = Type::Error;
    c.error_ = e;
    return c;
}

bool CellValue::operator==(const CellValue& other) const
{
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case Type::Empty: return true;
    // Equal doubles are not enough: numbers that differ in exact digits or in the lost mark are
    // different values.
    case Type::Number: return number_ == other.number_ && lost_ == other.lost_ && text_ == other.text_;
    case Type::Boolean: return number_ == other.number_;
    case Type::Text: return text_ == other.text_;
    case Type::Error: return error_ == other.error_;
    }
    return false;
}

} // namespace workbook
