#include "FunctionTable.h"

#include "FunctionsBuiltin.h"

#include <QHash>

namespace workbook {

namespace {
using namespace functions;
constexpr int kMany = 255;
// A function giving a range has no value form: the evaluator reads the range.
CellValue noValue(const EvaluationContext&, const std::vector<Operand>&)
{
    return CellValue::error(ErrorCode::Value);
}
constexpr FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, abs},           {"AND", 1, kMany, andFunction},   {"AVERAGE", 1, kMany, average},
    {"CONCATENATE", 1, kMany, concatenate},                         {"COUNT", 1, kMany, count},
    {"COUNTA", 1, kMany, counta}, {"DATE", 3, 3, date},             {"DAY", 1, 1, day},
    {"FIXED", 1, 3, fixed},       {"IF", 1, 3, ifFunction},         {"IFERROR", 2, 2, iferror},
    {"INT", 1, 1, intFunction},   {"ISBLANK", 1, 1, isblank},       {"ISERROR", 1, 1, iserror},
    {"ISNUMBER", 1, 1, isnumber}, {"LEFT", 1, 2, left},             {"LEN", 1, 1, len},
    {"MAX", 1, kMany, max},       {"MID", 3, 3, mid},               {"MIN", 1, kMany, min},
    {"MOD", 2, 2, mod},           {"MONTH", 1, 1, month},           {"NOT", 1, 1, notFunction},
    {"OR", 1, kMany, orFunction}, {"RIGHT", 1, 2, right},           {"ROUND", 2, 2, round},
    {"ROUNDDOWN", 2, 2, rounddown},                                 {"ROUNDUP", 2, 2, roundup},
    {"SUBSTITUTE", 3, 4, substitute},                               {"SUM", 1, kMany, sum},
    {"SUMIF", 2, 3, sumif},       {"TEXT", 2, 2, text},             {"TRIM", 1, 1, trim},
    {"VALUE", 1, 1, value},       {"VLOOKUP", 3, 4, vlookup},       {"YEAR", 1, 1, year},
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
    {"TRUNC", 1, 2, trunc},
    {"SQRT", 1, 1, sqrt},
    {"POWER", 2, 2, power},
    {"SIGN", 1, 1, sign},
    {"CEILING", 1, 3, ceiling},
    {"FLOOR", 1, 3, floor},
    // text
    {"LENB", 1, 1, lenb},
    {"LEFTB", 1, 2, leftb},
    {"MIDB", 3, 3, midb},
    {"UPPER", 1, 1, upper},
    {"LOWER", 1, 1, lower},
    {"PROPER", 1, 1, proper},
    {"REPLACE", 4, 4, replace},
    {"FIND", 2, 3, find},
    {"SEARCH", 2, 3, search},
    {"EXACT", 2, 2, exact},
    {"REPT", 2, 2, rept},
    {"T", 1, 1, t},
    {"N", 1, 1, n},
    {"CHAR", 1, 1, charFunction},
    {"CODE", 1, 1, code},
    {"CLEAN", 1, 1, clean},
    // logic and information
    {"IFNA", 2, 2, ifna},
    {"TRUE", 0, 0, trueFunction},
    {"FALSE", 0, 0, falseFunction},
    {"CHOOSE", 2, kMany, noValue, choose},
    {"ISTEXT", 1, 1, istext},
    {"ISNONTEXT", 1, 1, isnontext},
    {"ISLOGICAL", 1, 1, islogical},
    {"ISERR", 1, 1, iserr},
    {"ISNA", 1, 1, isna},
    {"NA", 0, 0, na},
    {"ERROR.TYPE", 1, 1, errorType},
    // dates
    {"TODAY", 0, 0, today, nullptr, kVolatile},
    {"NOW", 0, 0, now, nullptr, kVolatile},
    {"DATEVALUE", 1, 1, datevalue},
    {"EDATE", 2, 2, edate},
    {"EOMONTH", 2, 2, eomonth},
    {"DATEDIF", 3, 3, datedif},
    {"WEEKDAY", 1, 2, weekday},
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

QHash<QString, const FunctionInfo*> buildIndex()
{
    QHash<QString, const FunctionInfo*> index;
    for (const FunctionInfo& f : kFunctions)
        index.insert(QString::fromLatin1(f.name), &f);
    return index;
}
} // namespace

const FunctionInfo* findFunction(QStringView name)
{
    static const QHash<QString, const FunctionInfo*> index = buildIndex();
    // Files written by some programs prefix newer functions with "_xlfn.".
    if (name.startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive))
        name = name.sliced(6);
    return index.value(name.toString().toUpper(), nullptr);
}

void forEachValue(const EvaluationContext& ctx, const Operand& operand, const std::function<void(const CellValue&)>& fn)
{
    if (operand.isArray()) {
        for (const CellValue& v : operand.array->values)
            if (!v.isEmpty())
                fn(v);
    } else if (operand.isRange) {
        ctx.forEachCell(operand.sheet, operand.rect, [&](int, int, const CellValue& v) { fn(v); });
    } else {
        fn(operand.value);
    }
}

} // namespace workbook
