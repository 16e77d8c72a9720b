// Text functions: byte counts in GBK, case, searching and replacing, codes.
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"
#include "GbkBytes.h"

#include <cmath>

namespace workbook::functions {

namespace {
// Reads argument 0 as text and passes it to fn, or returns the error without calling fn. Functions
// that read further arguments before calling this report the errors of those arguments first.
template <typename Fn>
CellValue onText(const EvaluationContext& ctx, const std::vector<Operand>& args, Fn fn)
{
    QString t;
    if (const ErrorCode e = textArg(ctx, args, 0, &t); e != ErrorCode::None)
        return CellValue::error(e);
    return fn(t);
}

// The part of text covering bytes [from, to) in GBK; a character cut in two
// by either end becomes a blank, so that the byte count stays right.
QString byteSlice(const QString& text, double from, double to)
{
    // The walk runs in bytes, not characters: at and end are the byte bounds of the current
    // character. For "a", a two-byte character and "b", the slice [0, 2) holds "a" whole and cuts
    // the second character at [1, 3), so the result is "a" and a blank.
    const std::vector<int> sizes = gbkByteSizes(text);
    QString out;
    double at = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int n = sizes[std::size_t(i)];
        // The second unit of a surrogate pair has size 0 and was already written together with the
        // first.
        if (n == 0)
            continue;
        const double end = at + n;
        if (at >= from && end <= to) {
            out += text[i];
            if (text[i].isHighSurrogate() && i + 1 < text.size())
                out += text[i + 1];
        } else if (end > from && at < to) {
            // The character overlaps the slice without lying fully inside it. One blank takes the
            // place of the single byte that falls within.
            out += u' ';
        }
        at = end;
        if (at >= to)
            break;
    }
    return out;
}

// FIND and SEARCH: the 1-based place of a text in another from a start place.
CellValue position(const EvaluationContext& ctx, const std::vector<Operand>& args, bool wildcards)
{
    QString needle, haystack;
    double start = 1;
    if (const ErrorCode e = textArg(ctx, args, 0, &needle); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = textArg(ctx, args, 1, &haystack); e != ErrorCode::None)
        return CellValue::error(e);
    if (!isMissing(args, 2))
        if (const ErrorCode e = integerArg(ctx, args, 2, &start); e != ErrorCode::None)
            return CellValue::error(e);
    // A start one past the last character is still allowed, which lets an empty needle be found at
    // the very end.
    if (start < 1 || start > double(haystack.size()) + 1)
        return CellValue::error(ErrorCode::Value);
    const qsizetype from = qsizetype(start) - 1;
    // An empty needle is found at the start place itself, without a search.
    if (needle.isEmpty())
        return CellValue::number(start);
    qsizetype found = -1;
    // capturedStart() gives -1 without a match, just as indexOf does, so both branches share the
    // test below.
    if (wildcards)
        found = wildcardPattern(needle, false).match(haystack, from).capturedStart();
    else
        found = haystack.indexOf(needle, from, Qt::CaseSensitive);
    // The place counts from the beginning of the haystack, not from start: "b" in "abcb" from
    // start 3 is searched from index 2, found at index 3 and reported as 4.
    return found < 0 ? CellValue::error(ErrorCode::Value) : CellValue::number(double(found + 1));
}
} // namespace

CellValue lenb(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onText(ctx, args, [](const QString& t) {
        double n = 0;
        // Second units of surrogate pairs add 0, so a pair counts once.
        for (int s : gbkByteSizes(t))
            n += s;
        return CellValue::number(n);
    });
}

CellValue leftb(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The byte count defaults to 1 and is checked before the text is read.
    double count = 1;
    if (const ErrorCode e = integerArg(ctx, args, 1, &count, 1); e != ErrorCode::None)
        return CellValue::error(e);
    if (count < 0)
        return CellValue::error(ErrorCode::Value);
    return onText(ctx, args, [count](const QString& t) { return CellValue::text(byteSlice(t, 0, count)); });
}

CellValue midb(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double start = 0, count = 0;
    if (const ErrorCode e = integerArg(ctx, args, 1, &start); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = integerArg(ctx, args, 2, &count); e != ErrorCode::None)
        return CellValue::error(e);
    if (start < 1 || count < 0)
        return CellValue::error(ErrorCode::Value);
    // The 1-based start becomes a half-open byte range: start 2 and count 3 give [1, 4). A range
    // that runs past the end of the text just yields what is there.
    return onText(ctx, args,
                  [start, count](const QString& t) { return CellValue::text(byteSlice(t, start - 1, start - 1 + count)); });
}

