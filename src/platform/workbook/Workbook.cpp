/*
 * Holds a workbook's sheets, defined names and number formats, and turns edits into stored cells.
 * The setters of cell contents meet in putCell, which swaps value and formula, updates the
 * dependency graph's links unless the graph is stale, records the change while history is
 * recording, and passes the cell to touched. Names stand in names_ in the order they were added,
 * and nameIndex_ maps upper-case keys to positions there, so the two must change together.
 * beginUpdate and endUpdate count their nesting, and the outermost end flushes.
 */
#include "Workbook.h"

#include "FunctionTable.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "ReferenceAdjuster.h"
#include "WorkbookCopyBuffer.h"

#include <QDate>
#include <cmath>

namespace workbook {


Workbook::Workbook(QObject* parent) : QObject(parent) {}

// Defined here because the header only declares CopyBuffer, and the unique_ptr needs the complete
// type to delete it.
Workbook::~Workbook() = default;

// An update that is open stays open, since updateDepth_ is not reset.
void Workbook::clear()
{
    sheets_.clear();
    names_.clear();
    nameIndex_.clear();
    customFormats_.clear();
    activeSheet_ = 0;
    protected_ = false;
    readOnly_ = false;
    graph_.clear();
    graphStale_ = false;
    fullRecalcPending_ = false;
    pendingRoots_.clear();
    circular_.clear();
    history_.clear();
    copyBuffer_.reset();
    structureChanged();
}

int Workbook::addSheet(const QString& caption)
{
    sheets_.push_back(std::make_unique<Sheet>(caption));
    structureChanged();
    return int(sheets_.size()) - 1;
}

// The exact pass must finish first: with sheets "data" and "DATA", "DATA" gives 1, while "Data"
// falls to the second pass and gives 0.
int Workbook::sheetIndex(const QString& caption) const
{
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->caption() == caption)
            return int(i);
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->caption().compare(caption, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Workbook::setActiveSheet(int index)
{
    if (index >= 0 && index < sheetCount() && index != activeSheet_) {
        activeSheet_ = index;
        structureChanged();
    }
}

// The two functions look captions up when called, not now, and hold this, so they must not outlive
// the workbook. An index out of range gives an empty caption.
SheetNames Workbook::sheetNames() const
{
    return {[this](int i) { return i >= 0 && i < sheetCount() ? sheet(i).caption() : QString(); },
            [this](const QString& caption) { return sheetIndex(caption); }};
}

const Cell* Workbook::cell(int sheet, int col, int row) const
{
    if (sheet < 0 || sheet >= sheetCount())
        return nullptr;
    return sheets_[std::size_t(sheet)]->cell(col, row);
}

CellValue Workbook::value(int sheet, int col, int row) const
{
    const Cell* c = cell(sheet, col, row);
    return c ? c->value : CellValue();
}

CellStyle Workbook::cellStyle(int sheet, int col, int row) const
{
    const Cell* c = cell(sheet, col, row);
    return c ? c->style : CellStyle();
}

// The sheet must exist, as at() throws otherwise. A null formula removes the one the cell had.
void Workbook::putCell(int sheet, int col, int row, CellValue value, std::shared_ptr<const Formula> formula)
{
    Sheet& s = *sheets_.at(std::size_t(sheet));
    const CellKey key = makeCellKey(sheet, col, row);
    const bool record = history_.isRecording();
    // The old text has to be read before the cell is overwritten, and is built only when history
    // will use it.
    const QString before = record ? storedText(sheet, col, row) : QString();
    Cell& c = s.cellAt(col, row);
    // The old formula's links are removed while the cell still owns it; after the assignment below
    // it may be gone. A stale graph is left alone here and when linking.
    if (c.formula && !graphStale_)
        unlinkFormula(key, *c.formula);
    c.formula = std::move(formula);
    c.value = std::move(value);
    if (c.formula && !graphStale_)
        linkFormula(key, *c.formula);
    // A formula that did not parse shows the name error, whatever value was passed in.
    if (c.formula && !c.formula->isValid())
        c.value = CellValue::error(ErrorCode::Name);
    if (record)
        history_.record({sheet, col, row, before, storedText(sheet, col, row)});
    touched(key);
}

void Workbook::setCellText(int sheet, int col, int row, const QString& text)
{
    // A lone "=" is too short to be a formula and is stored as text.
    if (text.size() > 1 && text.startsWith(u'=')) {
        putCell(sheet, col, row, CellValue(), Formula::parse(text, sheet, sheetNames()));
        return;
    }
    double number = 0;
    if (text.isEmpty())
        putCell(sheet, col, row, CellValue(), nullptr);
    else if (textToNumber(text, &number))
        putCell(sheet, col, row, CellValue::number(number), nullptr);
    else
        putCell(sheet, col, row, CellValue::text(text), nullptr);
}

void Workbook::setCellRawText(int sheet, int col, int row, const QString& text)
{
    // Empty text makes the cell empty rather than a text of no characters.
    putCell(sheet, col, row, text.isEmpty() ? CellValue() : CellValue::text(text), nullptr);
}

void Workbook::setCellValue(int sheet, int col, int row, const CellValue& value)
{
    putCell(sheet, col, row, value, nullptr);
}

void Workbook::setCellFormula(int sheet, int col, int row, std::shared_ptr<const Formula> formula)
{
    // The value starts out empty; the caller supplies no result for the formula.
    putCell(sheet, col, row, CellValue(), std::move(formula));
}

// Bypasses putCell, so a style change adds no history record and leaves value and formula as they
// are. The cell is queued for the next notification directly.
void Workbook::setCellStyle(int sheet, int col, int row, const CellStyle& style)
{
    sheets_.at(std::size_t(sheet))->cellAt(col, row).style = style;
    pendingChanged_.push_back(makeCellKey(sheet, col, row));
    contentsDirty_ = true;
    flush();
}

void Workbook::assignCell(int sheet, int col, int row, int fromSheet, int fromCol, int fromRow)
{
    const Cell* src = cell(fromSheet, fromCol, fromRow);
    // Copied by value because the target may be the source cell itself, which putCell overwrites.
    // A source that was never written empties the target and gives it the default style.
    const Cell copy = src ? *src : Cell();
    std::shared_ptr<const Formula> formula = copy.formula;
    if (formula && formula->isValid()) {
        // References move by the distance copied: from column 2, row 5 to column 4, row 5 the
        // offsets are 2 and 0. When no new tree comes back, the target shares the source's
        // formula.
        if (auto moved = ReferenceAdjuster::copied(*formula->root(), fromSheet, sheet, col - fromCol, row - fromRow))
            formula = Formula::fromTree(std::move(moved), sheetNames());
    } else if (formula) {
        // An invalid formula is parsed again from its text, this time for the target sheet.
        formula = Formula::parse(formula->text(), sheet, sheetNames());
    }
    putCell(sheet, col, row, copy.value, formula);
    sheets_.at(std::size_t(sheet))->cellAt(col, row).style = copy.style;
    flush();
}

QString Workbook::numberFormatCode(int index) const
{
    // The book's own codes start at 164, so index 165 is customFormats_[1]. An index without a
    // code falls back to "General".
    if (index >= 164 && index - 164 < int(customFormats_.size()))
        return customFormats_[std::size_t(index - 164)];
    const QString code = NumberFormat::builtinCode(index);
    return code.isEmpty() ? QStringLiteral("General") : code;
}

int Workbook::addNumberFormat(const QString& code)
{
    for (std::size_t i = 0; i < customFormats_.size(); ++i)
        if (customFormats_[i] == code)
            return int(164 + i);
    customFormats_.push_back(code);
    // The size already counts the new code: the first one added gives 163 + 1 = 164.
    return int(163 + customFormats_.size());
}

QString Workbook::displayText(int sheet, int col, int row) const
{
    const Cell* c = cell(sheet, col, row);
    if (!c)
        return {};
    return NumberFormat::format(c->value, numberFormatCode(c->style.numberFormat));
}

QString Workbook::storedText(int sheet, int col, int row) const
{
    const Cell* c = cell(sheet, col, row);
    if (!c)
        return {};
    // A formula goes before its value, so the text is what was entered and not the result.
    if (c->formula)
        return c->formula->text();
    if (!c->value.isNumber())
        return NumberFormat::format(c->value, QStringLiteral("General"));
    const double v = c->value.numberValue();
    switch (NumberFormat::kind(*this, c->style.numberFormat)) {
    // Rounding removes noise from the product: 0.07 * 100 is 7.000000000000001 in doubles.
    case NumberFormat::Kind::Percent: return numberToText(roundToSignificant(v * 100)) + u'%';
    case NumberFormat::Kind::Date: return NumberFormat::formatNumber(v, QStringLiteral("yyyy-mm-dd"));
    case NumberFormat::Kind::Time: return NumberFormat::formatNumber(v, QStringLiteral("hh:mm:ss"));
    case NumberFormat::Kind::DateTime: return NumberFormat::formatNumber(v, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    default: return numberToText(v);
    }
}

bool Workbook::acceptsInput(int sheet, int col, int row) const
{
    if (readOnly_)
        return false;
    return !protected_ || !cellStyle(sheet, col, row).locked;
}

bool Workbook::holdsLockedCells(int sheet, const CellRect& rect) const
{
    const Sheet& s = this->sheet(sheet);
    // A cell never written has the default style, which is locked.
    const long long area = (long long)(rect.width()) * rect.height();
    // Counting the stored cells reveals the unwritten ones: in a 3 by 2 rectangle with 5 stored
    // cells, the sixth is locked by default and the answer is true even if those 5 are unlocked.
    long long stored = 0;
    bool locked = false;
    s.forEachCell(rect, [&](int, int, const Cell& c) {
        ++stored;
        locked |= c.style.locked;
    });
    return locked || stored < area;
}

bool Workbook::addName(const QString& name, int sheet, const CellRect& rect)
{
    static const QString forbidden = QStringLiteral(" ()&@#%^+-*/\\|,.;{}[]'\"?");
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (forbidden.contains(c))
            return false;
    // Both lookups use the upper-case form, so "rate" is refused when "Rate" exists.
    if (nameIndex_.contains(name.toUpper()) || findFunction(name.toUpper()))
        return false;
    names_.push_back({name, sheet, rect});
    nameIndex_.insert(name.toUpper(), int(names_.size()) - 1);
    structureChanged();
    return true;
}

namespace {

// The key under which nameIndex_ holds a name: "Rate" is "RATE" for the workbook (negative scope)
// and "2!RATE" as the own name of sheet 2.
QString nameKey(const QString& name, int scope)
{
    return scope < 0 ? name.toUpper() : QString::number(scope) + u'!' + name.toUpper();
}

} // namespace

void Workbook::appendName(const DefinedName& name)
{
    names_.push_back(name);
    const QString key = nameKey(name.name, name.scope);
    // A duplicate is still kept in names_, but lookups through the index go on finding the first.
    if (!nameIndex_.contains(key))
        nameIndex_.insert(key, int(names_.size()) - 1);
    structureChanged();
}

void Workbook::setNameRect(int index, const CellRect& rect)
{
    names_.at(std::size_t(index)).rect = rect;
    structureChanged();
}

const DefinedName* Workbook::findName(const QString& name) const
{
    const int i = nameIndex(name);
    // The pointer leads into names_, so adding a name can invalidate it.
    return i < 0 ? nullptr : &names_[std::size_t(i)];
}

int Workbook::nameIndex(const QString& name) const
{
    const int i = nameIndex_.value(name.toUpper(), -1);
    if (i >= 0)
        return i;
    // Sheets' own names have prefixed keys that the lookup above misses; the first match in the
    // order of names_ is taken.
    for (std::size_t n = 0; n < names_.size(); ++n)
        if (names_[n].scope >= 0 && names_[n].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(n);
    return -1;
}

const DefinedName* Workbook::findName(const QString& name, int sheet) const
{
    int i = nameIndex_.value(nameKey(name, sheet), -1);
    if (i < 0)
        i = nameIndex_.value(name.toUpper(), -1);
    return i < 0 ? nullptr : &names_[std::size_t(i)];
}

const Formula* Workbook::nameExpression(const DefinedName& name) const
{
    if (name.expression.isEmpty())
        return nullptr;
    // The position comes from the address, so name must be an element of names_ itself and not a
    // copy.
    const std::size_t i = std::size_t(&name - names_.data());
    if (i >= names_.size())
        return nullptr;
    // A change in the number of names drops the parsed expressions, which are stored by position.
    if (nameExpressions_.size() != names_.size())
        nameExpressions_.assign(names_.size(), nullptr);
    // The expression is stored without its "=", which is put back for parsing. A workbook name,
    // with its negative scope, is parsed as if on sheet 0. The cache owns the result.
    if (!nameExpressions_[i])
        nameExpressions_[i] = Formula::parse(u'=' + name.expression, std::max(name.scope, 0), sheetNames());
    return nameExpressions_[i].get();
}

void Workbook::rebuildNameIndex()
{
    nameIndex_.clear();
    // Parsed expressions go by position as well, so they are dropped and parsed again when next
    // asked for.
    nameExpressions_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const QString key = nameKey(names_[i].name, names_[i].scope);
        if (!nameIndex_.contains(key))
            nameIndex_.insert(key, int(i));
    }
}

void Workbook::beginUpdate()
{
    ++updateDepth_;
}

void Workbook::endUpdate()
{
    // After two begins the first end leaves the depth at 1 and the second flushes. An end without
    // a begin does nothing, so the depth cannot go negative.
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        flush();
}

} // namespace workbook
