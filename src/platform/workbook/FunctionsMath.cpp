// Aggregates and arithmetic functions.
#include "ExactArithmetic.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace workbook::functions {


// The total builds up inside the callback and is read once the walk over the arguments is done.
// When the walk reports an error, the partial total is dropped and the error is the result.
CellValue sum(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    ExactSum total;
    const ErrorCode e = forEachNumberValue(ctx, args, [&total](const CellValue& x) { total.add(x); });
    return e != ErrorCode::None ? CellValue::error(e) : total.value();
}

CellValue average(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    std::vector<double> numbers;
    if (const ErrorCode e = collectNumbers(ctx, args, &numbers); e != ErrorCode::None)
        return CellValue::error(e);
    // Without numbers there is nothing to divide by, so the result is an error, where extreme()
    // answers 0 in the same case.
    if (numbers.empty())
        return CellValue::error(ErrorCode::Div0);
    double total = 0;
    for (double x : numbers)
        total = approxAdd(total, x);
    return CellValue::number(total / double(numbers.size()));
}

namespace {
// The largest (or smallest) number as it is held, with its exact digits.
CellValue extreme(const EvaluationContext& ctx, const std::vector<Operand>& args, bool largest)
{
    CellValue best;
    const ErrorCode e = forEachNumberValue(ctx, args, [&](const CellValue& x) {
        // An empty best means that no number has been seen yet, so the first one is taken without
        // a comparison. The strict comparison then keeps the first of several equal numbers.
        if (best.isEmpty() || (largest ? x.numberValue() > best.numberValue() : x.numberValue() < best.numberValue()))
            best = x;
    });
    if (e != ErrorCode::None)
        return CellValue::error(e);
    return best.isEmpty() ? CellValue::number(0) : best;
}
} // namespace

CellValue max(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return extreme(ctx, args, true);
}

CellValue min(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return extreme(ctx, args, false);
}

// Ranges and single arguments follow different rules. In a range or array a value counts if it is
// held as a number, while a single argument also counts if toNumber can convert it. A failed
// conversion is left out of the count and not returned as an error.
CellValue count(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double n = 0;
    for (const Operand& a : args) {
        if (a.isRange || a.isArray()) {
            forEachValue(ctx, a, [&](const CellValue& v) { n += v.isNumber() ? 1 : 0; });
            continue;
        }
        double x = 0;
        if (!a.value.isEmpty() && toNumber(a.value, &x) == ErrorCode::None)
            ++n;
    }
    return CellValue::number(n);
}

CellValue counta(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double n = 0;
    for (const Operand& a : args) {
        if (a.isRange || a.isArray())
            forEachValue(ctx, a, [&](const CellValue&) { ++n; });
        else if (!a.value.isEmpty())
            ++n;
    }
    return CellValue::number(n);
}

CellValue abs(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double x = 0;
    const ErrorCode e = numberArg(ctx, args, 0, &x);
    return errorOr(e, std::fabs(x));
}

CellValue intFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double x = 0;
    const ErrorCode e = numberArg(ctx, args, 0, &x);
    // Floor goes down for negative numbers too, so -2.5 gives -3. Rounding comes first, because
    // floor would turn a tiny shortfall from binary arithmetic into a whole step.
    return errorOr(e, std::floor(roundToSignificant(x)));
}

CellValue mod(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double x = 0, y = 0;
    if (const ErrorCode e = numberArg(ctx, args, 0, &x); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = numberArg(ctx, args, 1, &y); e != ErrorCode::None)
        return CellValue::error(e);
    if (y == 0)
        return CellValue::error(ErrorCode::Div0);
    // Floor, not truncation, gives the result the sign of the divisor. For x = -7 and y = 3 the
    // quotient -2.33 becomes q = -3, and -7 + 9 = 2; for x = 7 and y = -3 it is 7 - 9 = -2.
    const double q = std::floor(roundToSignificant(x / y));
    return CellValue::number(approxAdd(x, -y * q));
}

namespace {
enum class RoundMode { Nearest, Up, Down };

CellValue roundWith(const EvaluationContext& ctx, const std::vector<Operand>& args, RoundMode mode)
{
    double x = 0, digits = 0;
    if (const ErrorCode e = numberArg(ctx, args, 0, &x); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = numberArg(ctx, args, 1, &digits); e != ErrorCode::None)
        return CellValue::error(e);
    // A fraction in the digit count is cut off, so 2.9 means 2. The clamp comes before the cast,
    // since converting a double that int cannot hold is undefined.
    const int d = int(std::clamp(std::trunc(digits), -400.0, 400.0));
    // The argument is read again as a cell value, because x is only its double. A held number goes
    // to exactRounding as it is; an argument that had to be converted, such as text, goes there as
    // x.
    const CellValue held = ctx.scalar(args[0]);
    return exactRounding(held.isNumber() ? held : CellValue::number(x), d,
                         mode == RoundMode::Nearest ? Rounding::HalfAwayFromZero
                         : mode == RoundMode::Up    ? Rounding::AwayFromZero
                                                    : Rounding::TowardZero);
}
} // namespace

CellValue round(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return roundWith(ctx, args, RoundMode::Nearest);
}
CellValue roundup(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return roundWith(ctx, args, RoundMode::Up);
}
CellValue rounddown(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return roundWith(ctx, args, RoundMode::Down);
}

} // namespace workbook::functions
