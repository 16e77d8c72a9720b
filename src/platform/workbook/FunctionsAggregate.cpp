// Aggregates over ranges: products, conditional sums and counts, ranks.
#include "ExactArithmetic.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace workbook::functions {

namespace {

// The positions (row, column offsets from the top-left) where every range
// meets its criterion. The ranges must have one size.
struct Condition {
    // Points into the argument vector given to conditionsOf, so that vector must outlive the
    // condition and keep its elements in place.
    const Operand* range;
    Criterion criterion;
};

// Reads range and criterion pairs from args, starting at index first: 0 for the counts, 1 for
// SUMIFS, whose sum range comes before the pairs. On an error, out may already hold the earlier
// pairs, so callers return without using it.
ErrorCode conditionsOf(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t first,
                       std::vector<Condition>* out)
{
    // A range without its criterion is #VALUE!: SUMIFS with 4 arguments leaves 3 after the sum
    // range.
    if ((args.size() - first) % 2 != 0)
        return ErrorCode::Value;
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
        if (!args[i].isRange)
            return ErrorCode::Value;
        // A criterion given as a range is reduced to one value here, and an error in it becomes
        // the result of the whole function.
        const CellValue c = ctx.scalar(args[i + 1]);
        if (c.isError())
            return c.errorValue();
        // Comparing with the first range is enough, since ranges that equal it in size equal each
        // other.
        if (!out->empty()) {
            const CellRect& a = out->front().range->rect;
            const CellRect& b = args[i].rect;
            if (a.width() != b.width() || a.height() != b.height())
                return ErrorCode::Value;
        }
        out->push_back({&args[i], Criterion(c)});
    }
    return ErrorCode::None;
}

// Calls fn(row, col) for each position where every criterion holds and
// returns how many more positions match unvisited: those where every range
// (and the target) is empty, outside the sheets' used areas, and every
// criterion takes an empty cell. So a criterion such as "" over whole
// columns does not walk a million empty rows.
template <typename Fn>
double forEachMatch(const EvaluationContext& ctx, const std::vector<Condition>& conditions, const Operand* target, Fn fn)
{
    // Needs at least one condition; the first one leads the walk and sets the size of the area.
    const Operand& lead = *conditions.front().range;
    const CellRect& r = lead.rect;
    // Tests the remaining criteria at the same offset within their own ranges. Cells are read one
    // by one, empty ones included, because a later criterion may accept an empty cell.
    auto others = [&](int dr, int dc) {
        for (std::size_t i = 1; i < conditions.size(); ++i) {
            const Operand& o = *conditions[i].range;
            if (!conditions[i].criterion.matches(ctx.cellValue(o.sheet, o.rect.left + dc, o.rect.top + dr)))
                return false;
        }
        return true;
    };
    // If the first criterion rejects an empty cell, only filled cells of its range can match.
    // Walking those is enough, and no unvisited position is left to report.
    if (!conditions.front().criterion.matchesEmpty()) {
        forEachRangeValue(ctx, lead.sheet, r, [&](int col, int row, const CellValue& v) {
            if (conditions.front().criterion.matches(v) && others(row - r.top, col - r.left))
                fn(row - r.top, col - r.left);
        });
        return 0;
    }
    // The positions (relative to each range's top-left) where some range holds something.
    CellRect box{0, 0, -1, -1};
    // Cuts a range to its sheet's used area and widens box by the result, expressed as offsets. A
    // range over rows 1 to 99 with rows 0 to 9 in use is cut to rows 1 to 9 and adds offsets 0 to
    // 8.
    auto include = [&](const Operand& o) {
        const CellRect used = ctx.usedArea(o.sheet);
        const CellRect in{std::max(o.rect.left, used.left), std::max(o.rect.top, used.top),
                          std::min(o.rect.right, used.right), std::min(o.rect.bottom, used.bottom)};
        if (in.left > in.right || in.top > in.bottom)
            return;
        const CellRect rel{in.left - o.rect.left, in.top - o.rect.top, in.right - o.rect.left, in.bottom - o.rect.top};
        // A right edge below the left marks a box that is still empty. It is replaced rather than
        // merged, as merging would stretch the box to offset 0.
        box = box.right < box.left ? rel
                                   : CellRect{std::min(box.left, rel.left), std::min(box.top, rel.top),
                                              std::max(box.right, rel.right), std::max(box.bottom, rel.bottom)};
    };
    for (const Condition& c : conditions)
        include(*c.range);
    // The target's own used part widens the box, since it may hold numbers where the criterion
    // ranges are empty.
    if (target)
        include(*target);
    // A sum range larger than the criterion range must not add positions: with 3 criterion rows
    // and 10 sum rows, only offsets 0 to 2 are walked.
    box.right = std::min(box.right, r.width() - 1);
    box.bottom = std::min(box.bottom, r.height() - 1);
    double visited = 0;
    for (int dr = box.top; dr <= box.bottom; ++dr)
        for (int dc = box.left; dc <= box.right; ++dc) {
            // Counts matching and failing positions alike, so that the subtraction below leaves
            // only those never looked at.
            ++visited;
            if (conditions.front().criterion.matches(ctx.cellValue(lead.sheet, r.left + dc, r.top + dr)) && others(dr, dc))
                fn(dr, dc);
        }
    bool allTakeEmpty = true;
    for (const Condition& c : conditions)
        allTakeEmpty = allTakeEmpty && c.criterion.matchesEmpty();
    // Outside the box the criterion ranges are empty, so either every position there matches or
    // none does. For 1000 positions with 10 visited, that is 990 or 0. The factors are converted
    // before multiplying so that large areas can't overflow an int.
    return allTakeEmpty ? double(r.width()) * double(r.height()) - visited : 0;
}