CellValue upper(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onText(ctx, args, [](const QString& t) { return CellValue::text(t.toUpper()); });
}

CellValue lower(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onText(ctx, args, [](const QString& t) { return CellValue::text(t.toLower()); });
}

CellValue proper(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The first letter of every run of letters upper case, the others lower.
    return onText(ctx, args, [](const QString& t) {
        QString out = t;
        bool inWord = false;
        // Any character that is not a letter ends the word, digits and apostrophes included, so
        // "it's 2nd" becomes "It'S 2Nd". Case is changed unit by unit, which keeps the length as
        // it was.
        for (QChar& c : out) {
            if (c.isLetter()) {
                c = inWord ? c.toLower() : c.toUpper();
                inWord = true;
            } else {
                inWord = false;
            }
        }
        return CellValue::text(out);
    });
}

CellValue replace(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString t, with;
    double start = 0, count = 0;
    if (const ErrorCode e = textArg(ctx, args, 0, &t); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = integerArg(ctx, args, 1, &start); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = integerArg(ctx, args, 2, &count); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = textArg(ctx, args, 3, &with); e != ErrorCode::None)
        return CellValue::error(e);
    // The range is tested after all four arguments have been read, so an error held in an argument
    // wins over a bad start or count.
    if (start < 1 || count < 0)
        return CellValue::error(ErrorCode::Value);
    // Both values are limited to the text before the cast. For "abc" with start 10 and count 2,
    // from is 3 and n is 0, so the new text is appended at the end.
    const qsizetype from = qsizetype(std::min(start - 1, double(t.size())));
    const qsizetype n = qsizetype(std::min(count, double(t.size() - from)));
    return CellValue::text(t.replace(from, n, with));
}

CellValue find(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return position(ctx, args, false);
}

// Differs from find() in that the needle is read as a wildcard pattern; find() looks for the
// literal text and minds upper and lower case.
CellValue search(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return position(ctx, args, true);
}

CellValue exact(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString a, b;
    if (const ErrorCode e = textArg(ctx, args, 0, &a); e != ErrorCode::None)
        return CellValue::error(e);
    if (const ErrorCode e = textArg(ctx, args, 1, &b); e != ErrorCode::None)
        return CellValue::error(e);
    // The comparison goes unit by unit and minds case. Arguments that are not text are compared in
    // the form textArg gives them.
    return CellValue::boolean(a == b);
}

CellValue rept(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double times = 0;
    if (const ErrorCode e = integerArg(ctx, args, 1, &times); e != ErrorCode::None)
        return CellValue::error(e);
    return onText(ctx, args, [times](const QString& t) {
        // The length is worked out as a double before the text is built, so an oversized result is
        // refused without allocating it. Zero times gives empty text.
        if (times < 0 || double(t.size()) * times > double(kMaxTextLength))
            return CellValue::error(ErrorCode::Value);
        return CellValue::text(t.repeated(qsizetype(times)));
    });
}

CellValue t(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    // Errors pass through, so that they are not hidden behind the empty text given for other
    // values.
    if (v.isError() || v.isText())
        return v;
    return CellValue::text(QString());
}

CellValue n(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue v = ctx.scalar(args[0]);
    if (v.isError())
        return v;
    // Text is not converted here, even when it looks like a number; it falls through to 0. value()
    // is the function that parses text.
    if (v.isNumber() || v.isBoolean())
        return CellValue::number(v.numberValue());
    return CellValue::number(0);
}

CellValue charFunction(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    double code = 0;
    if (const ErrorCode e = integerArg(ctx, args, 0, &code); e != ErrorCode::None)
        return CellValue::error(e);
    // The range is checked before the cast to char16_t. The number is used directly as a UTF-16
    // unit, so 65 gives "A".
    if (code < 1 || code > 255)
        return CellValue::error(ErrorCode::Value);
    return CellValue::text(QString(QChar(char16_t(code))));
}

CellValue code(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return onText(ctx, args, [](const QString& t) {
        if (t.isEmpty())
            return CellValue::error(ErrorCode::Value);
        // The whole text is passed, but gbkCode looks at its first character only.
        return CellValue::number(gbkCode(t));
    });
}

CellValue clean(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    // The text is taken by value because removeIf edits it in place. Tabs and line breaks fall
    // below 32 and are removed; the blank, 32, stays.
    return onText(ctx, args, [](QString t) {
        t.removeIf([](QChar c) { return c.unicode() < 32; });
        return CellValue::text(t);
    });
}

} // namespace workbook::functions
