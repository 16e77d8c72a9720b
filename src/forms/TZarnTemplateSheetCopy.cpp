// Copies of a repeatable page: the page itself, and everything the control
// tables say about it, so that the copy behaves like its source. New names
// are the old ones followed by "_" and the new page index.

#include "TZarnTemplate.h"

#include "TOTException.h"
#include "TemplateProtectionLift.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <algorithm>

namespace {

// Duplicates one sheet of the workbook and registers the copy so that the engine treats it like
// the page it came from. AddSheetCopy drives the work: it adds and fills the sheet, runs the
// helpers for regions, the XML block and the control tables, then recolours marked cells and makes
// the copy current. The table helpers keep two things in step, the records in memory and the table
// rows in the workbook, and they get new rows from GrowControlTable. That call changes where
// tables end and begin, so positions are read again after it. Column letters stand for zero-based
// column indexes.
enum Column { A, B, C, D, E, F, G, H, I };

const QString kDrXmlTable = QStringLiteral("CR_DRXML");
const QString kSheetTable = QStringLiteral("CR_SHEET_CONTROL");
const QString kListTable = QStringLiteral("CR_LISTVALUE");
const QString kCheckboxTable = QStringLiteral("CR_CHECKBOX");
const QString kDateTable = QStringLiteral("CR_DATE");
constexpr int kXmlBlockColumns = 257;  // columns 0 to 256
// An unlocked cell with this background on the new page is repainted in kCopiedColour once the
// copy is made; locked cells keep it.
constexpr std::int16_t kCopyMarkColour = 57;
constexpr std::int16_t kCopiedColour = 1;

// Clears and suspends the change history, so that the copy is no edit;
// resumes and clears it on every path.
class HistoryPause {
public:
    // The suspension starts in the initialiser list, before the body runs, so the history is
    // already halted when it is emptied.
    explicit HistoryPause(workbook::ChangeHistory& history) : history_(history), suspension_(history)
    {
        history_.clear();
    }
    // The body runs before the members are destroyed, so the history is emptied while still
    // suspended and only then resumes.
    ~HistoryPause() { history_.clear(); }
    HistoryPause(const HistoryPause&) = delete;
    HistoryPause& operator=(const HistoryPause&) = delete;

private:
    // Not owned: the history has to outlive this object, whose destructor still uses it.
    workbook::ChangeHistory& history_;
    workbook::ChangeHistory::Suspension suspension_;
};

// A whole number, or nothing.
bool ReadsAsInteger(const QString& text, int& value)
{
    bool ok = false;
    // toInt gives 0 on failure, so value is overwritten either way and callers have to go by the
    // result. Blank text fails, which keeps an empty index cell from passing for page 0.
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

// Blank, non-numeric or out-of-range text gives the fallback: with a fallback of 100, " 80 " reads
// as 80 and "" as 100.
int LenientInteger(const QString& text, int fallback)
{
    int value = 0;
    return ReadsAsInteger(text, value) ? value : fallback;
}

// Inner apostrophes are doubled, as a quoted sheet name in a formula requires: it's becomes
// 'it''s'.
QString QuotedCaption(const QString& caption)
{
    QString escaped = caption;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Every occurrence of the source page's caption becomes the copy's. Inside a
// formula a sheet reference gets the new caption quoted, since a copy's
// caption ("附表-1") cannot stand unquoted before "!"; one pass, so that
// nothing replaced is looked at again.
QString ReplaceCaption(const QString& text, const QString& from, const QString& to)
{
    // The test for an empty caption also protects the loop below: an empty string matches at every
    // position and would advance i by 0, so the loop would not end.
    if (from.isEmpty() || !text.contains(from))
        return text;
    // Plain text gets the new caption without quotes: from S to S-1, "S total" becomes "S-1
    // total".
    if (!text.startsWith(QLatin1Char('=')))
        return QString(text).replace(from, to);
    const QString quotedFrom = QuotedCaption(from) + QLatin1Char('!');
    const QString plainFrom = from + QLatin1Char('!');
    const QString reference = QuotedCaption(to) + QLatin1Char('!');
    QString out;
    qsizetype i = 0;
    // From S to S-1, =S!A1+'S'!B2 becomes ='S-1'!A1+'S-1'!B2; a caption with no "!" after it is
    // replaced without quotes.
    while (i < text.size()) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(quotedFrom)) {
            out += reference;
            i += quotedFrom.size();
        } else if (rest.startsWith(plainFrom)) {
            out += reference;
            i += plainFrom.size();
        } else if (rest.startsWith(from)) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// "DR_A.C" of page n becomes "DR_A_P.C"; a plain cell name stays.
QString FollowRegion(const QString& text, int page)
{
    // For page 3, DR_A.C becomes DR_A_3.C, which agrees with the region name CopyDynamicRegions
    // gives the copy. B7 has no dot and comes back unchanged.
    return QString(text).replace(QLatin1Char('.'), QLatin1Char('_') + QString::number(page) + QLatin1Char('.'));
}

} // namespace

// Returns the index of the new page. The source is a zero-based sheet index, and one outside the
// workbook throws before anything is changed.
int TZarnTemplate::AddSheetCopy(int source)
{
    if (source < 0 || source >= book_.sheetCount())
        throw TOTException(QStringLiteral("没有第 %1 页").arg(source));
    int page = -1;
    {
        // The three guards end in reverse order when the block closes: first the workbook update,
        // then the history pause, last the lifted protection. The update is therefore finished
        // while the history is still suspended.
        TemplateProtectionLift lift(book_);
        HistoryPause pause(book_.history());
        workbook::WorkbookUpdate update(book_);
        const workbook::Sheet& from = book_.sheet(source);
        const int usedColumns = from.usedColumnCount();
        const int usedRows = from.usedRowCount();
        QString caption;
        // Tries -1, -2 and so on until no sheet bears the caption. With Form and form-1 present, a
        // copy of Form is called Form-2, because case is ignored in the comparison.
        for (int k = 1;; ++k) {
            caption = from.caption() + QLatin1Char('-') + QString::number(k);
            bool taken = false;
            for (int s = 0; s < book_.sheetCount() && !taken; ++s)
                taken = book_.sheet(s).caption().compare(caption, Qt::CaseInsensitive) == 0;
            if (!taken)
                break;
        }
        page = book_.addSheet(caption);
        book_.clearCopyBuffer();
        // An empty source would give a range that ends at -1, so nothing is copied or pasted then.
        if (usedColumns > 0 && usedRows > 0) {
            book_.copy(source, {0, 0, usedColumns - 1, usedRows - 1});
            book_.paste(page, 0, 0);
        }
        book_.setActiveSheet(page);
        // Both sheets are looked up here instead of going on with the reference taken earlier,
        // which need not survive the adding of a sheet.
        workbook::Sheet& to = book_.sheet(page);
        const workbook::Sheet& original = book_.sheet(source);
        for (int row = 0; row < to.usedRowCount(); ++row) {
            to.setRowHeight(row, original.rowHeight(row));
            to.setRowHidden(row, original.isRowHidden(row));  // hidden model rows stay hidden
        }
        for (int col = 0; col < to.usedColumnCount(); ++col)
            to.setColumnWidth(col, original.columnWidth(col));

        // Several of these helpers read the new page's caption, to rewrite references or to fill a
        // table row, so the sheet has to be added and named before they run.
        CopyDynamicRegions(source, page);
        CopyXmlBlock(source, page);
        CopySheetControl(source, page);
        CopyListValues(source, page);
        CopyCheckboxes(source, page);
        CopyDates(source, page);

        // Cells are gathered first and restyled afterwards, so that no style changes while
        // forEachCell is still walking the sheet.
        std::vector<std::pair<int, int>> marked;
        to.forEachCell({0, 0, workbook::kMaxColumns - 1, workbook::kMaxRows - 1},
                       [&](int col, int row, const workbook::Cell& cell) {
                           if (!cell.style.locked && cell.style.background == kCopyMarkColour)
                               marked.emplace_back(col, row);
                       });
        for (const auto& [col, row] : marked) {
            // The whole style is read and written back, so everything but the background stays as
            // it was pasted.
            workbook::CellStyle style = book_.cellStyle(page, col, row);
            style.background = kCopiedColour;
            book_.setCellStyle(page, col, row, style);
        }
        SetCurrentSheet(page);
        book_.clearCopyBuffer();
    }
    // The history was emptied and shows nothing of the copy, so the change is recorded here
    // explicitly.
    SetModified(true);
    return page;
}

// Adds one row directly under the named table and stretches the table over it; callers find the
// new row at the table's new Bottom. Tables further down the same sheet move along. For a table in
// rows 5 to 8, row 9 is inserted, the table then spans 5 to 9, and one that began at row 12 begins
// at 13. Throws when there is no such table.
void TZarnTemplate::GrowControlTable(const QString& tableName)
{
    TOTRegion* table = FindRegion(controlRegions_, tableName);
    if (!table)
        throw TOTException(QStringLiteral("没有控制表 %1").arg(tableName));
    const int sheet = table->SheetIndex;
    const int top = table->Top;
    book_.insertRows(sheet, table->Bottom + 1, 1);
    SetRegionRows(*table, table->Top, table->Bottom + 1);
    for (auto& [name, other] : controlRegions_) {
        // The grown table is left out because its existing rows lie above the insertion and keep
        // their numbers, and so do the rows noted in its records.
        if (other.get() == table || other->SheetIndex != sheet || other->Top <= top)
            continue;
        MoveNameBounds(*other, 1);
        // Records that keep a table row follow their table.
        if (name == kDrXmlTable)
            for (auto& [key, def] : drXmlDefs_)
                ++def->Row;
        else if (name == QLatin1String("CR_BIZ_PROPERTY"))
            for (auto& [key, property] : bizProperties_)
                ++property->Row;
        else if (name == QLatin1String("CR_FORM_PROPERTY"))
            for (auto& [key, property] : formProperties_)
                ++property->Row;
    }
}

// Each defined name of the source page that has an entry in drXmlDefs_ gets a counterpart on the
// new page: a name over the same rectangle, a region record, a definition and a CR_DRXML row. On
// page 3, DR_A becomes DR_A_3, and the XML region takes the same suffix.
void TZarnTemplate::CopyDynamicRegions(int source, int page)
{
    const std::vector<workbook::DefinedName> names = book_.names();  // names added meanwhile are not visited
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it->sheet != source)
            continue;
        const auto defIt = drXmlDefs_.find(it->name);
        if (defIt == drXmlDefs_.end())
            continue;  // not a dynamic region: nothing to copy
        // The definition is held on its own because drXmlDefs_ gains an entry below; the iterator
        // is not needed after that.
        const std::shared_ptr<TOTDRXMLDef> def = defIt->second;
        const QString suffix = QLatin1Char('_') + QString::number(page);
        const QString regionName = def->Region + suffix;
        const QString xmlName = def->XmlRegion + suffix;

        book_.addName(regionName, page, it->rect);
        auto region = std::make_shared<TOTDynaRegion>();
        region->Name = regionName;
        // The index can be asked for only now that addName has registered the name.
        region->NameIndex = book_.nameIndex(regionName);
        region->SheetIndex = std::uint8_t(page);
        region->Left = it->rect.left;
        region->Top = it->rect.top;
        region->Right = it->rect.right;
        region->Bottom = it->rect.bottom;
        dynamicRegions_[regionName] = region;
        currentSheetRegions_ << regionName;

        const TOTRegion* table = FindRegion(controlRegions_, kDrXmlTable);
        if (!table)
            throw TOTException(QStringLiteral("没有控制表 %1").arg(kDrXmlTable));
        auto copy = std::make_shared<TOTDRXMLDef>(*def);
        copy->Region = regionName;
        copy->XmlRegion = xmlName;
        // This is the row GrowControlTable is about to insert: if the table ends at row 20, the
        // copy gets 21. Growing CR_DRXML does not shift the rows kept in drXmlDefs_, so both this
        // number and the source's stay right.
        copy->Row = table->Bottom + 1;
        movedXmlRegions_ << xmlName;
        drXmlDefs_[regionName] = copy;

        GrowControlTable(kDrXmlTable);
        table = FindRegion(controlRegions_, kDrXmlTable);
        const int sheet = table->SheetIndex;
        book_.clearCopyBuffer();
        // The source row is pasted whole, which brings along the columns from D on; the two names
        // in B and C are then replaced by the copy's.
        book_.copy(sheet, {table->Left, def->Row, table->Right, def->Row});
        book_.paste(sheet, table->Left, copy->Row);
        book_.clearCopyBuffer();
        book_.setCellText(sheet, A, copy->Row, copy->Caption);
        book_.setCellText(sheet, B, copy->Row, regionName);
        book_.setCellText(sheet, C, copy->Row, xmlName);
    }
}

