/*
 * Decides what may be entered in a report cell and how it is stored. An entry is first written to
 * the workbook; the checks then read it back from there, so a cell must be filled before it is
 * checked. Checkbox, date and list cells are tested against their permitted values, then come
 * character set, the template's own check and the length limit. Functions that can refuse return a
 * message, and an empty string means accepted. A refusal may leave the new entry in the cell, so a
 * caller that wants the old content back saves it first and restores it.
 */
#include "CellEditChecks.h"

#include "DateText.h"
#include "Figure.h"
#include "GbkCodec.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "TZarnTemplate.h"
#include "Workbook.h"

#include <algorithm>

namespace CellEditChecks {
namespace {

// Length in UTF-16 units of the character that starts at `i`.
qsizetype characterSize(const QString& text, qsizetype i)
{
    // A surrogate without its partner counts as one unit, so loops that step by this size still
    // advance over malformed text.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

// The editor's text format; the workbook's own "@" format is one as well.
constexpr int kTextFormat = 35;
// The built-in amount formats "0.00" and "#,##0.00".
constexpr int kAmountFormat = 2;
constexpr int kGroupedAmountFormat = 4;

// Narrower than QChar::isDigit, which also accepts the digits of other scripts, such as the
// full-width "１".
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text as the workbook reads typed text; from a file, never a formula.
void writeEntry(workbook::Workbook& book, int sheet, int col, int row, const QString& text, EntrySource source)
{
    // An imported "=A1+1" is stored as raw text. A lone "=" is too short to be a formula and takes
    // the ordinary path.
    if (source == EntrySource::Imported && text.size() > 1 && text.startsWith(u'='))
        book.setCellRawText(sheet, col, row, text);
    else
        book.setCellText(sheet, col, row, text);
}

} // namespace

// Counts the significant digits of a typed number, or gives -1 if the text is not one. "0012.3400"
// has 4 (12 and 34), "-1,234.5%" has 5, "1200" has 4, and "0" has 0. Exponents such as "1e5" are
// not accepted.
int TypedNumberDigits(const QString& text)
{
    QStringView t = QStringView(text).trimmed();
    if (t.endsWith(u'%'))
        t.chop(1);
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-'))
        t = t.sliced(1);
    const qsizetype point = t.indexOf(u'.');
    const QStringView whole = point < 0 ? t : t.left(point);
    const QStringView fraction = point < 0 ? QStringView() : t.sliced(point + 1);
    // A "," only between groups of three digits, as figures are read:
    // "1,234" but not ",1", "1," or "1,2,3".
    if (whole.contains(u',') && !Figure::Parse(whole, Figure::Syntax{true, false}))
        return -1;
    QString integerDigits;
    for (const QChar c : whole) {
        if (c == u',')
            continue;
        if (!isAsciiDigit(c))
            return -1;
        integerDigits += c;
    }
    for (const QChar c : fraction)
        if (!isAsciiDigit(c))
            return -1;
    // Catches empty text, a lone sign and a lone point, which pass the digit loops because there
    // is nothing to test.
    if (integerDigits.isEmpty() && fraction.isEmpty())
        return -1;
    QStringView significant = integerDigits;
    while (!significant.isEmpty() && significant.front() == u'0')
        significant = significant.sliced(1);
    // Zeros at the end of the fraction add no precision. "0.0050" becomes "005" here and "5"
    // below, so it counts as one digit.
    QStringView decimals = fraction;
    while (!decimals.isEmpty() && decimals.back() == u'0')
        decimals.chop(1);
    // Below 1 the zeros after the point only place the figure.
    if (significant.isEmpty())
        while (!decimals.isEmpty() && decimals.front() == u'0')
            decimals = decimals.sliced(1);
    return int(significant.size() + decimals.size());
}

// Rounds on the digits of the text, halves away from zero, so binary fractions play no part:
// "1.005" to two places gives "1.01", although the nearest double lies below 1.005. Text that is
// not a plain number, such as "", ".5", "5." or "1,234", gives an empty string. `decimals` must
// not be negative.
QString RoundDecimalText(QStringView text, int decimals)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-')) {
        negative = t.front() == u'-';
        t = t.sliced(1);
    }
    const qsizetype point = t.indexOf(u'.');
    const QStringView whole = point < 0 ? t : t.left(point);
    const QStringView fraction = point < 0 ? QStringView() : t.sliced(point + 1);
    if (whole.isEmpty() || (point >= 0 && fraction.isEmpty()))
        return {};
    for (const QStringView part : {whole, fraction})
        for (const QChar c : part)
            if (!isAsciiDigit(c))
                return {};
    // The kept digits, the integer part then `decimals` places of fraction.
    QString digits = whole.toString() + fraction.left(decimals).toString().leftJustified(decimals, u'0');
    // The first dropped digit alone decides. For "9.995" the kept digits "999" turn into "000" as
    // the carry runs left.
    if (fraction.size() > decimals && fraction[decimals] >= u'5') {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        // The carry ran past the first digit, so a new one is needed: "000" becomes "1000", which
        // is read as "10.00".
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    // Splits the digits by counting from the right, because a carry may have made the integer part
    // longer. Leading zeros go, but one digit always stays: "007.5" gives "7.50".
    QStringView integer = QStringView(digits).left(digits.size() - decimals);
    while (integer.size() > 1 && integer.front() == u'0')
        integer = integer.sliced(1);
    QString rounded = integer.toString();
    if (decimals > 0)
        rounded += u'.' + digits.right(decimals);
    // A figure that rounds to nothing has no sign.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0'; });
    return negative && !zero ? u'-' + rounded : rounded;
}

bool IsTextCell(const workbook::Workbook& book, int sheet, int col, int row)
{
    return IsTextCell(book, book.cellStyle(sheet, col, row));
}

bool IsAmountCell(const workbook::CellStyle& style)
{
    return style.numberFormat == kAmountFormat || style.numberFormat == kGroupedAmountFormat;
}

// Gives the amount as a cell with two decimals keeps it, or an empty string if the text is no
// plain number. Commas are accepted only where they group thousands, so "1,2,3" gives an empty
// string.
QString KeptAmountText(const QString& text)
{
    if (!text.contains(u','))
        return RoundDecimalText(text, kAmountDecimals);
    const std::optional<Figure> grouped = Figure::Parse(text, Figure::Syntax{true, false});
    return grouped ? RoundDecimalText(grouped->Text(), kAmountDecimals) : QString();
}

// An amount is counted after rounding, so a long tail of decimals is no reason to refuse it:
// "0.12345678901234567890" is kept as "0.12" and has 2 digits. Text that cannot be rounded is
// counted as typed; if it is no number, the count of -1 stays below the limit.
bool HasTooManyDigits(const workbook::Workbook& book, const workbook::CellStyle& style, const QString& text)
{
    if (IsTextCell(book, style))
        return false;
    const QString kept = IsAmountCell(style) ? KeptAmountText(text) : QString();
    return TypedNumberDigits(kept.isEmpty() ? text : kept) > kMaxNumberDigits;
}

// A cell in the General format has no declared type, so the alignment decides: aligned right it
// takes figures, otherwise text.
bool IsTextCell(const workbook::Workbook& book, const workbook::CellStyle& style)
{
    if (style.numberFormat == kTextFormat)
        return true;
    switch (workbook::NumberFormat::kind(book, style.numberFormat)) {
    case workbook::NumberFormat::Kind::Text: return true;
    case workbook::NumberFormat::Kind::General: return style.alignment != workbook::HorizontalAlignment::Right;
    default: return false;
    }
}

// Writes the entry and returns an empty string, or returns the refusal without touching the cell
// when the number has too many digits.
QString EnterTyped(workbook::Workbook& book, int sheet, int col, int row, const QString& typed, EntrySource source)
{
    const workbook::CellStyle style = book.cellStyle(sheet, col, row);
    if (HasTooManyDigits(book, style, typed))
        return QString::fromUtf16(kTooManyDigitsRefusal);
    const bool textCell = IsTextCell(book, style);
    writeEntry(book, sheet, col, row, typed, source);
    // Fetched after the write, to see what the workbook made of the text. In a text cell "007" may
    // have been read as the number 7, whose text "7" differs from the entry, so "007" is put back
    // as raw text. "12" comes back unchanged and may stay a number.
    const workbook::Cell* cell = book.cell(sheet, col, row);
    // A text cell keeps what was typed unless the figure gives it back
    // whole; more digits than a figure keeps (a 16-digit number, which a
    // double may still hold) are text too.
    if (textCell && cell && !cell->hasFormula() && cell->value.isNumber()
        && (workbook::numberToText(cell->value.numberValue()) != typed.trimmed()
            || TypedNumberDigits(typed) > kMaxNumberDigits))
        book.setCellRawText(sheet, col, row, typed);
    return {};
}

// Returns a copy, so later writes to the workbook do not alter it. No value means that there was
// no cell.
std::optional<workbook::Cell> SaveCell(const workbook::Workbook& book, int sheet, int col, int row)
{
    const workbook::Cell* cell = book.cell(sheet, col, row);
    return cell ? std::optional(*cell) : std::nullopt;
}

// Puts back the formula if there was one, otherwise the value; a cell that did not exist is
// emptied. The other saved properties, such as the style, are not written.
void RestoreCell(workbook::Workbook& book, int sheet, int col, int row, const std::optional<workbook::Cell>& saved)
{
    if (!saved)
        book.setCellValue(sheet, col, row, {});
    else if (saved->hasFormula())
        book.setCellFormula(sheet, col, row, saved->formula);
    else
        book.setCellValue(sheet, col, row, saved->value);
}

// Both limits belong to the range. An invalid date is refused before it is compared.
bool IsCellDate(const QDate& date)
{
    return date.isValid() && date >= FirstCellDate() && date <= LastCellDate();
}

QString CellDateRangeNote()
{
    return QStringLiteral("日期应在%1至%2之间。")
        .arg(FirstCellDate().toString(Qt::ISODate), LastCellDate().toString(Qt::ISODate));
}

// Eight digits are read as year, month and day: "20261214" is 14 December 2026, while "20261314"
// makes an invalid QDate and so a message. Other text goes to ParseDateText.
QString ReadCellDate(const QString& text, QDate* date)
{
    const QString t = text.trimmed();
    QDate read;
    if (t.size() == 8 && std::all_of(t.cbegin(), t.cend(), isAsciiDigit))
        read = QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.right(2).toInt());
    else
        read = ParseDateText(t).date();
    return CellDateNote(read, t, date);
}

