#include "FormulaEvaluator.h"

#include "ValueConversion.h"
#include "Workbook.h"

#include <algorithm>
#include <cmath>

namespace workbook {

CellValue FormulaEvaluator::evaluate(const Formula& formula, int sheet, int col, int row)
{
    if (!formula.isValid())
        return CellValue::error(ErrorCode::Name);
    sheet_ = sheet;
    col_ = col;
    row_ = row;
    nameSheet_ = sheet;
    nameExpansions_ = 0;
    expanding_.clear();
    CellValue v = value(*formula.root());
    // A formula that points at an empty cell shows 0.
    return v.isEmpty() ? CellValue::number(0) : v;
}

CellValue FormulaEvaluator::cellValue(int sheet, int col, int row) const
{
    if (sheet < 0 || sheet >= book_.sheetCount())
        return CellValue::error(ErrorCode::Ref);
    const Cell* c = book_.sheet(sheet).cell(col, row);
    return c ? c->value : CellValue();
}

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

CellValue FormulaEvaluator::scalar(const Operand& o) const
{
    if (!o.isRange)
        return o.value;
    const CellRect& r = o.rect;
    if (r.width() == 1 && r.height() == 1)
        return cellValue(o.sheet, r.left, r.top);
    // Implicit intersection: the cell of the range in the formula's row or column.
    if (o.sheet == sheet_) {
        if (r.width() == 1 && row_ >= r.top && row_ <= r.bottom)
            return cellValue(o.sheet, r.left, row_);
        if (r.height() == 1 && col_ >= r.left && col_ <= r.right)
            return cellValue(o.sheet, col_, r.top);
    }
    return CellValue::error(ErrorCode::Value);
}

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
    case K::Missing: break;
    case K::Reference:
        o.isRange = true;
        o.sheet = n.sheet;
        o.rect = {n.col1, n.row1, n.col2, n.row2};
        break;
    case K::Name: return name(n);
    case K::Paren: return operand(*n.children[0]);
    case K::Unary: o.value = unary(n); break;
    case K::Binary: o.value = binary(n); break;
    case K::Function: {
        const FunctionInfo* f = n.function;
        if (!f) {
            o.value = CellValue::error(ErrorCode::Name);
            break;
        }
        std::vector<Operand> args;
        args.reserve(n.children.size());
        for (const auto& c : n.children)
            args.push_back(operand(*c));
        o.value = f->impl(*this, args);
        if (o.value.isNumber() && !std::isfinite(o.value.numberValue()))
            o.value = CellValue::error(ErrorCode::Num);
        break;
    }
    }
    return o;
}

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
    if (!e || !e->isValid() || ++nameExpansions_ > Workbook::kMaxNameExpansions
        || int(expanding_.size()) >= Workbook::kMaxNameDepth
        || std::find(expanding_.begin(), expanding_.end(), d) != expanding_.end()) {
        o.value = CellValue::error(ErrorCode::Name);
        return o;
    }
    const int outer = nameSheet_;
    if (d->scope >= 0)
        nameSheet_ = d->scope;
    expanding_.push_back(d);
    o = operand(*e->root());
    expanding_.pop_back();
    nameSheet_ = outer;
    return o;
}

CellValue FormulaEvaluator::unary(const FormulaNode& n)
{
    const CellValue v = value(*n.children[0]);
    double x = 0;
    if (const ErrorCode e = toNumber(v, &x); e != ErrorCode::None)
        return CellValue::error(e);
    switch (n.op) {
    case Operator::Negate: return CellValue::number(-x);
    case Operator::Percent: return CellValue::number(x / 100);
    default: return CellValue::number(x);
    }
}

CellValue FormulaEvaluator::binary(const FormulaNode& n)
{
    const CellValue a = value(*n.children[0]);
    const CellValue b = value(*n.children[1]);
    switch (n.op) {
    case Operator::Concat: {
        QString x, y;
        if (const ErrorCode e = toText(a, &x); e != ErrorCode::None)
            return CellValue::error(e);
        if (const ErrorCode e = toText(b, &y); e != ErrorCode::None)
            return CellValue::error(e);
        return CellValue::text(x + y);
    }
    case Operator::Equal:
    case Operator::NotEqual:
    case Operator::Less:
    case Operator::LessEqual:
    case Operator::Greater:
    case Operator::GreaterEqual: {
        if (a.isError())
            return a;
        if (b.isError())
            return b;
        const int c = compareValues(a, b);
        switch (n.op) {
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
    switch (n.op) {
    case Operator::Add: return CellValue::number(approxAdd(x, y));
    case Operator::Subtract: return CellValue::number(approxAdd(x, -y));
    case Operator::Multiply: return CellValue::number(x * y);
    case Operator::Divide:
        return y == 0 ? CellValue::error(ErrorCode::Div0) : CellValue::number(x / y);
    case Operator::Power:
        if (x == 0 && y < 0)
            return CellValue::error(ErrorCode::Div0);
        return CellValue::number(std::pow(x, y));
    default: return CellValue::error(ErrorCode::Value);
    }
}

} // namespace workbook
