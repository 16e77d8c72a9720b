/*
 * Maps the name written in a formula to the entry that tells how that function is called. A
 * constant table pairs each name with its argument limits, its implementation and its flags, and a
 * hash built from it on the first lookup points back into it. Every lookup first brings the name
 * to the table's form, upper case and without a file prefix, so a new entry must be spelled that
 * way to be found. The entries have static storage, so a pointer handed out stays valid while the
 * program runs.
 */
#include "FunctionTable.h"

#include "FunctionsBuiltin.h"

#include <QHash>

namespace workbook {

namespace {
using namespace functions;
// The upper limit given to functions with an open argument list, such as SUM, COUNTIFS and CHOOSE.
constexpr int kMany = 255;
// A function giving a range has no value form: the evaluator reads the range.
CellValue noValue(const EvaluationContext&, const std::vector<Operand>&)
{
    // Keeps impl non-null for CHOOSE, INDEX, OFFSET and INDIRECT. Their operandImpl is set and is
    // used instead, so this error appears only if impl is called directly.
    return CellValue::error(ErrorCode::Value);
}
// Columns follow FunctionInfo: name, fewest and most arguments, impl, operandImpl, flags. Trailing
// columns left out mean no operandImpl and no flags, so a flag needs an explicit nullptr before
// it. Functions that read whole ranges themselves, such as SUM or MATCH, go without kLifts.
constexpr FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, abs, nullptr, kLifts},
    {"AND", 1, kMany, andFunction},
    {"AVERAGE", 1, kMany, average},
    {"CONCATENATE", 1, kMany, concatenate},
    {"COUNT", 1, kMany, count},
    {"COUNTA", 1, kMany, counta},
    {"DATE", 3, 3, date, nullptr, kLifts},
    {"DAY", 1, 1, day, nullptr, kLifts},
    {"FIXED", 1, 3, fixed, nullptr, kLifts},
    {"IF", 1, 3, ifFunction, ifReference, kLifts},  // the chosen argument may be a range: SUM(IF(x,A1:A3,B1:B3))
    {"IFERROR", 2, 2, iferror, nullptr, kLifts},
    {"INT", 1, 1, intFunction, nullptr, kLifts},
    {"ISBLANK", 1, 1, isblank, nullptr, kLifts},
    {"ISERROR", 1, 1, iserror, nullptr, kLifts},
    {"ISNUMBER", 1, 1, isnumber, nullptr, kLifts},
    {"LEFT", 1, 2, left, nullptr, kLifts},
    {"LEN", 1, 1, len, nullptr, kLifts},
    {"MAX", 1, kMany, max},
    {"MID", 3, 3, mid, nullptr, kLifts},
    {"MIN", 1, kMany, min},
    {"MOD", 2, 2, mod, nullptr, kLifts},
    {"MONTH", 1, 1, month, nullptr, kLifts},
    {"NOT", 1, 1, notFunction, nullptr, kLifts},
    {"OR", 1, kMany, orFunction},
    {"RIGHT", 1, 2, right, nullptr, kLifts},
    {"ROUND", 2, 2, round, nullptr, kLifts},
    {"ROUNDDOWN", 2, 2, rounddown, nullptr, kLifts},
    {"ROUNDUP", 2, 2, roundup, nullptr, kLifts},
    {"SUBSTITUTE", 3, 4, substitute, nullptr, kLifts},
    {"SUM", 1, kMany, sum},
    {"SUMIF", 2, 3, sumif},
    {"TEXT", 2, 2, text, nullptr, kLifts},
    {"TRIM", 1, 1, trim, nullptr, kLifts},
    {"VALUE", 1, 1, value, nullptr, kLifts},
    {"VLOOKUP", 3, 4, vlookup},
    {"YEAR", 1, 1, year, nullptr, kLifts},
    // aggregates
    {"PRODUCT", 1, kMany, product},
    {"SUMPRODUCT", 1, kMany, sumproduct, nullptr, kArrayArgs},
    {"SUMIFS", 3, kMany, sumifs},
    {"COUNTBLANK", 1, 1, countblank},
    {"COUNTIF", 2, 2, countif},
    {"COUNTIFS", 2, kMany, countifs},
    {"AVERAGEIF", 2, 3, averageif},
    {"LARGE", 2, 2, large},
    {"SMALL", 2, 2, small},
    // arithmetic
    {"TRUNC", 1, 2, trunc, nullptr, kLifts},
    {"SQRT", 1, 1, sqrt, nullptr, kLifts},
    {"POWER", 2, 2, power, nullptr, kLifts},
    {"SIGN", 1, 1, sign, nullptr, kLifts},
    {"CEILING", 1, 3, ceiling, nullptr, kLifts},
    {"FLOOR", 1, 3, floor, nullptr, kLifts},
    // text
    {"LENB", 1, 1, lenb, nullptr, kLifts},
    {"LEFTB", 1, 2, leftb, nullptr, kLifts},
    {"MIDB", 3, 3, midb, nullptr, kLifts},
    {"UPPER", 1, 1, upper, nullptr, kLifts},
    {"LOWER", 1, 1, lower, nullptr, kLifts},
    {"PROPER", 1, 1, proper, nullptr, kLifts},
    {"REPLACE", 4, 4, replace, nullptr, kLifts},
    {"FIND", 2, 3, find, nullptr, kLifts},
    {"SEARCH", 2, 3, search, nullptr, kLifts},
    {"EXACT", 2, 2, exact, nullptr, kLifts},
    {"REPT", 2, 2, rept, nullptr, kLifts},
    {"T", 1, 1, t, nullptr, kLifts},
    {"N", 1, 1, n, nullptr, kLifts},
    {"CHAR", 1, 1, charFunction, nullptr, kLifts},
    {"CODE", 1, 1, code, nullptr, kLifts},
    {"CLEAN", 1, 1, clean, nullptr, kLifts},
    // logic and information
    {"IFNA", 2, 2, ifna, nullptr, kLifts},
    {"TRUE", 0, 0, trueFunction},
    {"FALSE", 0, 0, falseFunction},
    {"CHOOSE", 2, kMany, noValue, choose},
    {"ISTEXT", 1, 1, istext, nullptr, kLifts},
    {"ISNONTEXT", 1, 1, isnontext, nullptr, kLifts},
    {"ISLOGICAL", 1, 1, islogical, nullptr, kLifts},
    {"ISERR", 1, 1, iserr, nullptr, kLifts},
    {"ISNA", 1, 1, isna, nullptr, kLifts},
    {"NA", 0, 0, na},
    {"ERROR.TYPE", 1, 1, errorType, nullptr, kLifts},
    // dates
    {"TODAY", 0, 0, today, nullptr, kVolatile},
    {"NOW", 0, 0, now, nullptr, kVolatile},
    {"DATEVALUE", 1, 1, datevalue, nullptr, kLifts},
    {"EDATE", 2, 2, edate, nullptr, kLifts},
    {"EOMONTH", 2, 2, eomonth, nullptr, kLifts},
    {"DATEDIF", 3, 3, datedif, nullptr, kLifts},
    {"WEEKDAY", 1, 2, weekday, nullptr, kLifts},
    // lookup and reference
    {"HLOOKUP", 3, 4, hlookup},
    {"LOOKUP", 2, 3, lookup},
    {"MATCH", 2, 3, match},
    {"INDEX", 2, 4, noValue, index},
    {"ROW", 0, 1, row, nullptr, kPlaceArg},
    {"ROWS", 1, 1, rows, nullptr, kPlaceArg},
    {"COLUMN", 0, 1, column, nullptr, kPlaceArg},
    {"COLUMNS", 1, 1, columns, nullptr, kPlaceArg},
    {"OFFSET", 3, 5, noValue, offset, kVolatile | kPlaceArg},
    {"INDIRECT", 1, 2, noValue, indirect, kVolatile},
};