// Sets `date` only when the result is empty, so a caller must check the message before using it.
QString CellDateNote(const QDate& read, const QString& text, QDate* date)
{
    if (!read.isValid())
        return QStringLiteral("“%1”不是有效的日期，请按年月日输入，如2026-12-14或20261214。").arg(text.trimmed());
    if (!IsCellDate(read))
        return CellDateRangeNote();
    *date = read;
    return {};
}

// The limit on a cell counts bytes, not characters: in GBK a Chinese character takes two and an
// ASCII one takes one, so "报表A" has 5.
int GbkLength(const QString& text)
{
    return int(gbk::Encode(text).size());
}

bool ExceedsCellLimit(const QString& text)
{
    return GbkLength(text) > kMaxCellBytes;
}

// Adds up whole characters and stops before the first one that would pass the limit. With one byte
// left, a two-byte character is dropped and not split.
QString CutToCellLimit(const QString& text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const int charBytes = GbkLength(text.mid(i, size));
        if (bytes + charBytes > kMaxCellBytes)
            return text.left(i);
        bytes += charBytes;
        i += size;
    }
    return text;
}

// Lists each such character once, in order of appearance, ready for the warning.
QString UnencodableCharacters(const QString& text)
{
    QString found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const QString character = text.mid(i, size);
        if (!gbk::CanEncode(character) && !found.contains(character))
            found += character;
        i += size;
    }
    return found;
}