// Repeats the source page's XML block directly under the original, together with the names inside
// it. With a block in rows 10 to 19, the copy takes 20 to 29 and what began at row 20 begins at
// 30. Nothing happens when the page has no control record, the record names no block, or the
// workbook does not know the name.
void TZarnTemplate::CopyXmlBlock(int source, int page)
{
    // Entries of sheetControls_ can be null, so each is tested before its sheet index is compared.
    const auto control = std::find_if(sheetControls_.begin(), sheetControls_.end(),
                                      [&](const auto& c) { return c && c->SheetIndex == source; });
    if (control == sheetControls_.end() || (*control)->XmlBlockName.trimmed().isEmpty())
        return;
    const QString blockName = (*control)->XmlBlockName;
    const workbook::DefinedName* found = book_.findName(blockName);
    if (!found)
        return;
    // Taken by value, since the method goes on to insert rows and add names in the workbook that
    // owns the found entry.
    const workbook::DefinedName block = *found;
    const int sheet = block.sheet;
    const int left = block.rect.left, top = block.rect.top, right = block.rect.right, bottom = block.rect.bottom;
    const int count = bottom - top + 1;
    const QString suffix = QLatin1Char('_') + QString::number(page);

    // The regions below the block before it grows; the copies made here
    // lie right under the block and stay where they are made.
    std::vector<TOTRegion*> below;
    for (auto& [name, region] : xmlRegions_)
        if (region->SheetIndex == sheet && region->Top > bottom)
            below.push_back(region.get());

    book_.insertRows(sheet, bottom + 1, count);
    book_.clearCopyBuffer();
    book_.copy(sheet, {left, top, right, bottom});
    book_.paste(sheet, left, bottom + 1);
    book_.clearCopyBuffer();
    const QString fromCaption = book_.sheet(source).caption();
    const QString toCaption = book_.sheet(page).caption();
    for (int row = bottom + 1; row <= bottom + count; ++row) {
        // Rewritten texts are collected per row and stored after the walk, so cells are not
        // changed while they are being visited. Stored text is used so that formulas remain
        // formulas.
        std::vector<std::pair<int, QString>> changed;
        book_.sheet(sheet).forEachCell({0, row, kXmlBlockColumns - 1, row}, [&](int col, int, const workbook::Cell&) {
            const QString stored = book_.storedText(sheet, col, row);
            if (!stored.trimmed().isEmpty())
                changed.emplace_back(col, ReplaceCaption(stored, fromCaption, toCaption));
        });
        for (const auto& [col, text] : changed)
            book_.setCellText(sheet, col, row, text);
    }
    book_.addName(blockName + suffix, sheet, {left, bottom + 1, right, bottom + count});

    const std::vector<workbook::DefinedName> names = book_.names();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        // Accepts the names that lie wholly inside the original block. The block's copy, named
        // just above, starts below bottom and so is not copied again. With ten rows per block, a
        // name on rows 12 to 14 is repeated on 22 to 24.
        if (it->sheet != sheet || it->rect.top < top || it->rect.bottom > bottom)
            continue;
        const QString name = it->name + suffix;
        const workbook::CellRect moved{it->rect.left, it->rect.top + count, it->rect.right, it->rect.bottom + count};
        book_.addName(name, sheet, moved);  // the block's own copy exists already
        auto region = std::make_shared<TOTRegion>();
        region->Name = name;
        region->NameIndex = book_.nameIndex(name);
        region->SheetIndex = std::uint8_t(sheet);
        region->Left = moved.left;
        region->Top = moved.top;
        region->Right = moved.right;
        region->Bottom = moved.bottom;
        xmlRegions_[name] = std::move(region);
    }
    for (TOTRegion* region : below)
        MoveNameBounds(*region, count);
    // Row records that start below the block move by the same distance; those starting at or above
    // its last row keep their numbers.
    for (auto& [key, record] : dynaRows_) {
        if (record->Top > bottom) {
            record->Top += count;
            record->Bottom += count;
        }
    }
}

