// Cell rules: what the cell controls make of the cells after loading, and the
// questions the editing frame asks cell by cell (hints, lists, check boxes,
// dates, links, input checks). Every per-cell query is one or two lookups in
// the maps the control tables were read into, since the frame asks them on
// every cell move and click.

#include "TZarnTemplate.h"

#include "CellEditChecks.h"
#include "CellStyle.h"
#include "Figure.h"
#include "NumberText.h"
#include "TOTException.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "Workbook.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// Input patterns; anchored, so a match anywhere is a match of the whole text.
const QString kSignedDecimal = QStringLiteral(R"(^(?:\+|\-)?\d+(?:\.\d+)?$)");
// The sign is optional, but a leading digit and the closing "%" are required: "12.5%" and "-3%"
// match, while "12.5", ".5%" and "1,000%" do not.
const QString kSignedPercent = QStringLiteral(R"(^(?:\+|\-)?\d+(?:\.\d+)?%$)");
// No sign and no point, so "-5" and "5.0" are refused in a cell of format "0".
const QString kDigits = QStringLiteral(R"(^\d+$)");

const QString kIntegerCorrection = QStringLiteral("0");
const QString kDecimalCorrection = QStringLiteral("0.0");

// Built-in number formats the rules know.
constexpr int kFormatGeneral = 0;
constexpr int kFormatInteger = 1; // "0"
constexpr int kFormatDecimal = 2; // "0.00"
constexpr int kFormatThousands = 4; // "#,##0.00"
constexpr int kFormatPercent = 10; // "0.00%"

// Palette indexes.
constexpr int kWhite = 1;
constexpr int kLightTurquoise = 33;
constexpr int kRose = 37;
constexpr int kTan = 39;

constexpr int kShownRowHeight = 20;

// Percent is left out, so a percent cell that loses its formula in ApplyCellControls becomes
// empty, not "0".
bool IsNumericFormat(int format)
{
    return format == kFormatInteger || format == kFormatDecimal || format == kFormatThousands;
}

// In a General cell the alignment is the only sign that it holds an amount: CheckCellInput and
// IsNonZeroCell treat a right-aligned one as a number and any other as text.
bool IsRightAligned(const workbook::CellStyle& style)
{
    return style.alignment == workbook::HorizontalAlignment::Right;
}

QString WithoutCommas(QString text) { return text.remove(u','); }

// Splitting an empty text would give one empty column, and the isEmpty test in GetDyListDef would
// then never catch a blank definition. "A.C" gives "A" and "C".
QStringList SplitColumns(const QString& text) { return text.isEmpty() ? QStringList() : text.split(u'.'); }

// A value above this is not zero: what the form shows with two decimals, and
// no rounding noise of a formula.
bool IsNonZeroDecimal(const QString& text)
{
    return std::fabs(Figure::Number(text, Figure::Syntax{false, true})) > 0.000001;
}

} // namespace