QString WithoutUnencodable(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const QString character = text.mid(i, size);
        if (gbk::CanEncode(character))
            kept += character;
        i += size;
    }
    return kept;
}

QString UnencodableWarning(const QString& characters)
{
    return QStringLiteral("报表单元格不能保存以下字符：%1\r\n这些字符已被删除。").arg(characters);
}

// A cell that holds both code and name accepts the code alone or code and name together: for the
// code "01" with the name "甲", the choices are "01" and "01 甲". QMap keeps them in the order of
// the codes.
QStringList ListChoices(const QMap<QString, QString>& codes, const ListCell& cell)
{
    QStringList choices;
    for (auto it = codes.begin(); it != codes.end(); ++it) {
        if (cell.CodeCell && cell.NameCell)
            choices << it.key() << it.key() + u' ' + it.value();
        else
            choices << (cell.NameCell ? it.value() : it.key());
    }
    return choices;
}

// Empty text is accepted, so a cell can be cleared. With Multiple, each piece between commas must
// be a choice of its own. Pieces are not trimmed, so "01, 02" fails if only "02" is listed.
bool IsListValue(const QMap<QString, QString>& codes, const QString& text, const ListCell& cell)
{
    if (text.isEmpty())
        return true;
    const QStringList choices = ListChoices(codes, cell);
    const QStringList entries = cell.Multiple ? text.split(u',') : QStringList{text};
    for (const QString& entry : entries)
        if (!choices.contains(entry))
            return false;
    return true;
}

QString ChoiceWarning(const QStringList& choices)
{
    QString warning = QString::fromUtf16(kInvalidInputWarning);
    QStringList shown = choices;
    // A checkbox may use an empty text as one of its states, which would show up as a gap in the
    // list.
    shown.removeAll(QString());
    if (!shown.isEmpty())
        warning += QStringLiteral("\r\n可选的值：") + shown.join(QStringLiteral("、"));
    return warning;
}

