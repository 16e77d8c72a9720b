/*
 * Helpers shared by worksheet functions: they read arguments, address a value as a grid and test
 * values against criteria. The argument readers treat an index past the end as not given;
 * otherwise they reduce the operand to one value through the context and convert it, returning an
 * ErrorCode beside the result. ValueGrid gives single values, ranges and arrays the same
 * zero-based rows and columns. Criterion interprets its condition once, on construction, so that
 * matches can be run over many values.
 */
#include "FunctionSupport.h"

#include "NumberText.h"

#include <cmath>

namespace workbook {

// A range or array counts as given even if all its cells are empty.
bool isMissing(const std::vector<Operand>& args, std::size_t i)
{
    return i >= args.size() || (!args[i].isRange && !args[i].isArray() && args[i].value.isEmpty());
}

// Appends to out without clearing it first.
ErrorCode collectNumbers(const EvaluationContext& ctx, const std::vector<Operand>& args, std::vector<double>* out)
{
    return forEachNumber(ctx, args, [out](double x) { out->push_back(x); });
}

ErrorCode numberArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* out,
                    double fallback)
{
    // The fallback is for an argument past the end. An empty one goes on to toNumber, unlike in
    // booleanArg, which falls back for both.
    if (i >= args.size()) {
        *out = fallback;
        return ErrorCode::None;
    }
    return toNumber(ctx.scalar(args[i]), out);
}

ErrorCode textArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, QString* out)
{
    if (i >= args.size()) {
        out->clear();
        return ErrorCode::None;
    }
    return toText(ctx.scalar(args[i]), out);
}

int ValueGrid::rows() const
{
    return operand_.isArray() ? operand_.array->rows : (operand_.isRange ? operand_.rect.height() : 1);
}

int ValueGrid::cols() const
{
    return operand_.isArray() ? operand_.array->cols : (operand_.isRange ? operand_.rect.width() : 1);
}

// Positions are offsets from the grid's own corner: for a range starting at C5, at(1, 0) reads C6.
// A single value ignores them.
CellValue ValueGrid::at(int row, int col) const
{
    if (operand_.isArray())
        return operand_.array->at(row, col);
    if (operand_.isRange)
        return ctx_.cellValue(operand_.sheet, operand_.rect.left + col, operand_.rect.top + row);
    return operand_.value;
}

void ValueGrid::forEach(const std::function<void(int, int, const CellValue&)>& fn) const
{
    if (operand_.isRange) {
        // The context reports sheet positions, column first; fn takes the row first, counted from
        // the corner.
        forEachRangeValue(ctx_, operand_.sheet, operand_.rect, [&](int c, int r, const CellValue& v) {
            fn(r - operand_.rect.top, c - operand_.rect.left, v);
        });
        return;
    }
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < cols(); ++c)
            if (const CellValue v = at(r, c); !v.isEmpty())
                fn(r, c, v);
}

// Truncates toward zero, so -2.7 gives -2; the fallback is truncated as well.
ErrorCode integerArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* out,
                     double fallback)
{
    const ErrorCode e = numberArg(ctx, args, i, out, fallback);
    *out = std::trunc(*out);
    return e;
}

ErrorCode booleanArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, bool* out,
                     bool fallback)
{
    if (isMissing(args, i)) {
        *out = fallback;
        return ErrorCode::None;
    }
    return toBoolean(ctx.scalar(args[i]), out);
}

CellValue errorOr(ErrorCode e, double v)
{
    return e != ErrorCode::None ? CellValue::error(e) : CellValue::number(v);
}

double roundDecimals(double v, int decimals)
{
    return roundDecimalPlaces(v, decimals);
}

// The tilde counts because text such as a~* must pass through wildcardPattern to lose its escape.
bool hasWildcards(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'~');
}