// Works control by control in stored order, so where two ranges overlap the later one decides lock
// and default. For each cell the order is lock, formula, default, colour; the fetch rules come
// last and paint over whatever the controls left.
void TZarnTemplate::ApplyCellControls()
{
    // Without protection nothing is touched, not even the fetch rule colours.
    if (!book_.isProtected())
        return;
    for (const auto& control : cellControls_) {
        if (!control || control->Sheet < 0 || control->Sheet >= book_.sheetCount())
            continue;
        const int sheet = control->Sheet;
        workbook::Sheet& page = book_.sheet(sheet);
        for (int row = control->Top; row <= control->Bottom; ++row) {
            // 1 hides a row, 2 shows it, any other mode leaves it alone. Testing the present state
            // first keeps the form from counting as modified when nothing changes.
            if (control->RowMode == 1 && page.isRowVisible(row)) {
                page.setRowHidden(row, true);
                SetModified(true);
            } else if (control->RowMode == 2 && !page.isRowVisible(row)) {
                page.setRowHidden(row, false);
                page.setRowHeight(row, kShownRowHeight);
                SetModified(true);
            }
        }
        const bool editable = control->Editable != 0;
        // Counts from 1: with 2 the default is Defaults[1]. Zero or less means the control sets no
        // default.
        const int n = control->DefaultIndex;
        for (int col = control->Left; col <= control->Right; ++col) {
            for (int row = control->Top; row <= control->Bottom; ++row) {
                // An empty optional means "write nothing", while an optional holding an empty text
                // means "clear the cell". The formula step and the default step may both fill it,
                // and the default, coming later, wins.
                std::optional<QString> pending;
                workbook::CellStyle style = book_.cellStyle(sheet, col, row);
                const int format = style.numberFormat;
                // Equal flags mean the lock contradicts the control: locked though editable, or
                // open though not. Only then is the background set, so a cell whose lock is
                // already right keeps its own colour.
                if (style.locked == editable) {
                    style.locked = !editable;
                    style.background = std::int16_t(style.locked ? kLightTurquoise : kWhite);
                    book_.setCellStyle(sheet, col, row, style);
                    const workbook::Cell* cell = book_.cell(sheet, col, row);
                    // An editable cell takes input; a formula there gives way.
                    if (!style.locked && cell && cell->hasFormula())
                        pending = IsNumericFormat(format) ? kIntegerCorrection : QString();
                    SetModified(true);
                }
                if (n > 0) {
                    // An index past the end of the list falls back to "0" in a numeric cell and to
                    // an empty text elsewhere.
                    if (control->Defaults.size() < n)
                        pending = IsNumericFormat(format) ? kIntegerCorrection : QString();
                    else if (book_.storedText(sheet, col, row) != control->Defaults[n - 1])
                        pending = control->Defaults[n - 1];
                }
                // The comparison keeps a cell that already holds the text from being written again
                // and from marking the form modified.
                if (pending && book_.storedText(sheet, col, row) != *pending) {
                    book_.setCellText(sheet, col, row, *pending);
                    if (format == kFormatThousands && !IsRightAligned(style)) {
                        // Read again, because the text has just been set: the alignment must be
                        // added to the style the cell has now, not to the copy taken before.
                        style = book_.cellStyle(sheet, col, row);
                        style.alignment = workbook::HorizontalAlignment::Right;
                        book_.setCellStyle(sheet, col, row, style);
                    }
                    SetModified(true);
                }
                if (control->M == QLatin1String("1")) {
                    // Painted after the lock colour, so rose replaces both turquoise and white.
                    // The fresh copy keeps the lock and alignment set above.
                    style = book_.cellStyle(sheet, col, row);
                    style.background = kRose;
                    book_.setCellStyle(sheet, col, row, style);
                }
            }
        }
    }
    for (const FetchRuleCell& rule : GetFetchRuleCells()) {
        // Type 1 gives rose, type 2 tan; any other type gives -1 and the rule is skipped.
        const int colour = rule.CellType == 1 ? kRose : rule.CellType == 2 ? kTan : -1;
        if (colour < 0 || rule.SheetIndex < 0 || rule.SheetIndex >= book_.sheetCount())
            continue;
        const TCellRect rect = CellRectFromString(rule.CellXY);
        for (int col = rect.Left; col <= rect.Right; ++col) {
            for (int row = rect.Top; row <= rect.Bottom; ++row) {
                workbook::CellStyle style = book_.cellStyle(rule.SheetIndex, col, row);
                style.background = std::int16_t(colour);
                book_.setCellStyle(rule.SheetIndex, col, row, style);
            }
        }
    }
}

