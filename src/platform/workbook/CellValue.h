#pragma once

#include <QString>
#include <cstdint>

namespace workbook {

enum class ErrorCode : std::uint8_t { None, Div0, Value, Ref, Name, NA, Num };

// "#DIV/0!" and the other error texts as spreadsheets show them.
QString errorText(ErrorCode code);
// The code of an error text, None when the text names no error.
ErrorCode errorFromText(QStringView text);

// The value a cell holds or a formula yields.
class CellValue {
public:
    enum class Type : std::uint8_t { Empty, Number, Text, Boolean, Error };

    CellValue() = default;
    // A number that is not finite becomes #NUM!, as no cell can hold one.
    static CellValue number(double v);
    // A number computed exactly from decimal figures whose digits are more
    // than a double gives back (kMaxFigureDigits): the nearest double, and
    // the figure's digits as "<digits>e<exponent>" (2499999999999885e-3),
    // so that what is computed from it, and its rounding, stay exact.
    static CellValue exactNumber(double nearest, const QString& digits);
    // A number computed from decimal figures whose exact value had more
    // digits than the engine holds: its digits past the double's are lost,
    // and the figure can be told to no cent.
    static CellValue lostNumber(double v);
    static CellValue text(const QString& t);
    static CellValue boolean(bool b);
    static CellValue error(ErrorCode e);

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isText() const { return type_ == Type::Text; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isError() const { return type_ == Type::Error; }

    double numberValue() const { return number_; }
    const QString& textValue() const;
    // The exact digits of a number made by exactNumber; empty for any other.
    const QString& exactDigits() const;
    bool hasExactDigits() const { return type_ == Type::Number && !text_.isEmpty(); }
    bool lostDigits() const { return lost_; }
    bool booleanValue() const { return number_ != 0; }
    ErrorCode errorValue() const { return error_; }

    bool operator==(const CellValue& other) const;

private:
    Type type_ = Type::Empty;
    ErrorCode error_ = ErrorCode::None;
    bool lost_ = false;
    double number_ = 0;
    // The text, or a number's exact digits.
    QString text_;
};

} // namespace workbook
