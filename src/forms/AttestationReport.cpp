/*
 * Writes a Word report from one sheet of a workbook: a heading, then the included rows of the body
 * as paragraphs or tables. The constructor collects the ranges whose names begin with "report",
 * and Build takes them out of names_ as it uses them. What remains once heading and body are taken
 * are the candidates for tables. Because the names are used up, one object serves for one Build.
 * Amounts in paragraphs are reformatted by evaluating parts of the cell's formula in a scratch
 * cell of the same sheet, so building changes the workbook for a while.
 */
#include "AttestationReport.h"

#include "CellAddress.h"
#include "DocxWriter.h"
#include "Figure.h"
#include "TZarnTemplate.h"
#include "Workbook.h"

#include <QLocale>
#include <cmath>

namespace {

const QString kReportFont = QStringLiteral("仿宋_GB2312");
const QString kIncreaseOrDecrease = QStringLiteral("增加(减少)");
const QString kRaiseOrLower = QStringLiteral("增提/减提");
constexpr int kScratchCol = 15;  // P
constexpr int kScratchRow = 0;   // 1
constexpr int kPartsCol = 12;    // M

// Empties the scratch cell when the report ends, however it ends.
class ScratchGuard {
public:
    ScratchGuard(workbook::Workbook& book, int sheet) : book_(book), sheet_(sheet) {}
    // Also runs on the early return of Build and when an exception passes through. The workbook
    // must outlive the guard, which holds only a reference.
    ~ScratchGuard() { book_.setCellValue(sheet_, kScratchCol, kScratchRow, workbook::CellValue()); }

private:
    workbook::Workbook& book_;
    int sheet_;
};

// The runs of digits in `text` that may go on with "." and ",".
QStringList numbersIn(const QString& text)
{
    // Example: "共1,234.00元5户" gives "1,234.00" and "5". A minus sign is not part of a run, so it
    // stays untouched in the text around the number.
    QStringList numbers;
    QString current;
    for (const QChar ch : text) {
        if (ch.isDigit() || (!current.isEmpty() && (ch == QLatin1Char('.') || ch == QLatin1Char(',')))) {
            current += ch;
            continue;
        }
        if (!current.isEmpty())
            numbers << current;
        current.clear();
    }
    if (!current.isEmpty())
        numbers << current;
    return numbers;
}

// "1234.00" without its ".00" when that follows its first "."; else as is.
QString withoutZeroCents(const QString& number)
{
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    if (dot >= 0 && number.mid(dot, 3) == QLatin1String(".00"))
        return number.left(dot) + number.mid(dot + 3);
    return number;
}

void replaceFirst(QString& text, const QString& what, const QString& with)
{
    const qsizetype at = text.indexOf(what);
    // indexOf finds an empty string at position 0, so without the second test an empty `what`
    // would insert text at the front.
    if (at >= 0 && !what.isEmpty())
        text.replace(at, what.size(), with);
}

// Writes `number` (without its separators, or without ".00" when only that
// form stands in `text`) in `text` as an amount "#,##0.00".
void writeAmountIn(QString& text, QString number)
{
    // Example: for "1,234.00" and the text "共1234元", "1234.00" is not found but "1234" is, and the
    // text becomes "共1,234.00元".
    number.remove(QLatin1Char(','));
    if (!text.contains(number))
        number = withoutZeroCents(number);
    if (!text.contains(number))
        return;
    const QString amount = FormatReportAmount(number);
    // An empty amount means the number could not be read as a figure; the text then stays as it
    // was.
    if (!amount.isEmpty())
        replaceFirst(text, number, amount);
}

} // namespace

QString FormatReportAmount(const QString& text)
{
    const std::optional<Figure> figure = Figure::Parse(text, Figure::Syntax{false, true});
    return figure ? figure->Fixed(2, true) : QString();
}

// Quotes only switch a flag and are not copied. Example: "A & B"&C5 gives the parts A & B and C5,
// since the blank and the "&" inside the quotes do not cut.
QStringList SplitReportFormula(const QString& formula)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar ch : formula) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (ch == QLatin1Char('&') || ch == QLatin1Char(' '))) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
            continue;
        }
        part += ch;
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

bool AttestationReport::HasReport(const workbook::Workbook& book)
{
    return book.findName(QStringLiteral("reportdata")) != nullptr;
}

// A captioned control whose index lies outside the workbook is passed over and the search goes on.
// `tpl` may be null; then only the defined name counts.
int AttestationReport::FindReportSheet(const workbook::Workbook& book, const TZarnTemplate* tpl)
{
    if (tpl)
        for (const auto& control : tpl->SheetControls())
            if (control && control->Caption == QLatin1String("自动生成报告") && control->SheetIndex >= 0
                && control->SheetIndex < book.sheetCount())
                return control->SheetIndex;
    // Without such a row the report sheet is the sheet of its body.
    const workbook::DefinedName* data = book.findName(QStringLiteral("reportdata"));
    return data ? data->sheet : -1;
}

