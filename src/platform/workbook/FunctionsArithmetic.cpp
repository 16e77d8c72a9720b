// Arithmetic functions beyond the operators: truncation, roots, signs, multiples.
#include "FormulaEvaluator.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"
#include "NumberText.h"

#include <cmath>

namespace workbook::functions {

namespace {
// Applies fn to argument 0 read as a number.
template <typename Fn>
CellValue onNumber(const EvaluationContext& ctx, const std::vector<Operand>& args, Fn fn)
{
    double x = 0;
    if (const ErrorCode e = numberArg(ctx, args, 0, &x); e != ErrorCode::None)
        return CellValue::error(e);
    return fn(x);
}

// CEILING and FLOOR: a multiple of the significance, toward +infinity
// (CEILING) or -infinity (FLOOR) in units of the significance; a negative
// number with a negative significance goes away from zero (CEILING) or toward
// it (FLOOR), as spreadsheets do. A third argument other than 0 takes a
// negative number away from zero whatever the significance's sign.
CellValue multiple(const EvaluationContext& ctx, const std::vector<Operand>& args, bool up)
{
    double x = 0, significance = 0, mode = 0;
    if (const ErrorCode e = numberArg(ctx, args, 0, &x); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = numberArg(ctx, args, 1, &significance, x < 0 ? -1 : 1); e != ErrorCode::None)
        return CellValue::error(e);
    if (!isMissing(args, 2))
        if (const ErrorCode e = numberArg(ctx, args, 2, &mode); e != ErrorCode::None)
            return CellValue::error(e);
    if (x == 0)
        return CellValue::number(0);
    if (significance == 0)
        return up ? CellValue::number(0) : CellValue::error(ErrorCode::Div0);
    if (x > 0 && significance < 0)
        return CellValue::error(ErrorCode::Num);
    const double q = roundToSignificant(x / significance);
    double m = up ? std::ceil(q) : std::floor(q);
    if (mode != 0 && x < 0 && significance > 0)
        m = up ? std::floor(q) : std::ceil(q);
    return CellValue::number(m * significance);
}
} // namespace

CellValue trunc(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    std::vector<Operand> withDigits = args;
    if (withDigits.size() < 2)
        withDigits.push_back(Operand::of(CellValue::number(0)));
    return rounddown(ctx, withDigits);
}

CellValue sqrt(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onNumber(ctx, args, [](double x) {
        return x < 0 ? CellValue::error(ErrorCode::Num) : CellValue::number(std::sqrt(x));
    });
}

CellValue power(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return FormulaEvaluator::applyBinary(Operator::Power, ctx.scalar(args[0]), ctx.scalar(args[1]));
}

CellValue sign(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onNumber(ctx, args, [](double x) { return CellValue::number(x > 0 ? 1 : (x < 0 ? -1 : 0)); });
}

CellValue ceiling(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return multiple(ctx, args, true);
}

CellValue floor(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return multiple(ctx, args, false);
}

} // namespace workbook::functions