// The new page's row is modelled on the first CR_SHEET_CONTROL row whose column B holds the source
// index. Without the table or such a row, the page gets no control record.
void TZarnTemplate::CopySheetControl(int source, int page)
{
    const TOTRegion* table = FindRegion(controlRegions_, kSheetTable);
    if (!table)
        return;
    const int sheet = table->SheetIndex;
    int found = -1;
    for (int row = table->Top; row <= table->Bottom && found < 0; ++row) {
        int index = 0;
        if (ReadsAsInteger(Text(sheet, B, row), index) && index == source)
            found = row;
    }
    if (found < 0)
        return;
    GrowControlTable(kSheetTable);
    // The added row is the table's last, so Bottom now names it. The found row lies above the
    // insertion and still points at the source.
    table = FindRegion(controlRegions_, kSheetTable);
    const int row = table->Bottom;
    const QString caption = book_.sheet(page).caption();
    book_.assignCell(sheet, A, row, sheet, A, found);
    book_.setCellText(sheet, A, row, caption);
    book_.assignCell(sheet, B, row, sheet, B, found);
    book_.setCellText(sheet, B, row, QString::number(page));
    // Set to 1 whatever the source row says, in line with Visible in the record below.
    book_.setCellRawText(sheet, C, row, QStringLiteral("1"));
    for (int col = D; col <= I; ++col)
        book_.assignCell(sheet, col, row, sheet, col, found);

    auto control = std::make_unique<TOTSheetControl>();
    control->Caption = caption;
    control->SheetIndex = page;
    control->Visible = 1;
    // Read back from the row just written. P or p gives 0; anything else, blank included, gives 1.
    control->Landscape = Text(sheet, D, row).trimmed().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0 ? 0 : 1;
    control->Scale = LenientInteger(Text(sheet, E, row), 100);
    control->NoBackgrounds = Text(sheet, F, row) != QLatin1String("0") ? 1 : 0;
    control->Title = Text(sheet, G, row);
    control->CopySource = LenientInteger(Text(sheet, H, row), -1);
    control->XmlBlockName = Text(sheet, I, row);
    // ReadSheetControl files records by their row's position in the table, so the record for the
    // last row belongs at the end.
    sheetControls_.push_back(std::move(control));
}

