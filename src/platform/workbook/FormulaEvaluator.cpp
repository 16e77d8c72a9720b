/*
 * Computes a formula by walking its tree. Each node yields an operand: a single value, an array,
 * or a range that stays unread until a function or scalar() needs its cells. Cells are read as the
 * workbook stores them and are not computed here, so what a formula depends on must be up to date
 * beforehand. The formula's place and the bookkeeping of name expansion are members reset by
 * evaluatePart(), so one evaluator can work on only one formula at a time. Errors travel as
 * ordinary values.
 */
#include "FormulaEvaluator.h"

#include "ExactArithmetic.h"
#include "ValueConversion.h"
#include "Workbook.h"

#include <algorithm>
#include <cmath>

namespace workbook {

CellValue FormulaEvaluator::evaluate(const Formula& formula, int sheet, int col, int row)
{
    if (!formula.isValid())
        return CellValue::error(ErrorCode::Name);
    CellValue v = evaluatePart(*formula.root(), sheet, col, row);
    // A formula that points at an empty cell shows 0.
    return v.isEmpty() ? CellValue::number(0) : v;
}

// Sets up the state the rest relies on and computes one node. Unlike evaluate(), it hands an empty
// result on as empty.
CellValue FormulaEvaluator::evaluatePart(const FormulaNode& node, int sheet, int col, int row)
{
    sheet_ = sheet;
    col_ = col;
    row_ = row;
    nameSheet_ = sheet;
    nameExpansions_ = 0;
    expanding_.clear();
    return value(node);
}

// A sheet index out of range gives #REF!, while a cell that is not stored gives an empty value,
// which is not an error.
CellValue FormulaEvaluator::cellValue(int sheet, int col, int row) const
{
    if (sheet < 0 || sheet >= book_.sheetCount())
        return CellValue::error(ErrorCode::Ref);
    const Cell* c = book_.sheet(sheet).cell(col, row);
    return c ? c->value : CellValue();
}

// Empty cells are skipped and a bad sheet index calls fn for nothing, without an error. A caller
// that counts blanks must work from the size of the rectangle.
void FormulaEvaluator::forEachCell(int sheet, const CellRect& rect,
                                   const std::function<void(int, int, const CellValue&)>& fn) const
{
    if (sheet < 0 || sheet >= book_.sheetCount())
        return;
    book_.sheet(sheet).forEachCell(rect, [&](int c, int r, const Cell& cell) {
        if (!cell.value.isEmpty())
            fn(c, r, cell.value);
    });
}

const Sheet* FormulaEvaluator::cellStore(int sheet) const
{
    return sheet < 0 || sheet >= book_.sheetCount() ? nullptr : &book_.sheet(sheet);
}

// Reduces an operand to one value. An array gives its first element, or #VALUE! when it has none.
CellValue FormulaEvaluator::scalar(const Operand& o) const
{
    if (o.isArray())
        return o.array->values.empty() ? CellValue::error(ErrorCode::Value) : o.array->values.front();
    if (!o.isRange)
        return o.value;
    const CellRect& r = o.rect;
    if (r.width() == 1 && r.height() == 1)
        return cellValue(o.sheet, r.left, r.top);
    // Implicit intersection: the cell of the range in the formula's row or column.
    if (o.sheet == sheet_) {
        // With A1:A10 used in C5 this gives A5; in C12 the row is outside and the result is
        // #VALUE!. A range on another sheet never gets here, since its rows and columns say
        // nothing about the formula's place.
        if (r.width() == 1 && row_ >= r.top && row_ <= r.bottom)
            return cellValue(o.sheet, r.left, row_);
        if (r.height() == 1 && col_ >= r.left && col_ <= r.right)
            return cellValue(o.sheet, col_, r.top);
    }
    return CellValue::error(ErrorCode::Value);
}

int FormulaEvaluator::sheetIndex(const QString& caption) const
{
    return book_.sheetIndex(caption);
}

// True only when the name stands for a range; a constant, an array or an error gives false and
// leaves *out untouched.
bool FormulaEvaluator::nameRange(const FormulaNode& nameNode, Operand* out) const
{
    // Functions see the evaluator as const; expanding a name's expression
    // only moves the name bookkeeping of this evaluation, which is not const.
    const Operand o = const_cast<FormulaEvaluator*>(this)->name(nameNode);
    if (!o.isRange)
        return false;
    *out = o;
    return true;
}

// Records a rectangle known only once the formula is computed, which the references gathered from
// its tree cannot show. Without a list to fill, it does nothing.
void FormulaEvaluator::noteDynamicRange(int sheet, const CellRect& rect) const
{
    if (dynamic_)
        dynamic_->push_back({sheet, rect});
}

CellRect FormulaEvaluator::usedArea(int sheet) const
{
    // With right and bottom at -1 the rectangle holds no cell, so a loop over it ends at once.
    if (sheet < 0 || sheet >= book_.sheetCount())
        return {0, 0, -1, -1};
    const Sheet& s = book_.sheet(sheet);
    return {0, 0, s.usedColumnCount() - 1, s.usedRowCount() - 1};
}

// Ranges are passed on whole rather than read, so that functions can tell a range from a value and
// walk it themselves.
Operand FormulaEvaluator::operand(const FormulaNode& n)
{
    using K = FormulaNode::Kind;
    Operand o;
    switch (n.kind) {
    case K::Number: o.value = CellValue::number(n.number); break;
    case K::Text: o.value = CellValue::text(n.text); break;
    case K::Boolean: o.value = CellValue::boolean(n.boolean); break;
    case K::Error: o.value = CellValue::error(n.error); break;
    case K::RefError: o.value = CellValue::error(ErrorCode::Ref); break;
    // An omitted argument stays an empty value.
    case K::Missing: break;
    case K::Reference:
        o.isRange = true;
        o.sheet = n.sheet;
        o.rect = {n.col1, n.row1, n.col2, n.row2};
        break;
    case K::Name: return name(n);
    // Parentheses do not reduce their content: (A1:B2) is still a range.
    case K::Paren: return operand(*n.children[0]);
    case K::Unary: o.value = unary(n); break;
    case K::Binary:
        if (n.op == Operator::Range)
            return spanningRange(n);
        o.value = binary(n);
        break;
    case K::Function: return function(n);
    case K::Array: {
        auto array = std::make_shared<ValueArray>();
        // In an array node row2 and col2 hold its size, not a position; the children are its
        // elements row by row.
        array->rows = n.row2;
        array->cols = n.col2;
        array->values.reserve(n.children.size());
        for (const auto& c : n.children)
            array->values.push_back(value(*c));
        o.array = std::move(array);
        break;
    }
    }
    return o;
}

// Joins two ranges into the smallest rectangle that holds both: B5 and A9 give A5:B9, whichever
// comes first. Both must be on the same sheet.
Operand FormulaEvaluator::spanningRange(const FormulaNode& n)
{
    const Operand a = operand(*n.children[0]);
    const Operand b = operand(*n.children[1]);
    // An error on either side is passed on as it is, the left one first, before the general
    // #VALUE! below can hide it.
    for (const Operand* side : {&a, &b})
        if (!side->isRange && side->value.isError())
            return *side;
    if (!a.isRange || !b.isRange || a.sheet != b.sheet)
        return Operand::of(CellValue::error(ErrorCode::Value));
    const CellRect r{std::min(a.rect.left, b.rect.left), std::min(a.rect.top, b.rect.top),
                     std::max(a.rect.right, b.rect.right), std::max(a.rect.bottom, b.rect.bottom)};
    noteDynamicRange(a.sheet, r);
    return Operand::range(a.sheet, r);
}

// A name with no expression is a plain rectangle; otherwise its expression is computed as if it
// stood in the formula, and may give a range too.
Operand FormulaEvaluator::name(const FormulaNode& n)
{
    Operand o;
    const DefinedName* d = book_.findName(n.text, n.explicitSheet ? n.sheet : nameSheet_);
    const Formula* e = d ? book_.nameExpression(*d) : nullptr;
    if (d && !e) {
        o.isRange = true;
        o.sheet = d->sheet;
        o.rect = d->rect;
        return o;
    }
    // The order matters: only a name with a usable expression counts as an expansion. The depth
    // limit bounds the recursion and the search stops a name that leads back to itself. The total
    // is needed as well: if each name uses the next one twice, ten levels stay shallow but already
    // take over a thousand expansions.
    if (!e || !e->isValid() || ++nameExpansions_ > Workbook::kMaxNameExpansions
        || int(expanding_.size()) >= Workbook::kMaxNameDepth
        || std::find(expanding_.begin(), expanding_.end(), d) != expanding_.end()) {
        o.value = CellValue::error(ErrorCode::Name);
        return o;
    }
    const int outer = nameSheet_;
    // Names inside a sheet's own name are looked up from that sheet; for a name without one, the
    // current lookup sheet stays. The outer sheet is restored afterwards, or names later in the
    // formula would be looked up from the wrong one.
    if (d->scope >= 0)
        nameSheet_ = d->scope;
    expanding_.push_back(d);
    o = operand(*e->root());
    expanding_.pop_back();
    nameSheet_ = outer;
    return o;
}

Operand FormulaEvaluator::function(const FormulaNode& n)
{
    const FunctionInfo* f = n.function;
    if (!f)
        return Operand::of(CellValue::error(ErrorCode::Name));
    std::vector<Operand> args;
    args.reserve(n.children.size());
    // All arguments are computed before the function runs, even those it then ignores. Functions
    // flagged kArrayArgs get theirs element by element, so operators inside them work on whole
    // ranges.
    for (const auto& c : n.children)
        args.push_back((f->flags & kArrayArgs) ? arrayOperand(*c) : operand(*c));
    // These functions return an operand, such as a range, and their result skips the checks below.
    if (f->operandImpl)
        return f->operandImpl(*this, args);
    Operand o;
    o.value = f->impl(*this, args);
    // An infinite or undefined result becomes #NUM!, so functions need not test for it themselves.
    if (o.value.isNumber() && !std::isfinite(o.value.numberValue()))
        o.value = CellValue::error(ErrorCode::Num);
    else if (o.value.isText() && o.value.textValue().size() > kMaxTextLength)
        o.value = CellValue::error(ErrorCode::Value);
    return o;
}

namespace {
// The most cells an array computed from ranges may have: one whole column.
constexpr long long kMaxArrayCells = kMaxRows;

int operandRows(const Operand& o)
{
    return o.isArray() ? o.array->rows : (o.isRange ? o.rect.height() : 1);
}
int operandCols(const Operand& o)
{
    return o.isArray() ? o.array->cols : (o.isRange ? o.rect.width() : 1);
}
} // namespace

// Computes operators and lifted functions for each element where operand() would first reduce
// ranges to one value: A1:A3*B1:B3 gives three products here.
Operand FormulaEvaluator::arrayOperand(const FormulaNode& n)
{
    using K = FormulaNode::Kind;
    if (n.kind == K::Paren)
        return arrayOperand(*n.children[0]);
    const bool lifted = n.kind == K::Function && n.function && (n.function->flags & kLifts);
    // Everything else, such as a plain reference or a function that does not lift, has no elements
    // to pair and is computed as usual.
    if ((n.kind != K::Unary && n.kind != K::Binary && !lifted) || (n.kind == K::Binary && n.op == Operator::Range))
        return operand(n);
    std::vector<Operand> sides;
    sides.reserve(n.children.size());
    for (const auto& c : n.children)
        sides.push_back(arrayOperand(*c));
    // Computes one element. A lifted function is called directly and not through function(), so
    // the #NUM! check is repeated here.
    auto apply = [&](const std::vector<Operand>& args) {
        if (lifted) {
            const CellValue v = n.function->impl(*this, args);
            return v.isNumber() && !std::isfinite(v.numberValue()) ? CellValue::error(ErrorCode::Num) : v;
        }
        return n.kind == K::Unary ? applyUnary(n.op, scalar(args[0])) : applyBinary(n.op, scalar(args[0]), scalar(args[1]));
    };
    int rows = 1, cols = 1;
    for (const Operand& s : sides) {
        // The result is as large as the largest side in each direction: 3 rows by 1 column with 1
        // row by 2 columns gives 3 by 2.
        rows = std::max(rows, operandRows(s));
        cols = std::max(cols, operandCols(s));
    }
    if (rows == 1 && cols == 1)
        return Operand::of(apply(sides));
    // Widened before multiplying, since the product of two ints could overflow.
    if ((long long)(rows) * cols > kMaxArrayCells)
        return Operand::of(CellValue::error(ErrorCode::Num));
    // A side of one row or column is repeated across the other; past the end
    // of a smaller side the element is #N/A, as spreadsheets pair arrays. A
    // range's element stays a cell, so that ISBLANK still tells empty cells.
    auto element = [&](const Operand& s, int r, int c) {
        const int sr = operandRows(s), sc = operandCols(s);
        // Repetition comes before the bounds check. With three rows wanted, a side of one row
        // serves all of them, while a side of two gives #N/A in the third.
        if (sr == 1)
            r = 0;
        if (sc == 1)
            c = 0;
        if (r >= sr || c >= sc)
            return Operand::of(CellValue::error(ErrorCode::NA));
        if (s.isArray())
            return Operand::of(s.array->at(r, c));
        if (s.isRange)
            return Operand::range(s.sheet, CellRect::cell(s.rect.left + c, s.rect.top + r));
        return s;
    };
    auto array = std::make_shared<ValueArray>();
    array->rows = rows;
    array->cols = cols;
    array->values.reserve(std::size_t(rows) * std::size_t(cols));
    std::vector<Operand> args(sides.size());
    // Elements are stored row by row, as in a written array. args is one buffer, overwritten for
    // each element.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            for (std::size_t i = 0; i < sides.size(); ++i)
                args[i] = element(sides[i], r, c);
            array->values.push_back(apply(args));
        }
    Operand o;
    o.array = std::move(array);
    return o;
}