QRegularExpression wildcardPattern(const QString& text, bool whole)
{
    QString re = whole ? QStringLiteral("\\A") : QString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A tilde makes the next character literal: a~*b? becomes a\*b. as a pattern. At the end
        // of the text it stands for itself.
        if (c == u'~' && i + 1 < text.size()) {
            re += QRegularExpression::escape(QString(text[++i]));
        } else if (c == u'*') {
            re += QStringLiteral(".*");
        } else if (c == u'?') {
            re += u'.';
        } else {
            re += QRegularExpression::escape(QString(c));
        }
    }
    if (whole)
        re += QStringLiteral("\\z");
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

Criterion::Criterion(const CellValue& criterion)
{
    if (!criterion.isText()) {
        operand_ = criterion;
        return;
    }
    QString t = criterion.textValue();
    struct Prefix {
        const char* text;
        Op op;
    };
    // Two-character operators come first, or "<=5" would be read as "<" with the operand "=5".
    for (const Prefix& p : {Prefix{"<=", Op::Le}, Prefix{">=", Op::Ge}, Prefix{"<>", Op::Ne}, Prefix{"<", Op::Lt},
                            Prefix{">", Op::Gt}, Prefix{"=", Op::Eq}}) {
        if (t.startsWith(QLatin1String(p.text))) {
            op_ = p.op;
            explicitEq_ = p.op == Op::Eq;
            t = t.mid(qsizetype(qstrlen(p.text)));
            break;
        }
    }
    double x = 0;
    text_ = t;
    // The rest takes the first type that fits, so ">10" compares with a number. If nothing is
    // left, operand_ stays empty and matches tests for emptiness.
    if (textToValueNumber(t, &x))
        operand_ = CellValue::number(x);
    else if (const ErrorCode e = errorFromText(t); e != ErrorCode::None)
        operand_ = CellValue::error(e);
    else if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        operand_ = CellValue::boolean(true);
    else if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        operand_ = CellValue::boolean(false);
    else if (!t.isEmpty())
        operand_ = CellValue::text(t);
    // With an ordering operator such as "<", a star or question mark is an ordinary character.
    if (operand_.isText() && (op_ == Op::Eq || op_ == Op::Ne) && hasWildcards(t)) {
        wildcard_ = true;
        pattern_ = wildcardPattern(t);
    }
}

bool Criterion::matches(const CellValue& v) const
{
    // A number against a number, the usual case, goes straight to the comparison.
    if (!(v.isNumber() && operand_.isNumber())) {
        // A cell holding empty text matches "" but not "=", which is what explicitEq_ tells apart.
        // A bare "<" or ">" matches nothing.
        if (operand_.isEmpty()) {
            // "" and "=" find empty cells, "<>" every cell that holds something.
            const bool empty = v.isEmpty() || (!explicitEq_ && v.isText() && v.textValue().isEmpty());
            if (op_ == Op::Ne)
                return !v.isEmpty();
            return op_ == Op::Eq && empty;
        }
        const bool sameKind = v.type() == operand_.type();
        // Only text can fit a pattern, so "<>a*" accepts numbers and empty cells.
        if (wildcard_) {
            const bool m = v.isText() && pattern_.match(v.textValue()).hasMatch();
            return op_ == Op::Eq ? m : !m;
        }
        if (operand_.isError() && (op_ == Op::Eq || op_ == Op::Ne))
            return (v.isError() && v.errorValue() == operand_.errorValue()) == (op_ == Op::Eq);
        // "100" finds the number 100 and the text "100" alike.
        if (!sameKind && operand_.isNumber() && v.isText() && !text_.isEmpty() && (op_ == Op::Eq || op_ == Op::Ne))
            return (v.textValue().compare(text_, Qt::CaseInsensitive) == 0) == (op_ == Op::Eq);
        // Values of different types are merely unequal: "<5" matches neither a text nor an empty
        // cell.
        if (!sameKind)
            return op_ == Op::Ne;
    }
    const int c = compareValues(v, operand_);
    switch (op_) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

} // namespace workbook