// Runs the query anew on each call, so form_ must already hold the account, begin date and form
// type. The fiscal year is the year of the begin date. A CellType that is missing or no number
// reads as 0, which paints nothing.
std::vector<TZarnTemplate::FetchRuleCell> TZarnTemplate::GetFetchRuleCells()
{
    // Values go in as parameters, never spliced into the statement text.
    const QVariantMap keys { { QStringLiteral("account"), form_.AccountID },
        { QStringLiteral("year"), form_.BizDateBegin.date().year() }, { QStringLiteral("formType"), form_.FormType } };
    std::vector<FetchRuleCell> cells;
    for (const QVariantMap& row :
        queries_.Open(QStringLiteral("select * from t_KMBalanceList_Rule where CanGetData='1' and "
                                     "AccountID=:account and FiscalYear=:year and FormType=:formType"),
            keys)) {
        FetchRuleCell cell;
        cell.CellXY = row.value(QStringLiteral("CellXY")).toString();
        cell.CellType = row.value(QStringLiteral("CellType")).toInt();
        cell.SheetIndex = row.value(QStringLiteral("SheetIndex")).toInt();
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Must follow every move of rows, since the keys name cells. Clearing first matters: entries under
// the old cell names would otherwise stay beside the new ones. Don't keep a pointer from
// FindCheckbox across this call.
void TZarnTemplate::ReloadCellMaps()
{
    hints_.clear();
    checkboxes_.clear();
    dates_.clear();
    ParseControlTable(
        QStringLiteral("CR_CELL_HINT"), [this](int sheet, int top, int i) { ReadCellHint(sheet, top + i); });
    ParseControlTable(
        QStringLiteral("CR_CHECKBOX"), [this](int sheet, int top, int i) { ReadCheckbox(sheet, top + i); });
    ParseControlTable(QStringLiteral("CR_DATE"), [this](int sheet, int top, int i) { ReadDate(sheet, top + i); });
}

// Parses the rules anew, then lists the ones not yet handled under keys such as "0_2_5" for sheet
// 0, column 2, row 5. The pointers are borrowed from validationRules_, so the list must not
// outlive the rules held there.
TZarnTemplate::ValidationEntries TZarnTemplate::GetValidationRules()
{
    ParseValidationRules();
    ValidationEntries list;
    for (const auto& rule : validationRules_) {
        if (!rule->Handled)
            list.emplace_back(QStringLiteral("%1_%2_%3").arg(rule->Sheet).arg(rule->Col).arg(rule->Row), rule.get());
    }
    return list;
}

// Gives one key for a whole region column, so a single definition serves all rows of the region,
// added ones too. The test sets currentRegion_ as a side effect, and the key is built from it; the
// row functions then work on that same region. Outside a region with an XML definition the result
// is empty.
QString TZarnTemplate::RegionColumnKey(int sheet, int col, int row)
{
    if (IsDynamicRegionCell(sheet, col, row))
        return MakeSheetKey(sheet, currentRegion_ + u'.' + CellColumnLetters(col));
    return {};
}

// The region column's hint goes before a hint on the single cell; the cell's own is used only if
// the column has none.
QString TZarnTemplate::GetCellHint(int sheet, int col, int row)
{
    const QString regionKey = RegionColumnKey(sheet, col, row);
    if (!regionKey.isEmpty()) {
        if (const auto it = hints_.find(regionKey); it != hints_.end())
            return it->second->Text;
    }
    const auto it = hints_.find(MakeCellKey(sheet, col, row));
    return it == hints_.end() ? QString() : it->second->Text;
}

bool TZarnTemplate::IsListValueCell(int sheet, int col, int row)
{
    ListValueCells cells;
    return GetListValueDef(sheet, col, row, cells);
}

// Inside a region only the column key is tried; unlike hints, there is no falling back to the
// single cell. When the answer is false, cells is left as it was.
bool TZarnTemplate::GetListValueDef(int sheet, int col, int row, ListValueCells& cells)
{
    const QString regionKey = RegionColumnKey(sheet, col, row);
    const bool inRegion = !regionKey.isEmpty();
    const auto it = listValues_.find(inRegion ? regionKey : MakeSheetKey(sheet, CellNameFromPoint(col, row)));
    if (it == listValues_.end() || it->second->Sheet != sheet)
        return false;
    const TOTListValueDef& def = *it->second;
    if (inRegion) {
        // Region definitions write their cells as region name, dot, column letters. With a region
        // "R1" the skip is 3, so "R1.C" leaves "C"; the row comes from the cell asked about.
        const qsizetype skip = currentRegion_.size() + 1;
        cells.CodeCell = { CellColumnFromLetters(def.CodeCell.mid(skip)), row };
        cells.NameCell = { CellColumnFromLetters(def.NameCell.mid(skip)), row };
    } else {
        cells.CodeCell = CellPointFromString(def.CodeCell);
        cells.NameCell = CellPointFromString(def.NameCell);
    }
    cells.CodeTable = def.Source;
    cells.Multiple = def.Multiple != 0;
    return true;
}

bool TZarnTemplate::IsDyListCell(int sheet, int col, int row)
{
    QStringList target, source;
    const TOTRegion* region = nullptr;
    return GetDyListDef(sheet, col, row, target, source, region);
}

// The outputs may be filled even when the answer is false, so a caller must go by the return
// value. sourceRegion is borrowed from dynamicRegions_.
bool TZarnTemplate::GetDyListDef(
    int sheet, int col, int row, QStringList& targetColumns, QStringList& sourceColumns, const TOTRegion*& sourceRegion)
{
    const QString regionKey = RegionColumnKey(sheet, col, row);
    const auto it
        = dyListValues_.find(regionKey.isEmpty() ? MakeSheetKey(sheet, CellNameFromPoint(col, row)) : regionKey);
    if (it == dyListValues_.end() || it->second->Sheet != sheet)
        return false;
    const TOTDYListValueDef& def = *it->second;
    const auto region = dynamicRegions_.find(def.SourceRegion);
    // A list with no region to draw from offers nothing.
    sourceRegion = region == dynamicRegions_.end() ? nullptr : region->second.get();
    sourceColumns = SplitColumns(def.SourceColumns);
    targetColumns = SplitColumns(def.TargetColumns);
    // Both lists must have the same length: "A.B" fits "D.E" but not "D".
    return sourceRegion && !sourceColumns.isEmpty() && sourceColumns.size() == targetColumns.size();
}

// Looks for the cell's own box first, then for one on the region column. It asks
// FindDynamicRegionAt directly, which leaves currentRegion_ alone but finds regions on the current
// sheet only. The column key here carries no sheet, unlike the one from RegionColumnKey.
const TOTCheckbox* TZarnTemplate::FindCheckbox(int sheet, int col, int row) const
{
    if (const auto it = checkboxes_.find(MakeSheetKey(sheet, CellNameFromPoint(col, row))); it != checkboxes_.end())
        return it->second.get();
    if (const TOTRegion* region = FindDynamicRegionAt(sheet, col, row)) {
        if (const auto it = checkboxes_.find(region->Name + u'.' + CellColumnLetters(col)); it != checkboxes_.end())
            return it->second.get();
    }
    return nullptr;
}

// Switches off every single-cell box of the group on this sheet, with no exception for a chosen
// one, so a caller that wants one on must set it afterwards.
void TZarnTemplate::ResetCheckboxGroup(int sheet, const QString& group)
{
    for (const auto& [key, box] : checkboxes_) { // ascending key order
        // A member written as a region column names no single cell.
        if (box->Sheet != sheet || box->Group != group || box->Cell.contains(u'.'))
            continue;
        const TCellPoint cell = CellPointFromString(box->Cell);
        book_.setCellRawText(sheet, cell.Col, cell.Row, box->Off);
    }
}

// Same two lookups and keys as FindCheckbox: the cell, then its region column.
bool TZarnTemplate::IsDateCell(int sheet, int col, int row) const
{
    if (dates_.count(MakeSheetKey(sheet, CellNameFromPoint(col, row))))
        return true;
    const TOTRegion* region = FindDynamicRegionAt(sheet, col, row);
    return region && dates_.count(region->Name + u'.' + CellColumnLetters(col));
}

bool TZarnTemplate::IsHyperLinkCell(int sheet, int col, int row) const
{
    return hyperLinks_.count(MakeSheetKey(sheet, CellNameFromPoint(col, row))) > 0;
}

QString TZarnTemplate::CheckCellInput(int sheet, int col, int row)
{
    return CheckCellInput(sheet, col, row, book_.storedText(sheet, col, row));
}

// An empty result means the input is accepted; otherwise it is the text to put in its place, which
// is not written here. Accepted amounts and percentages may be written to the cell as numbers, so
// this is more than a question.
QString TZarnTemplate::CheckCellInput(int sheet, int col, int row, const QString& entered)
{
    const workbook::CellStyle style = book_.cellStyle(sheet, col, row);
    if (style.locked)
        return {};
    switch (style.numberFormat) {
    case kFormatGeneral:
        // "abc" gives "0.0" in a right-aligned cell and passes in any other.
        return IsRightAligned(style) ? CheckTextByRegex(entered, kSignedDecimal, kDecimalCorrection) : QString();
    case kFormatInteger:
        return CheckTextByRegex(entered, kDigits, kIntegerCorrection);
    case kFormatDecimal:
    case kFormatThousands: {
        // An accepted amount is kept as a number rounded to the format's two
        // decimals, so that it shows in its format and counts in sums. It is
        // rounded on the digits typed: 2.675 is 2.68, as the format shows it.
        const auto takeNumber = [&](const QString& text) {
            if (!CheckTextByRegex(text, kSignedDecimal, kDecimalCorrection).isEmpty())
                return false;
            const QString kept = CellEditChecks::RoundDecimalText(text, CellEditChecks::kAmountDecimals);
            if (kept.isEmpty())
                return false;
            const double amount = Figure::Number(kept);
            const workbook::CellValue current = book_.value(sheet, col, row);
            // Writes only when the cell is not yet this very number; a text "12.50" is replaced by
            // the number 12.5.
            if (!current.isNumber() || current.numberValue() != amount)
                book_.setCellValue(sheet, col, row, workbook::CellValue::number(amount));
            return true;
        };
        if (takeNumber(entered))
            return {};
        // "," only as the figure reader takes it, between groups of three
        // digits: "1,2,3" is no 123.
        const std::optional<Figure> grouped = Figure::Parse(entered, Figure::Syntax{true, false});
        // Plain input has been tried already, so only text with a comma gets this second try:
        // "1,234.5" is stored as 1234.5.
        if (grouped && entered.contains(u',') && takeNumber(grouped->Text()))
            return {};
        return kDecimalCorrection;
    }
    case kFormatPercent: {
        if (!CheckTextByRegex(entered, kSignedPercent, kDecimalCorrection).isEmpty())
            return kDecimalCorrection;
        // The workbook reads a typed "12.5%" as text; the cell keeps the rate.
        const workbook::Cell* cell = book_.cell(sheet, col, row);
        // A formula or a number already in the cell stays. For the text "12.5%" the sign is cut
        // off and 12.5 / 100 is stored as 0.125, rounded to drop the noise of the division.
        if (cell && !cell->hasFormula() && !cell->value.isNumber())
            book_.setCellValue(sheet, col, row,
                               workbook::CellValue::number(workbook::roundToSignificant(Figure::Number(entered.chopped(1)) / 100)));
        return {};
    }
    default:
        return {};
    }
}

// Empty means a match, so the replacement must not be empty or a refusal would look like
// acceptance.
QString TZarnTemplate::CheckTextByRegex(const QString& text, const QString& pattern, const QString& replacement)
{
    const QRegularExpression matcher(pattern);
    return matcher.match(text).hasMatch() ? QString() : replacement;
}

// One digit anywhere is enough: "1,234.50" gives "1234.50", while "-" and "abc" give an empty
// text.
QString TZarnTemplate::GetNumericText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString bare = text;
    bare.remove(u',').remove(u'.');
    for (const QChar c : bare)
        if (c >= u'0' && c <= u'9')
            return WithoutCommas(text);
    return {};
}

// Judges the text as shown, not the stored value: 0.004 in a "0.00" cell shows as 0.00 and counts
// as zero.
bool TZarnTemplate::IsNonZeroCell(int sheet, int col, int row) const
{
    const QString shown = book_.displayText(sheet, col, row);
    if (shown.isEmpty())
        return false;
    const workbook::CellStyle style = book_.cellStyle(sheet, col, row);
    QString text = WithoutCommas(shown);
    switch (style.numberFormat) {
    case kFormatGeneral:
        return IsRightAligned(style) && IsNonZeroDecimal(text);
    case kFormatDecimal:
    case kFormatThousands:
        return IsNonZeroDecimal(text);
    case kFormatInteger: {
        bool ok = false;
        // The whole text must read as an integer; anything else leaves ok false and counts as
        // zero.
        const qlonglong v = text.toLongLong(&ok);
        return ok && v != 0;
    }
    case kFormatPercent:
        if (text.contains(u'%'))
            text.chop(1);
        return IsNonZeroDecimal(text);
    default:
        return false;
    }
}

// Leaves a read-only workbook and locked cells untouched, and does not rewrite a cell whose stored
// text is already "0".
void TZarnTemplate::ClearCellToZero(int sheet, int col, int row)
{
    if (book_.isReadOnly())
        return;
    const workbook::CellStyle style = book_.cellStyle(sheet, col, row);
    if (style.locked)
        return;
    const int format = style.numberFormat;
    if ((format == kFormatInteger || format == kFormatThousands || format == kFormatPercent)
        && book_.storedText(sheet, col, row) != kIntegerCorrection)
        book_.setCellText(sheet, col, row, kIntegerCorrection);
    SetModified(true);
}

// Of a range only the right bottom cell is written. A sheet index out of range is ignored, and
// marking the form modified is left to the caller.
void TZarnTemplate::SetCellText(int sheet, const QString& cellOrRange, const QString& text)
{
    if (sheet < 0 || sheet >= book_.sheetCount())
        return;
    const TCellRect rect = CellRectFromString(cellOrRange);
    book_.setCellText(sheet, rect.Right, rect.Bottom, text);
}

// Without a sheet part, sheet keeps the value the caller passed in, so it must be set beforehand.
// Text shorter than two characters throws.
void TZarnTemplate::ParseSheetCellRef(const QString& text, int& sheet, int& col, int& row) const
{
    if (text.size() < 2)
        throw TOTException(QStringLiteral("Invalid cell point string: %1").arg(text));
    QString cellName = text;
    const qsizetype bang = text.indexOf(u'!');
    // A "!" in first place has no sheet name before it, so the text is then read whole as a cell
    // name.
    if (bang >= 1) {
        const QString sheetPart = text.left(bang);
        sheet = FindSheetByCaption(sheetPart);
        // The caption goes first: "2!B3" means a sheet captioned "2" if there is one, otherwise
        // index 2. The number is not checked against the sheet count, and a name that is neither
        // gives -1, so the caller must test the range.
        if (sheet < 0) {
            bool ok = false;
            const int number = sheetPart.toInt(&ok, 10);
            sheet = ok ? number : -1;
        }
        cellName = text.mid(bang + 1);
    }
    const TCellPoint cell = CellPointFromString(cellName);
    col = cell.Col;
    row = cell.Row;
}

// ParseSheetCellRef relies on a negative result for an unknown caption.
int TZarnTemplate::FindSheetByCaption(const QString& caption) const { return book_.sheetIndex(caption); }