// Sums (and counts) the numbers of target at the matching positions.
CellValue conditionalSum(const EvaluationContext& ctx, const std::vector<Condition>& conditions, const Operand& target,
                         bool average)
{
    ExactSum total;
    double n = 0;
    ErrorCode error = ErrorCode::None;
    forEachMatch(ctx, conditions, &target, [&](int dr, int dc) {
        const CellValue v = ctx.cellValue(target.sheet, target.rect.left + dc, target.rect.top + dr);
        // Only errors at matching positions matter, and the first one met is kept. Text, booleans
        // and empty cells neither add to the sum nor count towards the average.
        if (v.isError() && error == ErrorCode::None)
            error = v.errorValue();
        else if (v.isNumber()) {
            total.add(v);
            ++n;
        }
    });
    if (error != ErrorCode::None)
        return CellValue::error(error);
    // An average without a single number has no divisor and gives #DIV/0!.
    if (average)
        return n == 0 ? CellValue::error(ErrorCode::Div0) : CellValue::number(total.value().numberValue() / n);
    return total.value();
}

CellValue conditionalCount(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    std::vector<Condition> conditions;
    if (const ErrorCode e = conditionsOf(ctx, args, 0, &conditions); e != ErrorCode::None)
        return CellValue::error(e);
    double n = 0;
    // The callback sees only visited matches. Without the returned rest, a criterion that accepts
    // empty cells would miss those outside the used area.
    const double unvisited = forEachMatch(ctx, conditions, nullptr, [&](int, int) { ++n; });
    return CellValue::number(n + unvisited);
}

// SUMIF(range, criterion, [sum range]) and AVERAGEIF: the sum range takes
// the criterion range's size from its own top-left cell.
CellValue singleConditionSum(const EvaluationContext& ctx, const std::vector<Operand>& args, bool average)
{
    if (!args[0].isRange || (!isMissing(args, 2) && !args[2].isRange))
        return CellValue::error(ErrorCode::Value);
    // The sum range is left out because conditionsOf takes whole pairs and would refuse three
    // arguments.
    const std::vector<Operand> pair{args[0], args[1]};  // outlives the conditions that point into it
    std::vector<Condition> conditions;
    if (const ErrorCode e = conditionsOf(ctx, pair, 0, &conditions); e != ErrorCode::None)
        return CellValue::error(e);
    // Without a sum range, the criterion range supplies the numbers too.
    const Operand& target = isMissing(args, 2) ? args[0] : args[2];
    return conditionalSum(ctx, conditions, target, average);
}

CellValue kth(const EvaluationContext& ctx, const std::vector<Operand>& args, bool largest)
{
    std::vector<double> numbers;
    if (const ErrorCode e = collectNumbers(ctx, {args[0]}, &numbers); e != ErrorCode::None)
        return CellValue::error(e);
    double k = 0;
    if (const ErrorCode e = numberArg(ctx, args, 1, &k); e != ErrorCode::None)
        return CellValue::error(e);
    // Rounding comes before truncation so that a rank computed a hair below a whole number isn't
    // cut to the rank before it.
    k = std::trunc(roundToSignificant(k));
    // Also covers a range without numbers, where any rank exceeds the size of 0.
    if (k < 1 || k > double(numbers.size()))
        return CellValue::error(ErrorCode::Num);
    // Rank 1 is index 0. For 4, 9, 7, 1 and rank 2, index 1 holds 7 in descending order and 4 in
    // ascending order. nth_element puts the right number there without sorting the rest.
    const auto at = numbers.begin() + std::ptrdiff_t(k - 1);
    if (largest)
        std::nth_element(numbers.begin(), at, numbers.end(), std::greater<double>());
    else
        std::nth_element(numbers.begin(), at, numbers.end());
    return CellValue::number(*at);
}

} // namespace

