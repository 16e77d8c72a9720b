#pragma once

#include "CellValue.h"

#include <QString>

namespace workbook {

class Workbook;

// Number format codes ("0.00", "#,##0", "0%", "yyyy-mm-dd", ...) and the
// built-in format indexes of spreadsheet files.
class NumberFormat {
public:
    enum class Kind { General, Number, Percent, Date, Time, DateTime, Text };

    // The code of a built-in index; empty when the index is not built in.
    static QString builtinCode(int index);
    static Kind kind(const QString& code);
    // The kind of the book's code of a format index; a built-in code's kind
    // is read once, as cells are asked it for every stored text.
    static Kind kind(const Workbook& book, int index);
    // The value as the code shows it. Text, booleans and errors show as they are.
    static QString format(const CellValue& value, const QString& code);
    static QString formatNumber(double value, const QString& code);
};

} // namespace workbook
