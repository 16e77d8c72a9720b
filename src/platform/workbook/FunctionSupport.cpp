#include "FunctionSupport.h"

#include "NumberText.h"

#include <cmath>

namespace workbook {

bool isMissing(const std::vector<Operand>& args, std::size_t i)
{
    return i >= args.size() || (!args[i].isRange && args[i].value.isEmpty());
}

ErrorCode collectNumbers(const EvaluationContext& ctx, const std::vector<Operand>& args, std::vector<double>* out)
{
    ErrorCode error = ErrorCode::None;
    for (const Operand& a : args) {
        if (a.isRange) {
            ctx.forEachCell(a.sheet, a.rect, [&](int, int, const CellValue& v) {
                if (error != ErrorCode::None)
                    return;
                if (v.isError())
                    error = v.errorValue();
                else if (v.isNumber())
                    out->push_back(v.numberValue());
            });
            if (error != ErrorCode::None)
                return error;
            continue;
        }
        double x = 0;
        if (const ErrorCode e = toNumber(a.value, &x); e != ErrorCode::None)
            return e;
        out->push_back(x);
    }
    return ErrorCode::None;
}

ErrorCode numberArg(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double* out,
                    double fallback)
{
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

double roundDecimals(double v, int decimals)
{
    const double scale = std::pow(10.0, std::abs(decimals));
    const double scaled = decimals >= 0 ? std::fabs(v) * scale : std::fabs(v) / scale;
    const double r = std::floor(roundToSignificant(scaled) + 0.5);
    return std::copysign(decimals >= 0 ? r / scale : r * scale, v);
}

bool hasWildcards(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'~');
}

QRegularExpression wildcardPattern(const QString& text)
{
    QString re = QStringLiteral("\\A");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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
    for (const Prefix& p : {Prefix{"<=", Op::Le}, Prefix{">=", Op::Ge}, Prefix{"<>", Op::Ne}, Prefix{"<", Op::Lt},
                            Prefix{">", Op::Gt}, Prefix{"=", Op::Eq}}) {
        if (t.startsWith(QLatin1String(p.text))) {
            op_ = p.op;
            t = t.mid(qsizetype(qstrlen(p.text)));
            break;
        }
    }
    double x = 0;
    if (textToNumber(t, &x))
        operand_ = CellValue::number(x);
    else if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        operand_ = CellValue::boolean(true);
    else if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        operand_ = CellValue::boolean(false);
    else if (!t.isEmpty())
        operand_ = CellValue::text(t);
    if (operand_.isText() && (op_ == Op::Eq || op_ == Op::Ne) && hasWildcards(t)) {
        wildcard_ = true;
        pattern_ = wildcardPattern(t);
    }
}

bool Criterion::matches(const CellValue& v) const
{
    if (operand_.isEmpty()) {
        // "" and "=" find empty cells, "<>" every cell that holds something.
        const bool empty = v.isEmpty() || (v.isText() && v.textValue().isEmpty());
        return op_ == Op::Ne ? !v.isEmpty() : empty;
    }
    bool sameKind = v.type() == operand_.type();
    if (wildcard_) {
        const bool m = v.isText() && pattern_.match(v.textValue()).hasMatch();
        return op_ == Op::Eq ? m : !m;
    }
    if (!sameKind)
        return op_ == Op::Ne;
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