AttestationReport::AttestationReport(workbook::Workbook& book, int reportSheet) : book_(book), sheet_(reportSheet)
{
    // A name with an expression is left out, as only plain ranges are used here. The order of the
    // workbook is kept, so the first match wins in later searches.
    for (const workbook::DefinedName& name : book.names())
        if (name.name.startsWith(QLatin1String("report")) && name.expression.isEmpty())
            names_.push_back({name.name, name.rect});
}

// Coordinates off the sheet read as empty text, so callers may probe columns to the right of a
// range, such as body.right + 2, at the edge of the sheet.
QString AttestationReport::text(int col, int row) const
{
    if (col < 0 || row < 0 || col >= workbook::kMaxColumns || row >= workbook::kMaxRows)
        return {};
    return book_.displayText(sheet_, col, row);
}

// One cell may list several parts, so the five cells are joined with commas and cut again.
// "C5,[D7]" in M1 and "E9" in M3 give C5, [D7] and E9. A comma therefore always separates two
// parts.
QStringList AttestationReport::FormattedParts() const
{
    QStringList cells;
    for (int row = 0; row < 5; ++row) {
        const QString t = text(kPartsCol, row).trimmed();
        if (!t.isEmpty())
            cells << t;
    }
    QStringList parts;
    for (const QString& part : cells.join(QLatin1Char(',')).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts;
}

bool AttestationReport::takeName(const QString& name, workbook::CellRect* rect)
{
    for (auto it = names_.begin(); it != names_.end(); ++it)
        if (it->name == name) {
            *rect = it->rect;
            // Erasing ends the life of the iterator, so the range is copied before and the loop is
            // left at once.
            names_.erase(it);
            return true;
        }
    return false;
}

// A missing name gives empty text, and its heading line stays blank. A name taken here can no
// longer be mistaken for a table in the body.
QString AttestationReport::firstCellText(const QString& name)
{
    workbook::CellRect rect;
    return takeName(name, &rect) ? text(rect.left, rect.top) : QString();
}

// Overwrites the scratch cell. The recalculation must come before the read, which would otherwise
// not reflect the new formula.
QString AttestationReport::evaluate(const QString& formula)
{
    book_.setCellText(sheet_, kScratchCol, kScratchRow, formula);
    book_.recalculate();
    return book_.displayText(sheet_, kScratchCol, kScratchRow);
}

// Returns the displayed text with listed amounts rewritten. Example: the formula ="税额"&C5&"元"
// shows 税额1234.5元. With C5 in the list, the text of C5 is looked up in the result, which becomes
// 税额1,234.50元.
QString AttestationReport::formatCell(int col, int row, const QStringList& listed)
{
    QString shown = text(col, row);
    const QString formula = book_.storedText(sheet_, col, row);
    // Only a formula that joins pieces with "&" has parts to match; other cells keep their
    // displayed text.
    if (listed.isEmpty() || !formula.startsWith(QLatin1Char('=')) || !formula.contains(QLatin1Char('&')))
        return shown;
    for (QString part : SplitReportFormula(formula.mid(1))) {
        // The list may mark a part in two ways: "=Sheet2!B3" for a reference to another sheet,
        // "[C5*2]" for an expression. A part not listed as it stands is tried in the matching
        // form.
        if (!listed.contains(part))
            part = part.contains(QLatin1Char('!')) ? QLatin1Char('=') + part : QLatin1Char('[') + part + QLatin1Char(']');
        if (!listed.contains(part))
            continue;
        QString result;
        if (part.startsWith(QLatin1Char('['))) {
            // Drops the brackets, so "[C5*2]" is evaluated as "=C5*2".
            const QString e = evaluate(QLatin1Char('=') + part.mid(1, part.size() - 2));
            QString f = e;
            for (const QString& number : numbersIn(e))
                writeAmountIn(f, number);
            // The numbers are changed in a copy of the evaluated text, which then replaces that
            // stretch as a whole. An equal number standing earlier in the cell is thus not hit by
            // mistake.
            replaceFirst(shown, e, f);
            continue;
        }
        if (part.startsWith(QLatin1Char('='))) {
            result = evaluate(part);
        } else {
            int c = 0, r = 0;
            // A listed part that is no cell name, such as plain wording, has no amount to look up.
            if (!workbook::parseCellName(part, &c, &r))
                continue;
            result = text(c, r).trimmed();
        }
        if (!result.isEmpty())
            writeAmountIn(shown, result);
    }
    return shown;
}

// Copies the included rows of a range into a new table. The last column of the range is not
// copied, and the column count comes from the filled cells of its first row.
void AttestationReport::writeTable(DocxWriter& doc, const workbook::CellRect& table, const workbook::CellRect& body)
{
    // A row counts when the body's last column and the one after it both show "0". Build applies
    // the same test to paragraphs.
    const auto included = [&](int row) {
        return text(body.right, row) == QLatin1String("0") && text(body.right + 1, row) == QLatin1String("0");
    };
    int columns = 0;
    for (int c = table.left; c < table.right; ++c)
        if (!text(c, table.top).isEmpty())
            ++columns;
    // Counted in a pass of its own, because addTable needs the size before cells can be filled.
    int rows = 0;
    for (int r = table.top; r <= table.bottom; ++r)
        if (included(r))
            ++rows;
    if (rows <= 0)
        return;
    // A copy, so setting the name here does not change the writer's current font.
    DocxWriter::Font font = doc.font();
    font.name = kReportFont;
    const int number = doc.addTable(rows, columns, font);
    doc.setHeadingRow(number);
    int n = 0;
    for (int r = table.top; r <= table.bottom; ++r) {
        if (!included(r))
            continue;
        // Table rows and columns are numbered from 1, and excluded rows leave no gap.
        ++n;
        for (int c = table.left; c < table.right; ++c) {
            const QString t = text(c, r);
            // A cell beyond the heading's columns has no place in the table.
            if (!t.isEmpty())
                doc.setCell(number, n, c - table.left + 1, t);
        }
    }
    doc.shadeFirstRow(number);
}

// Types the heading, then walks the body row by row. A row becomes a table if one of the remaining
// names starts in it, otherwise a paragraph.
void AttestationReport::Build(DocxWriter& doc)
{
    ScratchGuard scratch(book_, sheet_);
    const QStringList listed = FormattedParts();

    doc.setAlignment(DocxWriter::AlignCenter);
    doc.font().size = 18;
    doc.font().name = kReportFont;
    doc.font().bold = true;
    doc.typeParagraph();
    doc.typeParagraph();
    doc.typeText(firstCellText(QStringLiteral("reporttitle")));
    doc.typeParagraph();
    doc.setAlignment(DocxWriter::AlignCenter);
    doc.font().size = 14;
    // The writer keeps its font between calls, so the bold of the title has to be switched off
    // here.
    doc.font().bold = false;
    doc.typeText(firstCellText(QStringLiteral("reportno")));
    doc.typeParagraph();
    doc.setAlignment(DocxWriter::AlignCenter);
    doc.font().size = 14;
    doc.typeText(firstCellText(QStringLiteral("reportstoreno")));
    doc.typeParagraph();

    workbook::CellRect body;
    // Taken out before the loop; left in names_, the body would match its own first cell and be
    // written as a table.
    if (!takeName(QStringLiteral("reportdata"), &body))
        return;
    int skip = -1;
    for (int row = body.top; row <= body.bottom; ++row) {
        if (skip >= 0) {
            --skip;
            continue;
        }
        if (text(body.right, row) != QLatin1String("0") || text(body.right + 1, row) != QLatin1String("0"))
            continue;
        QString paragraph;
        bool startedTable = false;
        for (int col = body.left; col < body.right && !startedTable; ++col) {
            for (auto it = names_.begin(); it != names_.end(); ++it)
                if (it->rect.left == col && it->rect.top == row) {
                    // Copied because the erase below ends the life of the iterator.
                    const workbook::CellRect table = it->rect;
                    names_.erase(it);
                    writeTable(doc, table, body);
                    // The test above also skips at 0, so the counter is one less than the rows to
                    // pass over. A table in rows 10 to 14 gives 3, and rows 11 to 14 are skipped;
                    // a one-row table gives -1 and skips none.
                    skip = table.bottom - table.top - 1;
                    startedTable = true;
                    break;
                }
            if (!startedTable)
                paragraph += formatCell(col, row, listed);
        }
        if (startedTable)
            continue;
        // Comes before the code is read, so a row with code "3" still leaves an empty paragraph.
        doc.typeParagraph();
        // The wording code picks one side of a double phrase: with "1", "增加(减少)" becomes "减少".
        // Codes not named below leave the phrase as it is.
        const QString code = text(body.right + 2, row);
        if (code == QLatin1String("3"))
            continue;
        if (code == QLatin1String("0"))
            paragraph.replace(kIncreaseOrDecrease, QStringLiteral("增加"));
        else if (code == QLatin1String("1"))
            paragraph.replace(kIncreaseOrDecrease, QStringLiteral("减少"));
        else if (code == QLatin1String("4"))
            paragraph.replace(kRaiseOrLower, QStringLiteral("增提"));
        else if (code == QLatin1String("5"))
            paragraph.replace(kRaiseOrLower, QStringLiteral("减提"));
        // The heading left the writer centred and at size 14, so the body's settings must be made
        // before its text is typed.
        doc.setAlignment(DocxWriter::AlignJustify);
        doc.font().colour = 0;
        doc.font().size = 12;
        doc.font().name = kReportFont;
        doc.setLineSpacing(DocxWriter::Spacing1pt5);
        doc.typeText(paragraph);
    }
}
