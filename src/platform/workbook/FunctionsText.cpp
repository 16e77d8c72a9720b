// Text functions.
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "DateSerial.h"

#include <QDate>
#include <cmath>

namespace workbook::functions {

namespace {
// Runs body with the text of argument 0 and a whole number from argument i.
template <typename Body>
CellValue textAndCount(const EvaluationContext& ctx, const std::vector<Operand>& args, std::size_t i, double fallback,
                       Body body)
{
    // Text errors are reported before errors in the count, as the text is read first. The fallback
    // is handed to numberArg for argument i.
    QString t;
    double n = 0;
    if (const ErrorCode e = textArg(ctx, args, 0, &t); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = numberArg(ctx, args, i, &n, fallback); e != ErrorCode::None)
        return CellValue::error(e);
    // The fraction is cut off before the sign test, so -0.5 passes as zero while -1 is refused.
    n = std::trunc(n);
    if (n < 0)
        return CellValue::error(ErrorCode::Value);
    // The cap keeps the cast to qsizetype within range for huge counts. It changes no result as
    // long as the text is shorter than the cap.
    return body(t, qsizetype(std::min(n, 1e9)));
}
} // namespace

CellValue len(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString t;
    if (const ErrorCode e = textArg(ctx, args, 0, &t); e != ErrorCode::None)
        return CellValue::error(e);
    // The size is in UTF-16 units, so a character outside the basic plane, stored as a surrogate
    // pair, counts 2.
    return CellValue::number(double(t.size()));
}

CellValue left(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The count falls back to 1. A count beyond the end of the text gives the whole text.
    return textAndCount(ctx, args, 1, 1, [](const QString& t, qsizetype n) { return CellValue::text(t.left(n)); });
}

CellValue right(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return textAndCount(ctx, args, 1, 1, [](const QString& t, qsizetype n) { return CellValue::text(t.right(n)); });
}

CellValue mid(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The start is checked here, before textAndCount reads the text, so an error in the start wins
    // over one in the text.
    double start = 0;
    if (const ErrorCode e = numberArg(ctx, args, 1, &start); e != ErrorCode::None)
        return CellValue::error(e);
    start = std::trunc(start);
    if (start < 1)
        return CellValue::error(ErrorCode::Value);
    return textAndCount(ctx, args, 2, 0, [start](const QString& t, qsizetype n) {
        // Start counts from 1 and QString::mid from 0: start 2 and count 3 take "bcd" from
        // "abcdef". A start past the end gives empty text, and comparing as doubles first keeps a
        // huge start away from the cast.
        return CellValue::text(start > double(t.size()) ? QString() : t.mid(qsizetype(start) - 1, n));
    });
}

CellValue trim(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString t;
    if (const ErrorCode e = textArg(ctx, args, 0, &t); e != ErrorCode::None)
        return CellValue::error(e);
    // Only the blank character is trimmed, and inner runs of it become one.
    QString out;
    // A blank is remembered here and written only when another character follows, so trailing
    // blanks never reach the output. Leading ones are dropped because out is still empty then: "
    // a  b " becomes "a b".
    bool blank = false;
    for (QChar c : t) {
        if (c == u' ') {
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    return CellValue::text(out);
}

CellValue substitute(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString t, from, to;
    for (auto [i, s] : {std::pair{0, &t}, {1, &from}, {2, &to}})
        if (const ErrorCode e = textArg(ctx, args, std::size_t(i), s); e != ErrorCode::None)
            return CellValue::error(e);
    // Empty text would match at each position, so there is nothing sensible to replace and the
    // text is returned as it is.
    if (from.isEmpty())
        return CellValue::text(t);
    // Without a fourth argument every occurrence is replaced; with one, only the occurrence of
    // that number.
    if (args.size() < 4) {
        // Refused before it is built: a short text replaced many times grows fast.
        if (double(t.size()) + double(t.count(from)) * double(to.size() - from.size()) > double(kMaxTextLength))
            return CellValue::error(ErrorCode::Value);
        return CellValue::text(t.replace(from, to));
    }
    double instance = 0;
    if (const ErrorCode e = numberArg(ctx, args, 3, &instance); e != ErrorCode::None)
        return CellValue::error(e);
    instance = std::trunc(instance);
    if (instance < 1)
        return CellValue::error(ErrorCode::Value);
    qsizetype pos = -1;
    // Between hits pos moves to the last character of the match, so that the next search starts
    // right behind it and matches do not overlap. For the second "aa" in "aaaa", pos goes 0, then
    // 1, and the search from 2 finds 2. Too few occurrences leave the text unchanged, which also
    // ends the loop early for a huge instance number.
    for (double k = 0; k < instance; ++k) {
        pos = t.indexOf(from, pos + 1);
        if (pos < 0)
            return CellValue::text(t);
        if (k + 1 < instance)
            pos += from.size() - 1;
    }
    return CellValue::text(t.replace(pos, from.size(), to));
}

CellValue concatenate(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString out;
    // Arguments are read from left to right, and the first one with an error ends the join with
    // that error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        QString t;
        if (const ErrorCode e = textArg(ctx, args, i, &t); e != ErrorCode::None)
            return CellValue::error(e);
        out += t;
    }
    return CellValue::text(out);
}

CellValue text(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    QString code;
    if (v.isError())
        return v;
    // The format code is read before the value is converted, so an error in the code is returned
    // even when the value is text that would pass through unchanged.
    if (const ErrorCode e = textArg(ctx, args, 1, &code); e != ErrorCode::None)
        return CellValue::error(e);
    double x = 0;
    if (toNumber(v, &x) != ErrorCode::None)
        return CellValue::text(v.textValue());  // text that is no number passes unchanged
    return CellValue::text(NumberFormat::formatNumber(x, code));
}

CellValue value(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // A number is returned as the cell value itself and not rebuilt from a double. Booleans are
    // refused here, although n() turns them into numbers.
    const CellValue v = ctx.scalar(args[0]);
    if (v.isError() || v.isNumber())
        return v;
    if (v.isEmpty())
        return CellValue::number(0);
    if (v.isBoolean())
        return CellValue::error(ErrorCode::Value);
    double x = 0;
    return textToValueNumber(v.textValue(), &x) ? CellValue::number(x) : CellValue::error(ErrorCode::Value);
}

CellValue fixed(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double x = 0, decimals = 2;
    if (const ErrorCode e = numberArg(ctx, args, 0, &x); e != ErrorCode::None)
        return CellValue::error(e);
    if (!isMissing(args, 1))
        if (const ErrorCode e = numberArg(ctx, args, 1, &decimals); e != ErrorCode::None)
            return CellValue::error(e);
    bool noCommas = false;
    if (!isMissing(args, 2))
        if (const ErrorCode e = toBoolean(ctx.scalar(args[2]), &noCommas); e != ErrorCode::None)
            return CellValue::error(e);
    // The upper cap bounds the length of the zero run built below. The fraction is cut off, so 2.9
    // means 2 decimals.
    const int d = int(std::trunc(std::min(decimals, 127.0)));
    // The value is rounded before it is formatted, and the code then shows exactly d decimals.
    // With d = 2, 1234.567 becomes 1234.57 and the code "#,##0.00" writes "1,234.57". With d of 0
    // or less the code has no decimal part.
    const double rounded = roundDecimals(x, d);
    QString code = noCommas ? QStringLiteral("0") : QStringLiteral("#,##0");
    if (d > 0)
        code += u'.' + QString(d, u'0');
    return CellValue::text(NumberFormat::formatNumber(rounded, code));
}

} // namespace workbook::functions