// Works in two passes: the source page's rows are first gathered as new records, and only then
// does the table grow by one row for each. Growing it during the first pass would move the Bottom
// that the loop runs to. References with a dot are pointed at the copied regions through
// FollowRegion.
void TZarnTemplate::CopyListValues(int source, int page)
{
    const TOTRegion* table = FindRegion(controlRegions_, kListTable);
    if (!table)
        return;
    const int sheet = table->SheetIndex;
    std::vector<std::shared_ptr<TOTListValueDef>> copies;
    for (int row = table->Top; row <= table->Bottom; ++row) {
        int index = 0;
        if (!ReadsAsInteger(Text(sheet, B, row), index) || index != source)
            continue;
        auto l = std::make_shared<TOTListValueDef>();
        l->Sheet = page;
        l->CodeCell = FollowRegion(Text(sheet, C, row), page);
        l->NameCell = FollowRegion(Text(sheet, D, row), page);
        l->Source = Text(sheet, E, row);
        l->Flag = IsTrueFlagText(Text(sheet, F, row)) ? 1 : 0;
        l->Multiple = IsTrueFlagText(Text(sheet, G, row)) ? 1 : 0;
        l->Mode = 0;
        listValues_[MakeSheetKey(page, l->CodeCell)] = l;
        copies.push_back(std::move(l));
    }
    for (const auto& l : copies) {
        GrowControlTable(kListTable);
        // Asked for again each time, because every growth moves Bottom: three copies under a table
        // ending at row 40 land in rows 41, 42 and 43.
        const int row = FindRegion(controlRegions_, kListTable)->Bottom;
        book_.setCellRawText(sheet, B, row, QString::number(page));
        book_.setCellText(sheet, C, row, l->CodeCell);
        book_.setCellRawText(sheet, D, row, l->NameCell);
        book_.setCellRawText(sheet, E, row, l->Source);
        book_.setCellRawText(sheet, F, row, l->Flag ? QStringLiteral("1") : QStringLiteral("0"));
        book_.setCellRawText(sheet, G, row, l->Multiple ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// Uses the same two passes as CopyListValues. The record keeps the displayed address, while the
// table receives the stored text with the caption replaced, so that a formula naming the source
// page names the copy instead.
void TZarnTemplate::CopyCheckboxes(int source, int page)
{
    const TOTRegion* table = FindRegion(controlRegions_, kCheckboxTable);
    if (!table)
        return;
    const int sheet = table->SheetIndex;
    const QString fromCaption = book_.sheet(source).caption();
    const QString toCaption = book_.sheet(page).caption();
    struct Row {
        std::shared_ptr<TOTCheckbox> box;
        QString stored;
    };
    std::vector<Row> copies;
    for (int row = table->Top; row <= table->Bottom; ++row) {
        int index = 0;
        if (!ReadsAsInteger(Text(sheet, B, row), index) || index != source)
            continue;
        auto b = std::make_shared<TOTCheckbox>();
        b->Sheet = page;
        b->Cell = Text(sheet, C, row);
        b->Group = Text(sheet, D, row);
        b->On = Text(sheet, E, row);
        b->Off = Text(sheet, F, row);
        checkboxes_[MakeSheetKey(page, b->Cell)] = b;
        copies.push_back({std::move(b), ReplaceCaption(book_.storedText(sheet, C, row), fromCaption, toCaption)});
    }
    for (const Row& copy : copies) {
        GrowControlTable(kCheckboxTable);
        const int row = FindRegion(controlRegions_, kCheckboxTable)->Bottom;
        book_.setCellRawText(sheet, B, row, QString::number(page));
        book_.setCellText(sheet, C, row, copy.stored);
        book_.setCellRawText(sheet, D, row, copy.box->Group);
        book_.setCellRawText(sheet, E, row, copy.box->On);
        book_.setCellRawText(sheet, F, row, copy.box->Off);
    }
}

void TZarnTemplate::CopyDates(int source, int page)
{
    const TOTRegion* table = FindRegion(controlRegions_, kDateTable);
    if (!table)
        return;
    const int sheet = table->SheetIndex;
    const QString fromCaption = book_.sheet(source).caption();
    const QString toCaption = book_.sheet(page).caption();
    std::vector<QString> stored;
    for (int row = table->Top; row <= table->Bottom; ++row) {
        int index = 0;
        if (!ReadsAsInteger(Text(sheet, B, row), index) || index != source)
            continue;
        auto d = std::make_shared<TOTDate>();
        d->Sheet = page;
        d->Cell = Text(sheet, C, row);
        QString text = book_.storedText(sheet, C, row);
        QString key;
        // The dot decides how a date is filed, as in CellOrRegionKey. On page 3, DR_A.C is filed
        // as DR_A_3.C, while B7 is filed under its sheet key for page 3.
        if (text.contains(QLatin1Char('.'))) {
            text = FollowRegion(text, page);
            key = text;
        } else {
            key = MakeSheetKey(page, d->Cell);
        }
        dates_[key] = std::move(d);
        stored.push_back(ReplaceCaption(text, fromCaption, toCaption));
    }
    for (const QString& text : stored) {
        GrowControlTable(kDateTable);
        const int row = FindRegion(controlRegions_, kDateTable)->Bottom;
        book_.setCellRawText(sheet, B, row, QString::number(page));
        book_.setCellText(sheet, C, row, text);
    }
}