CellValue sumif(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return singleConditionSum(ctx, args, false);
}

CellValue averageif(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return singleConditionSum(ctx, args, true);
}

CellValue sumifs(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    std::vector<Condition> conditions;
    if (!args[0].isRange)
        return CellValue::error(ErrorCode::Value);
    if (const ErrorCode e = conditionsOf(ctx, args, 1, &conditions); e != ErrorCode::None)
        return CellValue::error(e);
    // The criterion ranges already agree in size, so checking the first one covers them all.
    // Unlike in SUMIF, a sum range of another size is refused.
    const CellRect& a = args[0].rect;
    const CellRect& b = conditions.front().range->rect;
    if (a.width() != b.width() || a.height() != b.height())
        return CellValue::error(ErrorCode::Value);
    return conditionalSum(ctx, conditions, args[0], false);
}

CellValue countif(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return conditionalCount(ctx, args);
}

CellValue countifs(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return conditionalCount(ctx, args);
}

// Subtracts the filled cells from the area, so empty cells needn't be visited. An empty text
// counts as blank: 12 cells with 5 filled, 2 of them by empty texts, give 12 - 3 = 9.
CellValue countblank(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    if (!args[0].isRange)
        return CellValue::error(ErrorCode::Value);
    const CellRect& r = args[0].rect;
    double filled = 0;
    forEachRangeValue(ctx, args[0].sheet, r, [&](int, int, const CellValue& v) {
        if (!(v.isText() && v.textValue().isEmpty()))
            ++filled;
    });
    return CellValue::number(double(r.width()) * double(r.height()) - filled);
}

CellValue product(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    std::vector<double> numbers;
    if (const ErrorCode e = collectNumbers(ctx, args, &numbers); e != ErrorCode::None)
        return CellValue::error(e);
    // Without this, the starting factor 1 would be returned when there are no numbers.
    if (numbers.empty())
        return CellValue::number(0);
    double p = 1;
    for (double x : numbers)
        p *= x;
    return CellValue::number(p);
}

CellValue sumproduct(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // Each grid refers to ctx and to an element of args rather than copying them, so both must
    // outlive the grids.
    std::vector<ValueGrid> grids;
    grids.reserve(args.size());
    for (const Operand& a : args) {
        grids.emplace_back(ctx, a);
        if (grids.back().rows() != grids.front().rows() || grids.back().cols() != grids.front().cols())
            return CellValue::error(ErrorCode::Value);
    }
    const ValueGrid& first = grids.front();
    // Products are taken where the first argument holds a number; every
    // other position adds 0. Errors anywhere stop the sum.
    double total = 0;
    // Errors need a pass of their own: the sum below skips positions and reads anything that is no
    // number as 0, so it would pass over them. Arguments are checked in order, and the first error
    // found is the result.
    for (const ValueGrid& g : grids) {
        ErrorCode error = ErrorCode::None;
        g.forEach([&](int, int, const CellValue& v) {
            if (v.isError() && error == ErrorCode::None)
                error = v.errorValue();
        });
        if (error != ErrorCode::None)
            return CellValue::error(error);
    }
    // Only the first argument is walked, and the others are read at the same position: {1,2,3}
    // with {4,5,6} gives 4 + 10 + 18 = 32.
    first.forEach([&](int r, int c, const CellValue& v) {
        if (!v.isNumber())
            return;
        double p = v.numberValue();
        // Stops once the product is 0, which saves reading the remaining grids.
        for (std::size_t i = 1; i < grids.size() && p != 0; ++i) {
            const CellValue w = grids[i].at(r, c);
            p = w.isNumber() ? p * w.numberValue() : 0;
        }
        total = approxAdd(total, p);
    });
    return CellValue::number(total);
}

// Equal numbers each take a rank of their own: for 9, 9, 7, rank 2 is 9 again.
CellValue large(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return kth(ctx, args, true);
}

CellValue small(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return kth(ctx, args, false);
}

} // namespace workbook::functions
