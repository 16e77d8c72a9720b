#pragma once

#include "FunctionTable.h"
#include "Sheet.h"
#include "ValueConversion.h"

#include <QRegularExpression>

namespace workbook {

// Shared argument handling of the built-in functions.

// Calls fn(col, row, value) for every non-empty cell of rect, row by row,
// left to right. Ranges are what aggregates over whole forms read most, so
// a sheet's rows are walked in place where the context allows it, with fn
// inlined rather than called through forEachCell cell by cell.
template <typename Fn>
void forEachRangeValue(const EvaluationContext& ctx, int sheet, const CellRect& rect, Fn&& fn)
{
    if (const Sheet* store = ctx.cellStore(sheet)) {
        store->forEachCell(rect, [&fn](int col, int row, const Cell& cell) {
            if (!cell.value.isEmpty())
                fn(col, row, cell.value);
        });
        return;
    }
    ctx.forEachCell(sheet, rect, fn);
}

// Calls fn for each value of a range's non-empty cells or each element of an
// array, row by row; for any other operand once with its value.
template <typename Fn>
void forEachValue(const EvaluationContext& ctx, const Operand& operand, Fn&& fn)
{
    if (operand.isArray()) {
        for (const CellValue& v : operand.array->values)
            if (!v.isEmpty())
                fn(v);
    } else if (operand.isRange) {
        forEachRangeValue(ctx, operand.sheet, operand.rect, [&fn](int, int, const CellValue& v) { fn(v); });
    } else {
        fn(operand.value);
    }
}

// The numbers SUM, AVERAGE, MIN and MAX take: numbers of ranges (text and
// booleans there are skipped), and direct arguments converted (a direct text
// that is no number is #VALUE!). The first error met is returned.
ErrorCode collectNumbers(const EvaluationContext& ctx, const std::vector<Operand>& args, std::vector<double>* out);
// The same numbers handed to fn(const CellValue&) one by one as number
// values, without gathering them: a number as it is held (with its exact
// digits), a direct text or boolean as the number it reads as.
template <typename Fn>
ErrorCode forEachNumberValue(const EvaluationContext& ctx, const std::vector<Operand>& args, Fn&& fn)
{
    ErrorCode error = ErrorCode::None;
    const auto take = [&](const CellValue& v) {
        if (error != ErrorCode::None)
            return;
        if (v.isError())
            error = v.errorValue();
        else if (v.isNumber())
            fn(v);
    };
    for (const Operand& a : args) {
        if (a.isArray() || a.isRange) {
            forEachValue(ctx, a, take);
        } else {
            double x = 0;
            if (const ErrorCode e = toNumber(a.value, &x); e != ErrorCode::None)
                return e;
            fn(a.value.isNumber() ? a.value : CellValue::number(x));
        }
        if (error != ErrorCode::None)
            return error;
    }
    return ErrorCode::None;
}
// The same numbers handed to fn(double).
template <typename Fn>
ErrorCode forEachNumber(const EvaluationContext& ctx, const std::vector<Operand>& args, Fn&& fn)
{
    return forEachNumberValue(ctx, args, [&fn](const CellValue& v) { fn(v.numberValue()); });
}

// Reads argument i as a number / text / whole number; missing optional arguments take fallback.
ErrorCode numberArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* out,
                    double fallback = 0);
ErrorCode textArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, QString* out);
bool isMissing(const std::vector<Operand>& args, std::size_t i);

// A range, an array or a single value read as a rectangle of values.
class ValueGrid {
public:
    ValueGrid(const EvaluationContext& ctx, const Operand& operand) : ctx_(ctx), operand_(operand) {}
    int rows() const;
    int cols() const;
    CellValue at(int row, int col) const;
    // The non-empty values with their row and column, row by row.
    void forEach(const std::function<void(int row, int col, const CellValue&)>& fn) const;

private:
    const EvaluationContext& ctx_;
    const Operand& operand_;
};

// Reads argument i as a whole number (truncated toward zero).
ErrorCode integerArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* out,
                     double fallback = 0);
// Reads argument i as true or false; missing or omitted takes fallback.
ErrorCode booleanArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, bool* out,
                     bool fallback);
CellValue errorOr(ErrorCode e, double v);

// Rounds half away from zero at a number of decimals (negative: tens, hundreds).
double roundDecimals(double v, int decimals);

// A SUMIF criterion: "<5", ">=3", "<>x", "=x", "x" with * ? ~ wildcards, or a value.
class Criterion {
public:
    explicit Criterion(const CellValue& criterion);
    bool matches(const CellValue& v) const;
    bool matchesEmpty() const { return matches(CellValue()); }

private:
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
    Op op_ = Op::Eq;
    bool explicitEq_ = false;  // "=" alone finds empty cells only, "" empty texts too
    CellValue operand_;
    QString text_;  // the criterion's text after its operator; empty for a value
    QRegularExpression pattern_;
    bool wildcard_ = false;
};

// Equality of text under * ? ~ wildcards, case-insensitive; with whole
// false the pattern may match anywhere in a text (SEARCH).
QRegularExpression wildcardPattern(const QString& text, bool whole = true);
bool hasWildcards(const QString& text);

} // namespace workbook