// Works on an entry that is already in the cell. `entered` is the text as typed, which the
// workbook may have stored in another form.
QString CheckFinishedEdit(TZarnTemplate& engine, int sheet, int col, int row, const QString& entered,
                          const Prompts& prompts)
{
    workbook::Workbook& book = engine.Workbook();

    QString typed = entered;
    const QString refused = UnencodableCharacters(typed);
    if (!refused.isEmpty()) {
        prompts.Warn(UnencodableWarning(refused));
        typed = WithoutUnencodable(typed);
        // The cell still holds the uncleaned text, so the cleaned one is written again before the
        // following checks read the cell.
        if (QString refusal = EnterTyped(book, sheet, col, row, typed); !refusal.isEmpty())
            return refusal;
    }

    // Text is never taken for a figure: the entry is refused and the caller
    // puts back what the cell held, so a typo does not erase a figure.
    const QString correction = engine.CheckCellInput(sheet, col, row, typed.trimmed());
    if (!correction.trimmed().isEmpty())
        return QString::fromUtf16(kInvalidInputWarning);

    // Measures what the workbook stores, not what was typed. The question is asked only for text
    // that is too long, and only a yes cuts it.
    const QString stored = book.storedText(sheet, col, row);
    if (ExceedsCellLimit(stored) && prompts.Ask(QString::fromUtf16(kTooLongQuestion)))
        EnterTyped(book, sheet, col, row, CutToCellLimit(stored));  // a cut text is no figure of a figure cell
    return {};
}

// Date cells bypass the digit limit and the handling of text cells. RefusedClickEntry reads their
// stored text later and rewrites it as a date.
QString EnterEntry(TZarnTemplate& engine, int sheet, int col, int row, const QString& text, EntrySource source)
{
    if (engine.IsDateCell(sheet, col, row)) {
        writeEntry(engine.Workbook(), sheet, col, row, text, source);
        return {};
    }
    return EnterTyped(engine.Workbook(), sheet, col, row, text, source);
}

// Tests the stored content of a checkbox, date or list cell. The first kind that fits decides; a
// cell of none of these kinds is accepted. Despite its question-like result it can also write: a
// valid date is brought into its short form.
QString RefusedClickEntry(TZarnTemplate& engine, int sheet, int col, int row, const CodeTables& codes)
{
    workbook::Workbook& book = engine.Workbook();
    const QString text = book.storedText(sheet, col, row);
    if (const TOTCheckbox* box = engine.FindCheckbox(sheet, col, row)) {
        if (text == box->On || text == box->Off || text.isEmpty())
            return {};
        return ChoiceWarning({box->On, box->Off});
    }
    if (engine.IsDateCell(sheet, col, row)) {
        if (text.trimmed().isEmpty())
            return {};
        QDate date;
        const QString problem = ReadCellDate(text, &date);
        if (!problem.isEmpty())
            return QString::fromUtf16(kInvalidInputWarning) + QStringLiteral("\r\n") + problem;
        // Text with a blank inside may carry a time after the date, so it is left as entered. The
        // comparison avoids a write when nothing would change.
        if (const QString shown = FormatShortDate(date); !text.trimmed().contains(u' ') && text.trimmed() != shown)
            book.setCellText(sheet, col, row, shown);
        return {};
    }
    TZarnTemplate::ListValueCells cells;
    // Without a source of code tables list cells cannot be checked and are accepted.
    if (!codes || !engine.GetListValueDef(sheet, col, row, cells))
        return {};
    // A list may spread code and name over two cells or keep them in one. If both positions are
    // this cell, both flags are set and ListChoices offers the combined form.
    const ListCell kind{cells.CodeCell.Col == col && cells.CodeCell.Row == row,
                        cells.NameCell.Col == col && cells.NameCell.Row == row, cells.Multiple};
    const QMap<QString, QString> table = codes(cells.CodeTable);
    if (IsListValue(table, text, kind))
        return {};
    return ChoiceWarning(ListChoices(table, kind));
}

QString CheckEntered(TZarnTemplate& engine, int sheet, int col, int row, const QString& entered,
                     const CodeTables& codes, const Prompts& prompts)
{
    // Runs first, so an entry that is refused here raises none of the prompts of
    // CheckFinishedEdit.
    if (QString refusal = RefusedClickEntry(engine, sheet, col, row, codes); !refusal.isEmpty())
        return refusal;
    return CheckFinishedEdit(engine, sheet, col, row, entered, prompts);
}

// The full path for one entry: write, then check. If the write is refused the cell is unchanged;
// if a later check refuses, the entry is still in the cell, so the caller needs a SaveCell made
// before this call to undo it.
QString EnterChecked(TZarnTemplate& engine, int sheet, int col, int row, const QString& text, EntrySource source,
                     const CodeTables& codes, const Prompts& prompts)
{
    if (QString refusal = EnterEntry(engine, sheet, col, row, text, source); !refusal.isEmpty())
        return refusal;
    return CheckEntered(engine, sheet, col, row, text, codes, prompts);
}

} // namespace CellEditChecks