CellValue FormulaEvaluator::unary(const FormulaNode& n)
{
    return applyUnary(n.op, value(*n.children[0]));
}

CellValue FormulaEvaluator::binary(const FormulaNode& n)
{
    return applyBinary(n.op, value(*n.children[0]), value(*n.children[1]));
}

// Shared by the plain and the element by element computation, so both give the same results.
CellValue FormulaEvaluator::applyUnary(Operator op, const CellValue& v)
{
    double x = 0;
    if (const ErrorCode e = toNumber(v, &x); e != ErrorCode::None)
        return CellValue::error(e);
    // A number is passed on as it is, because x is only its double and would drop exact digits.
    // Other values have only x.
    const CellValue number = v.isNumber() ? v : CellValue::number(x);
    switch (op) {
    case Operator::Negate: return exactNegation(number);
    case Operator::Percent: return exactPercent(number);
    default: return number;
    }
}

// When both operands are errors, the left one is the result, whatever the operator.
CellValue FormulaEvaluator::applyBinary(Operator op, const CellValue& a, const CellValue& b)
{
    switch (op) {
    case Operator::Concat: {
        QString x, y;
        if (const ErrorCode e = toText(a, &x); e != ErrorCode::None)
            return CellValue::error(e);
        if (const ErrorCode e = toText(b, &y); e != ErrorCode::None)
            return CellValue::error(e);
        // Checked before joining, so a text beyond the limit is never built.
        if (x.size() + y.size() > kMaxTextLength)
            return CellValue::error(ErrorCode::Value);
        return CellValue::text(x + y);
    }
    case Operator::Equal:
    case Operator::NotEqual:
    case Operator::Less:
    case Operator::LessEqual:
    case Operator::Greater:
    case Operator::GreaterEqual: {
        // Errors are passed on before comparing, so they never count as equal or unequal to
        // anything.
        if (a.isError())
            return a;
        if (b.isError())
            return b;
        // One three-way result serves all six operators by its sign.
        const int c = compareValues(a, b);
        switch (op) {
        case Operator::Equal: return CellValue::boolean(c == 0);
        case Operator::NotEqual: return CellValue::boolean(c != 0);
        case Operator::Less: return CellValue::boolean(c < 0);
        case Operator::LessEqual: return CellValue::boolean(c <= 0);
        case Operator::Greater: return CellValue::boolean(c > 0);
        default: return CellValue::boolean(c >= 0);
        }
    }
    default: break;
    }
    double x = 0, y = 0;
    if (const ErrorCode e = toNumber(a, &x); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = toNumber(b, &y); e != ErrorCode::None)
        return CellValue::error(e);
    // What is computed from a number whose digits were lost has lost them too.
    const auto computed = [&](double result) {
        return a.lostDigits() || b.lostDigits() ? CellValue::lostNumber(result) : CellValue::number(result);
    };
    switch (op) {
    case Operator::Add:
    case Operator::Subtract:
    case Operator::Multiply:
        // Numbers go in as cell values and not as x and y, so that their exact digits reach the
        // sum or product.
        return exactArithmetic(op, a.isNumber() ? a : CellValue::number(x), b.isNumber() ? b : CellValue::number(y));
    case Operator::Divide: return y == 0 ? CellValue::error(ErrorCode::Div0) : computed(x / y);
    case Operator::Power:
        // Zero to a negative power is a division by zero, for which std::pow would give infinity.
        if (x == 0 && y < 0)
            return CellValue::error(ErrorCode::Div0);
        return computed(std::pow(x, y));
    default: return CellValue::error(ErrorCode::Value);
    }
}

} // namespace workbook
