// Information functions and the small logical ones.
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"

#include <cmath>

namespace workbook::functions {

namespace {
// Hands the scalar of argument 0 to the test without an error check first, so an error is
// something to be tested and doesn't become the result.
template <typename Test>
CellValue is(const EvaluationContext& ctx, const std::vector<Operand>& args, Test test)
{
    return CellValue::boolean(test(ctx.scalar(args[0])));
}
} // namespace

// Replaces #N/A alone; other errors come back unchanged. The fallback is resolved only when it is
// needed.
CellValue ifna(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    return v.isError() && v.errorValue() == ErrorCode::NA ? ctx.scalar(args[1]) : v;
}

CellValue trueFunction(const EvaluationContext&, const std::vector<Operand>&)
{
    return CellValue::boolean(true);
}

CellValue falseFunction(const EvaluationContext&, const std::vector<Operand>&)
{
    return CellValue::boolean(false);
}

CellValue istext(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return is(ctx, args, [](const CellValue& v) { return v.isText(); });
}

CellValue isnontext(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // Anything but text counts, errors and empty values included.
    return is(ctx, args, [](const CellValue& v) { return !v.isText(); });
}

CellValue islogical(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return is(ctx, args, [](const CellValue& v) { return v.isBoolean(); });
}

CellValue iserr(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // Complements isna: an error satisfies exactly one of the two.
    return is(ctx, args, [](const CellValue& v) { return v.isError() && v.errorValue() != ErrorCode::NA; });
}

CellValue isna(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return is(ctx, args, [](const CellValue& v) { return v.isError() && v.errorValue() == ErrorCode::NA; });
}

CellValue na(const EvaluationContext&, const std::vector<Operand>&)
{
    return CellValue::error(ErrorCode::NA);
}

// An argument that is no error gives #N/A itself, so a number in the result means that an error
// was found.
CellValue errorType(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    if (!v.isError())
        return CellValue::error(ErrorCode::NA);
    // The numbers spreadsheets give the errors (1 is #NULL!, which no formula here makes).
    switch (v.errorValue()) {
    case ErrorCode::Div0: return CellValue::number(2);
    case ErrorCode::Value: return CellValue::number(3);
    case ErrorCode::Ref: return CellValue::number(4);
    case ErrorCode::Name: return CellValue::number(5);
    case ErrorCode::Num: return CellValue::number(6);
    case ErrorCode::NA: return CellValue::number(7);
    // Leaves the switch for the #N/A below, the same answer as for a value that is no error.
    case ErrorCode::None: break;
    }
    return CellValue::error(ErrorCode::NA);
}

Operand choose(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double index = 0;
    if (const ErrorCode e = integerArg(ctx, args, 0, &index); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    // args[0] is the index itself, so the choices sit at 1 to size - 1 and the index needs no
    // shift. With two choices the size is 3: index 2 picks args[2], and index 3 is refused.
    if (index < 1 || index >= double(args.size()))
        return Operand::of(CellValue::error(ErrorCode::Value));
    // The operand is passed on unresolved, so a chosen range remains a range.
    return args[std::size_t(index)];
}

} // namespace workbook::functions