// Stores addresses of the table's own entries, not copies. The order of the table doesn't matter,
// but a name entered twice would keep only its later entry, as insert replaces the value of an
// existing key.
QHash<QString, const FunctionInfo*> buildIndex()
{
    QHash<QString, const FunctionInfo*> index;
    for (const FunctionInfo& f : kFunctions)
        index.insert(QString::fromLatin1(f.name), &f);
    return index;
}
} // namespace

namespace {
// Digits, dots, underscores and letters beyond ASCII all fail, which is what keeps a prefix in
// place before them.
bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
} // namespace

QString functionName(QStringView written)
{
    // Only a prefix before a real name goes: "_xlfn..5" stripped would write
    // back as the number ".5" followed by brackets.
    for (const char* prefix : {"_xlfn.", "_xlws."}) {
        const qsizetype length = qsizetype(qstrlen(prefix));
        // The size test must precede the index: "_xlfn." alone has 6 characters, so position 6
        // would lie past its end. "_xlfn.ifna" has 'i' there and becomes "IFNA", while "_xlfn..5"
        // has a dot there and keeps its prefix.
        if (written.startsWith(QLatin1String(prefix), Qt::CaseInsensitive) && written.size() > length &&
            isAsciiLetter(written[length]))
            return written.sliced(length).toString().toUpper();
    }
    return written.toString().toUpper();
}

const FunctionInfo* findFunction(QStringView name)
{
    // Built once, on the first call; the language makes this initialization happen once even when
    // threads arrive together.
    static const QHash<QString, const FunctionInfo*> index = buildIndex();
    // Going through functionName lets "sum" and "_xlfn.SUM" both find SUM.
    return index.value(functionName(name), nullptr);
}

} // namespace workbook
