// Lookup and reference functions: searching tables, places of ranges, and
// the ranges OFFSET, INDEX and INDIRECT make at evaluation.
#include "CellAddress.h"
#include "Formula.h"
#include "FunctionSupport.h"
#include "FunctionsBuiltin.h"

#include <cmath>

namespace workbook::functions {

namespace {

// One row or column of a table (range or array) as an operand of its own.
Operand lineOf(const Operand& table, bool column, int index)
{
    // A range is only narrowed, on the same sheet and without reading a cell. The index is 0-based
    // and isn't checked against the table here, so callers have to keep it inside.
    if (table.isRange) {
        CellRect r = table.rect;
        if (column)
            r.left = r.right = r.left + index;
        else
            r.top = r.bottom = r.top + index;
        return Operand::range(table.sheet, r);
    }
    // A single value is its own only row and column.
    if (!table.isArray())
        return table;
    // An array has no sheet to point into, so the line's values are copied into a new array one
    // row or one column wide.
    auto line = std::make_shared<ValueArray>();
    const ValueArray& a = *table.array;
    line->rows = column ? a.rows : 1;
    line->cols = column ? 1 : a.cols;
    for (int i = 0; i < (column ? a.rows : a.cols); ++i)
        line->values.push_back(column ? a.at(i, index) : a.at(index, i));
    Operand o;
    o.array = std::move(line);
    return o;
}

// How findInLine compares. VLOOKUP and HLOOKUP use Exact or NotAbove by their fourth argument,
// LOOKUP uses NotAbove, and MATCH maps type 0, positive and negative to the three in this order.
enum class Match { Exact, NotAbove, NotBelow };

// The 0-based place of key in a line of values, or -1. Exact: the first
// equal value of the key's kind (text by * ? ~ wildcards when allowed);
// NotAbove: in ascending data the last value of the key's kind not above it,
// stopping at the first above; NotBelow: the same for descending data.
int findInLine(const EvaluationContext& ctx, const Operand& line, const CellValue& key, Match how, bool wildcards)
{
    const ValueGrid grid(ctx, line);
    // A single cell counts as vertical, which is harmless since its row and column are both 0.
    const bool vertical = grid.cols() == 1;
    int found = -1;
    bool stop = false;
    // Only an exact search for text that holds wildcards needs a pattern; it is built once, ahead
    // of the walk over the cells.
    const bool wild = how == Match::Exact && wildcards && key.isText() && hasWildcards(key.textValue());
    const QRegularExpression pattern = wild ? wildcardPattern(key.textValue()) : QRegularExpression();
    grid.forEach([&](int r, int c, const CellValue& v) {
        // The callback can't end the walk itself, so after a decision the remaining calls do
        // nothing. Without this a later equal value would replace the first exact match.
        if (stop)
            return;
        const int at = vertical ? r : c;
        if (how == Match::Exact) {
            // The types must agree before values are compared, so the number 1 doesn't match the
            // text "1".
            if (wild ? (v.isText() && pattern.match(v.textValue()).hasMatch())
                     : (v.type() == key.type() && compareValues(v, key) == 0)) {
                found = at;
                stop = true;
            }
            return;
        }
        // Values of another kind are skipped and don't end the search, so a text heading above a
        // column of numbers does no harm.
        if (v.type() != key.type())
            return;
        const int cmp = compareValues(v, key);
        // With 10, 20, 20, 30 and key 25, found moves through 0, 1 and 2, then 30 stops the walk:
        // the last of equal values wins. Key 5 stops at the first value and leaves -1. Unsorted
        // data ends the search at the first value past the key, whatever follows.
        if (how == Match::NotAbove ? cmp <= 0 : cmp >= 0)
            found = at;
        else
            stop = true;
    });
    return found;
}

// VLOOKUP and HLOOKUP.
CellValue tableLookup(const EvaluationContext& ctx, const std::vector<Operand>& args, bool vertical)
{
    const CellValue key = ctx.scalar(args[0]);
    if (key.isError())
        return key;
    if (!args[1].isRange && !args[1].isArray())
        return CellValue::error(ErrorCode::Value);
    double index = 0;
    if (const ErrorCode e = integerArg(ctx, args, 2, &index); e != ErrorCode::None)
        return CellValue::error(e);
    // An absent fourth argument means an approximate search, which relies on ascending keys.
    bool approximate = true;
    if (const ErrorCode e = booleanArg(ctx, args, 3, &approximate, true); e != ErrorCode::None)
        return CellValue::error(e);
    const ValueGrid table(ctx, args[1]);
    // The two bounds answer differently: an index below 1 is a #VALUE! error, one beyond the table
    // a #REF! error.
    if (index < 1)
        return CellValue::error(ErrorCode::Value);
    if (index > (vertical ? table.cols() : table.rows()))
        return CellValue::error(ErrorCode::Ref);
    // The keys are the table's first column for VLOOKUP and its first row for HLOOKUP. The
    // wildcard flag has an effect only when the search is exact.
    const int found = findInLine(ctx, lineOf(args[1], vertical, 0), key, approximate ? Match::NotAbove : Match::Exact, true);
    if (found < 0)
        return CellValue::error(ErrorCode::NA);
    // The index is 1-based and counts the key line itself: VLOOKUP with index 3 and a match at
    // place 4 reads at(4, 2).
    return vertical ? table.at(found, int(index) - 1) : table.at(int(index) - 1, found);
}

// The i-th value of a range or array read row by row.
CellValue nth(const ValueGrid& grid, int i)
{
    // In a grid of 3 columns i = 4 is row 1, column 1. In a single column i / 1 is the row and the
    // column stays 0, so both directions of a vector work.
    const int cols = grid.cols();
    return grid.at(i / cols, i % cols);
}

bool isLine(const ValueGrid& g)
{
    return g.rows() == 1 || g.cols() == 1;
}

// Accepts or rejects and doesn't trim: a rectangle that leaves the sheet or is inverted sets ok to
// false and comes back empty. The bounds arrive as long long, so they are checked before being
// narrowed to int.
CellRect clampRect(long long left, long long top, long long right, long long bottom, bool* ok)
{
    *ok = left >= 0 && top >= 0 && right < kMaxColumns && bottom < kMaxRows && left <= right && top <= bottom;
    return *ok ? CellRect{int(left), int(top), int(right), int(bottom)} : CellRect{};
}

Operand refError()
{
    return Operand::of(CellValue::error(ErrorCode::Ref));
}

// "R1C1", "R[-1]C[2]", "RC", "R2C3:R4C5" relative to the formula's cell.
bool r1c1Cell(QStringView t, int baseCol, int baseRow, int* col, int* row)
{
    // The cursor is shared by both calls of part, which therefore have to run in order, the row
    // first and then the column.
    qsizetype i = 0;
    auto part = [&](QChar letter, int base, int* out) {
        if (i >= t.size() || t[i].toUpper() != letter)
            return false;
        ++i;
        bool relative = i < t.size() && t[i] == u'[';
        if (relative)
            ++i;
        const qsizetype begin = i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
            ++i;
        while (i < t.size() && t[i].isDigit())
            ++i;
        QStringView digits = t.sliced(begin, i - begin);
        if (relative) {
            if (i >= t.size() || t[i] != u']')
                return false;
            ++i;
        }
        bool ok = true;
        // With a 0-based base row of 4, "R[-1]" gives 3, a bare "R" gives 4 and "R1" gives 0. "R0"
        // comes out as -1, which the caller's clampRect refuses.
        const long long n = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
        // Empty brackets are an error although a bare letter is not. The limit on n keeps the sum
        // with base within int.
        if (!ok || (digits.isEmpty() && relative) || std::llabs(n) > kMaxRows)
            return false;
        *out = int(relative || digits.isEmpty() ? base + n : n - 1);
        return true;
    };
    // Both parts must succeed and use up the text, so trailing characters make it no reference.
    return part(u'R', baseRow, row) && part(u'C', baseCol, col) && i == t.size();
}

} // namespace

CellValue vlookup(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return tableLookup(ctx, args, true);
}

CellValue hlookup(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return tableLookup(ctx, args, false);
}

// Always searches approximately, so the keys must be ascending. The answer comes from the table's
// last line or, with a third argument, from the same place in a separate vector.
CellValue lookup(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue key = ctx.scalar(args[0]);
    if (key.isError())
        return key;
    if (!args[1].isRange && !args[1].isArray())
        return CellValue::error(ErrorCode::Value);
    const ValueGrid where(ctx, args[1]);
    // Without a result vector a table is searched along its longer side (the
    // first column when it is at least as tall as wide) and gives its last line.
    const bool vertical = where.rows() >= where.cols();
    const Operand line = lineOf(args[1], vertical, 0);
    const int found = findInLine(ctx, line, key, Match::NotAbove, false);
    if (found < 0)
        return CellValue::error(ErrorCode::NA);
    if (args.size() < 3)
        return vertical ? where.at(found, where.cols() - 1) : where.at(where.rows() - 1, found);
    if (!args[2].isRange && !args[2].isArray())
        return CellValue::error(ErrorCode::Value);
    const ValueGrid result(ctx, args[2]);
    if (!isLine(result))
        return CellValue::error(ErrorCode::NA);
    // The result vector may run in the other direction or have another length; only the place
    // counts. A match at place 4 needs at least 5 values there.
    if (found >= result.rows() * result.cols())
        return CellValue::error(ErrorCode::NA);
    return nth(result, found);
}

CellValue match(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const CellValue key = ctx.scalar(args[0]);
    if (key.isError())
        return key;
    double type = 1;
    if (!isMissing(args, 2))
        if (const ErrorCode e = integerArg(ctx, args, 2, &type); e != ErrorCode::None)
            return CellValue::error(e);
    if (!args[1].isRange && !args[1].isArray())
        return CellValue::error(ErrorCode::NA);
    const ValueGrid grid(ctx, args[1]);
    if (!isLine(grid))
        return CellValue::error(ErrorCode::NA);
    // Only the sign of the type matters, so 5 acts like 1.
    const Match how = type == 0 ? Match::Exact : (type > 0 ? Match::NotAbove : Match::NotBelow);
    const int found = findInLine(ctx, args[1], key, how, true);
    // findInLine counts from 0 and MATCH from 1, hence the + 1 and the separate test for -1.
    return found < 0 ? CellValue::error(ErrorCode::NA) : CellValue::number(found + 1);
}

// Picks a cell, a whole row or a whole column by 1-based numbers, where 0 stands for all rows or
// all columns. A range gives a narrowed range, so the result can still serve as a reference; an
// array gives a value or a new array.
Operand index(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const Operand& table = args[0];
    double row = 0, col = 0, area = 1;
    if (const ErrorCode e = integerArg(ctx, args, 1, &row); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    if (!isMissing(args, 2))
        if (const ErrorCode e = integerArg(ctx, args, 2, &col); e != ErrorCode::None)
            return Operand::of(CellValue::error(e));
    if (!isMissing(args, 3))
        if (const ErrorCode e = integerArg(ctx, args, 3, &area); e != ErrorCode::None)
            return Operand::of(CellValue::error(e));
    if (row < 0 || col < 0)
        return Operand::of(CellValue::error(ErrorCode::Value));
    if (area != 1)
        return refError();
    // A single value acts as a table of one cell: 0 and 1 are valid, anything higher is a #REF!
    // error.
    if (!table.isRange && !table.isArray()) {
        if (row > 1 || col > 1)
            return refError();
        return table;
    }
    const ValueGrid grid(ctx, table);
    // One index into a single row picks a column.
    if (args.size() == 2 && grid.rows() == 1 && grid.cols() > 1) {
        // INDEX(A1:E1, 3) means the third column, so the index moves from row to col before the
        // bounds are checked. Passing a column argument, even an empty one, keeps the first index
        // a row.
        col = row;
        row = 0;
        if (col == 0)
            return table;
    }
    if (row > grid.rows() || col > grid.cols())
        return refError();
    if (table.isRange) {
        // Each direction is narrowed only when its index is above 0: row 2 with column 0 fixes top
        // and bottom and keeps the full width.
        CellRect r = table.rect;
        if (row > 0)
            r.top = r.bottom = r.top + int(row) - 1;
        if (col > 0)
            r.left = r.right = r.left + int(col) - 1;
        return Operand::range(table.sheet, r);
    }
    if (row > 0 && col > 0)
        return Operand::of(grid.at(int(row) - 1, int(col) - 1));
    if (row == 0 && col == 0)
        return table;
    // A whole row of a one-column array is just one value and is returned as such, not as a 1 by 1
    // array; the next case does the same for a column of a one-row array.
    if (col == 0 && grid.cols() == 1)
        return Operand::of(grid.at(int(row) - 1, 0));
    if (row == 0 && grid.rows() == 1)
        return Operand::of(grid.at(0, int(col) - 1));
    // Exactly one index is 0 here, since the earlier cases have returned. A row of 0 asks for a
    // whole column, and otherwise a whole row is taken.
    return lineOf(table, row == 0, row == 0 ? int(col) - 1 : int(row) - 1);
}

namespace {
// ROW and COLUMN: the first row or column of a range, or of the formula's cell.
CellValue place(const EvaluationContext& ctx, const std::vector<Operand>& args, bool isRow)
{
    // Without an argument the formula's own cell is meant. Positions are stored from 0 and shown
    // from 1.
    if (isMissing(args, 0))
        return CellValue::number((isRow ? ctx.formulaRow() : ctx.formulaColumn()) + 1);
    if (!args[0].isRange)
        return CellValue::error(ErrorCode::Value);
    return CellValue::number((isRow ? args[0].rect.top : args[0].rect.left) + 1);
}

// ROWS and COLUMNS of a range or array.
CellValue extent(const EvaluationContext& ctx, const std::vector<Operand>& args, bool isRows)
{
    // An error given as the argument is passed on; any other single value is a #VALUE! error.
    if (!args[0].isRange && !args[0].isArray())
        return args[0].value.isError() ? args[0].value : CellValue::error(ErrorCode::Value);
    const ValueGrid grid(ctx, args[0]);
    return CellValue::number(isRows ? grid.rows() : grid.cols());
}
} // namespace

CellValue row(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return place(ctx, args, true);
}

CellValue column(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return place(ctx, args, false);
}

CellValue rows(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return extent(ctx, args, true);
}

CellValue columns(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    return extent(ctx, args, false);
}

// Moves the base range by rows and columns and optionally resizes it. The cells of the base aren't
// read, only its sheet and rectangle.
Operand offset(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    const Operand& base = args[0];
    if (!base.isRange)
        return Operand::of(base.value.isError() ? base.value : CellValue::error(ErrorCode::Value));
    // Height and width start as the base's own, so an omitted size keeps its shape.
    double dRow = 0, dCol = 0, height = base.rect.height(), width = base.rect.width();
    if (const ErrorCode e = integerArg(ctx, args, 1, &dRow); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    if (const ErrorCode e = integerArg(ctx, args, 2, &dCol); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    if (!isMissing(args, 3))
        if (const ErrorCode e = integerArg(ctx, args, 3, &height); e != ErrorCode::None)
            return Operand::of(CellValue::error(e));
    if (!isMissing(args, 4))
        if (const ErrorCode e = integerArg(ctx, args, 4, &width); e != ErrorCode::None)
            return Operand::of(CellValue::error(e));
    // Limits the amounts while they are still doubles, so that the conversions and sums below
    // can't overflow.
    if (height < 1 || width < 1 || std::fabs(dRow) > kMaxRows || std::fabs(dCol) > kMaxColumns || height > kMaxRows
        || width > kMaxColumns)
        return refError();
    const long long top = base.rect.top + (long long)(dRow), left = base.rect.left + (long long)(dCol);
    bool ok = false;
    // Right and bottom are inclusive, hence the - 1. From B2 (top 1) with 2 rows down and height
    // 3, top is 3 and bottom 5, which are rows 4 to 6.
    const CellRect r = clampRect(left, top, left + (long long)(width) - 1, top + (long long)(height) - 1, &ok);
    if (!ok)
        return refError();
    // Reports the range to the context only after the bounds check, so a failed call leaves
    // nothing noted.
    ctx.noteDynamicRange(base.sheet, r);
    return Operand::range(base.sheet, r);
}

// Turns text into a range in one of two notations: A1 goes through the formula parser, R1C1
// through r1c1Cell. Either way the result is noted with the context at the end, and text that
// names no range gives a #REF! error.
Operand indirect(const EvaluationContext& ctx, const std::vector<Operand>& args)
{
    QString text;
    if (const ErrorCode e = textArg(ctx, args, 0, &text); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    bool a1 = true;
    if (const ErrorCode e = booleanArg(ctx, args, 1, &a1, true); e != ErrorCode::None)
        return Operand::of(CellValue::error(e));
    text = text.trimmed();
    Operand out;
    if (a1) {
        // The text as a formula of one reference or one defined name.
        const SheetNames names{[](int) { return QString(); }, [&ctx](const QString& c) { return ctx.sheetIndex(c); }};
        const auto f = Formula::parse(u'=' + text, ctx.formulaSheet(), names);
        // An invalid parse leaves n null, which fails both tests below and ends in refError. So
        // does a valid formula of another kind, such as A1+1.
        const FormulaNode* n = f->isValid() ? f->root() : nullptr;
        if (n && n->kind == FormulaNode::Kind::Reference)
            out = Operand::range(n->sheet, {n->col1, n->row1, n->col2, n->row2});
        else if (!(n && n->kind == FormulaNode::Kind::Name && ctx.nameRange(*n, &out)))
            return refError();
    } else {
        int sheet = ctx.formulaSheet();
        QString cells = text;
        // Splits at the last '!', so a caption may contain one itself. Outer quotes are removed
        // and doubled ones halved: 'It''s' becomes It's. Without a caption the formula's own sheet
        // stays.
        if (const qsizetype bang = text.lastIndexOf(u'!'); bang >= 0) {
            QString caption = text.left(bang);
            if (caption.size() >= 2 && caption.startsWith(u'\'') && caption.endsWith(u'\''))
                caption = caption.mid(1, caption.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            sheet = ctx.sheetIndex(caption);
            cells = text.mid(bang + 1);
        }
        const auto parts = QStringView(cells).split(u':');
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        const int bc = ctx.formulaColumn(), br = ctx.formulaRow();
        // Without a colon the first and last part are the same piece, so a single cell becomes a
        // range of one cell. The sheet is tested first, so a negative index from the caption
        // lookup ends here.
        if (sheet < 0 || parts.size() > 2 || !r1c1Cell(parts[0], bc, br, &c1, &r1)
            || !r1c1Cell(parts.back(), bc, br, &c2, &r2))
            return refError();
        bool ok = false;
        // The corners may come in either order: R4C5:R2C3 gives the same range as R2C3:R4C5.
        const CellRect r = clampRect(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2), &ok);
        if (!ok)
            return refError();
        out = Operand::range(sheet, r);
    }
    ctx.noteDynamicRange(out.sheet, out.rect);
    return out;
}

} // namespace workbook::functions
