#pragma once

#include "Cell.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TZarnTemplate;
namespace workbook {
class Workbook;
struct CellStyle;
}

// The checks a finished cell edit goes through before the workbook is
// recalculated: characters the form's code page cannot hold, the cell's
// input pattern, and the byte limit of a cell. No widgets: the editing frame
// shows the texts through its message boxes.
namespace CellEditChecks {

// Filing accepts at most this many bytes per cell, counted in GBK (the code
// page of the form-data XML): 100 Chinese or 200 single-byte characters.
inline constexpr int kMaxCellBytes = 200;

inline constexpr const char16_t* kCheckCaption = u"表单校验";
inline constexpr const char16_t* kInvalidInputWarning = u"输入值无效，请重新输入";
// Why a text over the limit is not taken where no one can be asked.
inline constexpr const char16_t* kTooLongNote =
    u"报表单元格最多可以输入100个中文字符，或200个英文与数字字符，超过将不能正常申报。";
inline constexpr const char16_t* kTooLongQuestion =
    u"报表单元格最多可以输入100个中文字符，或200个英文与数字字符，\r\n超过将不能正常申报。截掉超出的字符？";

// Bytes of `text` in GBK.
int GbkLength(const QString& text);
bool ExceedsCellLimit(const QString& text);
// The longest prefix of whole characters that fits the limit. A character
// is never split, so the cut text stays valid GBK (a two-byte character that
// straddles the limit is dropped whole).
QString CutToCellLimit(const QString& text);

// The characters of `text` that GBK cannot hold, each once, in order of
// first appearance (a character outside the BMP counts as one).
QString UnencodableCharacters(const QString& text);
// `text` without those characters.
QString WithoutUnencodable(const QString& text);
// The warning that names the removed characters.
QString UnencodableWarning(const QString& characters);

// The workbook keeps a number as a binary fraction and shows, sums and files
// it to 15 significant digits: a typed figure of more digits would be kept
// as another figure.
inline constexpr int kMaxNumberDigits = 15;
inline constexpr const char16_t* kTooManyDigitsRefusal =
    u"数值最多可以输入15位数字（整数与小数合计），超过的位数不能准确保存和申报，请重新输入。";

// The digits `text` writes a figure with when it is typed as one: an
// optional sign, digits with optional "," between them, an optional point
// and fraction, an optional "%". Leading zeros, and trailing zeros of the
// fraction, do not count. -1 for any other text (an exponent, full-width
// digits, blanks inside).
int TypedNumberDigits(const QString& text);

// `text` (an optional sign, digits, and a point with digits after it)
// rounded half away from zero to `decimals` places on the digits written,
// so that "2.675" gives "2.68" and "1.005" gives "1.01", as the user reads
// them, and not what the nearest binary fraction would round to. Empty for
// any other text.
QString RoundDecimalText(QStringView text, int decimals);

// Whether the cell is a text cell: the text format, or the general format
// not aligned right (names, codes, identifiers). Other cells hold figures.
bool IsTextCell(const workbook::Workbook& book, int sheet, int col, int row);
bool IsTextCell(const workbook::Workbook& book, const workbook::CellStyle& style);

// Amount cells ("0.00" and "#,##0.00") keep a figure rounded to two decimals.
inline constexpr int kAmountDecimals = 2;
bool IsAmountCell(const workbook::CellStyle& style);
// The figure an amount cell keeps for `text` ("," allowed, as the input
// check allows it): the text rounded by RoundDecimalText. Empty when the
// text is no plain figure.
QString KeptAmountText(const QString& text);

// Whether a cell of that style refuses `text` as a figure of more than
// kMaxNumberDigits digits, counted on what the cell would keep: an amount
// cell keeps two decimals, so "1234.5678901234567" is kept as 1234.57 and
// taken. Text cells refuse no figure.
bool HasTooManyDigits(const workbook::Workbook& book, const workbook::CellStyle& style, const QString& text);

// Where an entry comes from. Typed text is read as the workbook reads typed
// text, a formula included; a value from a file is data and never becomes
// a formula (a text beginning with "=" stays that text).
enum class EntrySource { Typed, Imported };

// Writes the text a user typed into the cell as the workbook reads typed
// text (a formula, a number or text), but never as another figure:
// - a text cell keeps the typed text when the number it reads as would not
//   show it back ("0012", "1e3", a 19-digit account number);
// - a figure cell refuses a figure of more digits than it keeps
//   (HasTooManyDigits): the cell is left as it is and the refusal
//   (kTooManyDigitsRefusal) returned.
QString EnterTyped(workbook::Workbook& book, int sheet, int col, int row, const QString& typed,
                   EntrySource source = EntrySource::Typed);

// What a cell holds, kept to be put back when an entry is refused.
std::optional<workbook::Cell> SaveCell(const workbook::Workbook& book, int sheet, int col, int row);
void RestoreCell(workbook::Workbook& book, int sheet, int col, int row, const std::optional<workbook::Cell>& saved);

// The dates a date cell takes, typed or picked: those the workbook counts as
// dates, so that the form's formulas read the cell as one.
inline QDate FirstCellDate()
{
    return {1900, 1, 1};
}
inline QDate LastCellDate()
{
    return {9999, 12, 31};
}
bool IsCellDate(const QDate& date);
// The note on a date outside those dates.
QString CellDateRangeNote();
// Reads a date typed into a date cell or its picker: year, month and day
// with "-" or "/" between (the system's short date, a time may follow), or
// the eight digits yyyyMMdd ("20261214"). Empty when it is a cell date
// (then `date` holds it); otherwise the note saying why not: no such date
// ("20261345"), or one outside the cell dates (CellDateRangeNote).
QString ReadCellDate(const QString& text, QDate* date);
// The same for a date already read from `text` (invalid: no such date).
QString CellDateNote(const QDate& read, const QString& text, QDate* date);

// A cell of a code list: it shows the code, the name, or both ("code name"
// when one cell holds the choice); multiple choices are joined by ",".
struct ListCell {
    bool CodeCell = false;
    bool NameCell = false;
    bool Multiple = false;
};
// Whether a code list (code -> name) can have put `text` into the cell:
// empty (the list's clear), or its codes, names or "code name" texts as the
// cell shows them.
bool IsListValue(const QMap<QString, QString>& codes, const QString& text, const ListCell& cell);
// The texts the cell may show, in code order.
QStringList ListChoices(const QMap<QString, QString>& codes, const ListCell& cell);
// The invalid-input warning with the texts the cell takes.
QString ChoiceWarning(const QStringList& choices);

// The code table (code -> name) of a code list's source. Without one, code
// list cells are not checked against their list.
using CodeTables = std::function<QMap<QString, QString>(const QString& source)>;

// What the frame asks the user while the checks run.
struct Prompts {
    // A warning with the caption kCheckCaption.
    std::function<void(const QString& text)> Warn;
    // A Yes/No question with the caption kCheckCaption; true for Yes.
    std::function<bool(const QString& question)> Ask;
};

// The checks of a finished edit of one cell whose typed text `entered` the
// cell already holds (EnterTyped), in order, each writing its result into
// the cell:
// 1. characters GBK cannot hold are removed, with a warning naming them;
// 2. the engine's input check of the typed text (not of the number the
//    workbook made of it): text the cell's format does not take as a figure
//    ("abc", "12a", "--") is refused with kInvalidInputWarning;
// 3. a stored text over the byte limit is cut when the user agrees.
// A refusal (invalid input, or what is left of the text is a figure of too
// many digits) is returned instead, without a warning of its own; the caller
// puts back what the cell held and shows it. Recalculation,
// the modified flag and the edit log stay the caller's.
QString CheckFinishedEdit(TZarnTemplate& engine, int sheet, int col, int row, const QString& entered,
                          const Prompts& prompts);

// Puts an entry into the cell: a date cell takes the text as it is (eight
// digits are a date there, not a figure to count), any other cell through
// EnterTyped. The refusal is returned.
QString EnterEntry(TZarnTemplate& engine, int sheet, int col, int row, const QString& text, EntrySource source);

// Cells filled by a click (check box, date, code list) take an entry only
// when it is what the click could have written. Returns the refusal; a date
// taken is kept as the picker writes it, unless a time of day follows it.
QString RefusedClickEntry(TZarnTemplate& engine, int sheet, int col, int row, const CodeTables& codes);

// The checks of an entry the cell already holds: RefusedClickEntry, then
// CheckFinishedEdit with `entered` as the text the user gave.
QString CheckEntered(TZarnTemplate& engine, int sheet, int col, int row, const QString& entered,
                     const CodeTables& codes, const Prompts& prompts);

// The whole road of one entry, typed, pasted or imported: EnterEntry, then
// CheckEntered. A refusal is returned and the cell is left to the caller to
// put back (RestoreCell); recalculation, the modified flag and the edit log
// stay the caller's too.
QString EnterChecked(TZarnTemplate& engine, int sheet, int col, int row, const QString& text, EntrySource source,
                     const CodeTables& codes, const Prompts& prompts);

} // namespace CellEditChecks
