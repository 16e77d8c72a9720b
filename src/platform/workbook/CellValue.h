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
    const QString& textValue() const { return text_; }
    bool booleanValue() const { return number_ != 0; }
    ErrorCode errorValue() const { return error_; }

    bool operator==(const CellValue& other) const;

private:
    Type type_ = Type::Empty;
    ErrorCode error_ = ErrorCode::None;
    double number_ = 0;
    QString text_;
};

} // namespace workbook
