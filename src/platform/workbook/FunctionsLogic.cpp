// Logical, information, date and lookup functions.
#include "DateSerial.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"

#include <cmath>

namespace workbook::functions {

// Resolves only the chosen branch to a scalar, so an error in the other one doesn't show. An error
// from the condition becomes the result, and an absent branch gives the condition's own truth
// value.
CellValue ifFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    bool condition = false;
    if (const ErrorCode e = toBoolean(ctx.scalar(args[0]), &condition); e != ErrorCode::None)
        return CellValue::error(e);
    if (condition)
        return args.size() > 1 ? ctx.scalar(args[1]) : CellValue::boolean(true);
    return args.size() > 2 ? ctx.scalar(args[2]) : CellValue::boolean(false);
}

// Makes the same choice as ifFunction but returns the operand untouched, so a caller that needs a
// range can get one.
Operand ifReference(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    bool condition = false;
    if (const ErrorCode e = toBoolean(ctx.scalar(args[0]), &condition); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    const std::size_t branch = condition ? 1 : 2;
    if (branch < args.size())
        return args[branch];
    // The absent branch yields TRUE for a true condition and FALSE for a false one, which is just
    // the condition.
    return Operand::of(CellValue::boolean(condition));
}

// Unlike ifna, catches every kind of error, #N/A included.
CellValue iferror(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    return v.isError() ? ctx.scalar(args[1]) : v;
}

namespace {
// Folds the arguments of AND or OR without stopping early, so an error after a deciding value
// still wins: OR(TRUE, #N/A) is an error. Cells of ranges and arrays are treated more loosely than
// direct arguments, which must convert to a boolean or end the call.
CellValue logical(const EvaluationContext& ctx, const std::vector<Operand>& args, bool isAnd)
{
    bool any = false;
    // Starts from the value that changes nothing: true for AND, false for OR.
    bool result = isAnd;
    ErrorCode error = ErrorCode::None;
    auto take = [&](bool b) {
        any = true;
        result = isAnd ? (result && b) : (result || b);
    };
    for (const Operand& a : args) {
        if (a.isRange || a.isArray()) {
            // Text and empty cells are passed over. The first error is only remembered here and
            // reported after the loop, so a later direct argument that fails to convert is
            // reported instead of it.
            forEachValue(ctx, a, [&](const CellValue& v) {
                if (v.isError() && error == ErrorCode::None)
                    error = v.errorValue();
                else if (v.isNumber() || v.isBoolean())
                    take(v.numberValue() != 0);
            });
            continue;
        }
        bool b = false;
        if (const ErrorCode e = toBoolean(a.value, &b); e != ErrorCode::None)
            return CellValue::error(e);
        take(b);
    }
    if (error != ErrorCode::None)
        return CellValue::error(error);
    // Ranges holding nothing but text or blanks leave any false; the starting value would
    // otherwise pass for an answer.
    return any ? CellValue::boolean(result) : CellValue::error(ErrorCode::Value);
}
} // namespace

CellValue andFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return logical(ctx, args, true);
}

CellValue orFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return logical(ctx, args, false);
}

CellValue notFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    bool b = false;
    if (const ErrorCode e = toBoolean(ctx.scalar(args[0]), &b); e != ErrorCode::None)
        return CellValue::error(e);
    return CellValue::boolean(!b);
}

CellValue isblank(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The range test comes first, so a literal or a computed value is never blank, even an empty
    // one.
    return CellValue::boolean(args[0].isRange && ctx.scalar(args[0]).isEmpty());
}

CellValue isnumber(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return CellValue::boolean(ctx.scalar(args[0]).isNumber());
}

CellValue iserror(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return CellValue::boolean(ctx.scalar(args[0]).isError());
}

// Reads year, month and day in that order and returns the first error met. Months or days outside
// the calendar aren't refused here; fromParts decides on them.
CellValue date(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double parts[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        if (const ErrorCode e = numberArg(ctx, args, i, &parts[i]); e != ErrorCode::None)
            return CellValue::error(e);
        // Drops fractions toward zero, so -1.5 becomes -1. The limit that follows keeps the
        // conversions to int in range.
        parts[i] = std::trunc(parts[i]);
        if (std::fabs(parts[i]) > 1e7)
            return CellValue::error(ErrorCode::Num);
    }
    double serial = 0;
    if (!DateSerial::fromParts(int(parts[0]), int(parts[1]), int(parts[2]), &serial))
        return CellValue::error(ErrorCode::Num);
    return CellValue::number(serial);
}

namespace {
// Shared by YEAR, MONTH and DAY: splits the serial once and lets pick choose a part. The serial
// goes to toParts with its fraction, whereas dateArg in the date functions floors it first.
template <typename Pick>
CellValue datePart(const EvaluationContext& ctx, const std::vector<Operand>& args, Pick pick)
{
    double serial = 0;
    if (const ErrorCode e = numberArg(ctx, args, 0, &serial); e != ErrorCode::None)
        return CellValue::error(e);
    int y = 0, m = 0, d = 0;
    if (!DateSerial::toParts(serial, &y, &m, &d))
        return CellValue::error(ErrorCode::Num);
    return CellValue::number(pick(y, m, d));
}
} // namespace

CellValue year(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return datePart(ctx, args, [](int y, int, int) { return y; });
}
CellValue month(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return datePart(ctx, args, [](int, int m, int) { return m; });
}
CellValue day(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return datePart(ctx, args, [](int, int, int d) { return d; });
}

} // namespace workbook::functions
