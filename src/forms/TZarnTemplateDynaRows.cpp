// Dynamic row regions: the current sheet and region, adding and deleting a
// region's rows with their lines in the XML template, and the record of added
// rows (CR_DRXML_DYNAROWS). Inserting rows moves what lies below, but the
// workbook never moves defined names: the engine moves its own regions and
// records here, in the record and in the workbook's name list alike.

#include "TZarnTemplate.h"

#include "CellEditChecks.h"
#include "TOTException.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <algorithm>

namespace {

const QString kDynaRowsTable = QStringLiteral("CR_DRXML_DYNAROWS");
constexpr int kDefaultAddedRowHeight = 20;

// Structural changes need the protection off; it comes back as it was on
// every path, an exception included.
class ProtectionLift {
public:
    explicit ProtectionLift(workbook::Workbook& book) : book_(book), was_(book.isProtected())
    {
        book_.setProtected(false);
    }
    ~ProtectionLift() { book_.setProtected(was_); }
    ProtectionLift(const ProtectionLift&) = delete;
    ProtectionLift& operator=(const ProtectionLift&) = delete;

private:
    workbook::Workbook& book_;
    bool was_;
};

// The template texts take "%s" arguments in order; a "%s" without an
// argument gives nothing.
QString FormatArgs(const QString& pattern, const QStringList& args)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

QString FormatPageRow(const QString& pattern, const QString& page, int row)
{
    return pattern.contains(QLatin1String("%s")) ? FormatArgs(pattern, {page, QString::number(row)}) : pattern;
}

// A cell's value as element content: "&", "<" and ">" escaped inside the
// formula, as the rows of forms saved earlier have it. The XML build takes
// this for the template's own escaping and escapes the value once.
QString EscapedCellValue(const QString& reference)
{
    return QStringLiteral("SUBSTITUTE(SUBSTITUTE(SUBSTITUTE(%1,\"&\",\"&amp;\"),\"<\",\"&lt;\"),\">\",\"&gt;\")")
        .arg(reference);
}

// The value of the new row's cell as element content: an amount with its
// two decimals, as the form files every other amount; any other value
// escaped.
QString ElementValue(const workbook::Workbook& book, int sheet, const QString& letters, int row,
                     const QString& reference)
{
    int col = -1;
    try {
        col = CellColumnFromLetters(letters);
    } catch (const TOTException&) {
        // Not a column: the reference says what it says.
    }
    if (col >= 0 && CellEditChecks::IsAmountCell(book.cellStyle(sheet, col, row)))
        return QStringLiteral("TEXT(%1,\"0.00\")").arg(reference);
    return EscapedCellValue(reference);
}

} // namespace

void TZarnTemplate::SetCurrentSheet(int sheet)
{
    if (sheet == currentSheet_)
        return;
    currentSheet_ = sheet;
    currentSheetRegions_.clear();
    for (const auto& [name, region] : dynamicRegions_)  // ascending name order
        if (region->SheetIndex == sheet)
            currentSheetRegions_ << name;
}

const TOTRegion* TZarnTemplate::FindDynamicRegionAt(int sheet, int col, int row) const
{
    if (sheet != currentSheet_)
        return nullptr;
    for (const QString& name : currentSheetRegions_) {
        const auto it = dynamicRegions_.find(name);
        if (it == dynamicRegions_.end())
            continue;
        const TOTRegion& r = *it->second;
        if (col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom)
            return &r;
    }
    return nullptr;
}

bool TZarnTemplate::GetDynamicRegionState(int sheet, int col, int row, bool& canAdd, bool& canDelete)
{
    canAdd = false;
    canDelete = false;
    const TOTRegion* region = FindDynamicRegionAt(sheet, col, row);
    if (!region)
        return false;
    currentRegion_ = region->Name;
    const auto def = drXmlDefs_.find(region->Name);
    if (def == drXmlDefs_.end())
        return false;
    if (def->second->Addable) {
        canAdd = true;
        if (row == region->Bottom && region->Bottom > region->Top) {
            if (def->second->XmlType == 1)
                canDelete = dynaRows_.count(MakeRowKey(region->Name, row - region->Top)) > 0;
            else
                canDelete = true;
        }
    }
    return true;
}

bool TZarnTemplate::IsDynamicRegionCell(int sheet, int col, int row)
{
    bool canAdd = false, canDelete = false;
    return GetDynamicRegionState(sheet, col, row, canAdd, canDelete);
}

TOTRegion* TZarnTemplate::FindRegion(RecordMap<TOTRegion>& map, const QString& name)
{
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

void TZarnTemplate::SetRegionRows(TOTRegion& region, int top, int bottom)
{
    region.Top = top;
    region.Bottom = bottom;
    // A region whose name the workbook refused (a sheet copy's) has no name to follow.
    if (region.NameIndex >= 0 && region.NameIndex < int(book_.names().size()))
        book_.setNameRect(region.NameIndex, {region.Left, top, region.Right, bottom});
}

void TZarnTemplate::MoveNameBounds(TOTRegion& region, int d)
{
    SetRegionRows(region, region.Top + d, region.Bottom + d);
}

void TZarnTemplate::ShiftNamesBelow(RecordMap<TOTRegion>& map, const TOTRegion& changed, int d,
                                    const QStringList& names)
{
    // Copied first: `changed` may live in `map`, and its top must not move
    // under the comparison.
    const QString changedName = changed.Name;
    const int changedTop = changed.Top;
    for (const QString& name : names) {
        if (name == changedName)
            continue;
        TOTRegion* region = FindRegion(map, name);
        if (region && region->Top > changedTop)
            MoveNameBounds(*region, d);
    }
}

void TZarnTemplate::ShiftDynaRowsBelow(const TOTRegion& xmlRegion, int d)
{
    const int limit = xmlRegion.Bottom - d;
    for (auto& [key, record] : dynaRows_) {
        if (record->Top > limit) {
            record->Top += d;
            record->Bottom += d;
        }
    }
}

bool TZarnTemplate::AddDynamicRow(int sheet)
{
    TOTRegion* region = FindRegion(dynamicRegions_, currentRegion_);
    if (!region)
        return false;
    {
        workbook::WorkbookUpdate update(book_);
        ProtectionLift lift(book_);
        const int newRow = region->Bottom + 1;
        book_.insertRows(sheet, newRow, 1);
        workbook::Sheet& page = book_.sheet(sheet);
        // A template may keep a hidden model row right under the region.
        const int modelRow = page.isRowVisible(newRow + 1) ? region->Bottom : newRow + 1;
        book_.copy(sheet, {region->Left, modelRow, region->Right, modelRow});
        page.setRowHeight(newRow, page.isRowVisible(region->Top) ? page.rowHeight(region->Top)
                                                                 : kDefaultAddedRowHeight);
        book_.paste(sheet, region->Left, newRow);
        SetRegionRows(*region, region->Top, newRow);
        ShiftNamesBelow(dynamicRegions_, *region, 1, currentSheetRegions_);
        auto added = AddXmlRowsForDynamicRow(*region, newRow);
        const auto def = drXmlDefs_.find(region->Name);
        if (added && def != drXmlDefs_.end() && def->second->XmlType == 1)
            dynaRows_[MakeRowKey(added->Region, added->Offset)] = std::move(added);
    }
    // Hints, check boxes and dates are keyed by cell, and the cells moved.
    ReloadCellMaps();
    SetModified(true);
    return true;
}

std::shared_ptr<TOTDRXMLDynaRow> TZarnTemplate::AddXmlRowsForDynamicRow(const TOTRegion& region, int row)
{
    auto added = AddXmlRowsForDynamicRows(region, row, 1);
    return added.empty() ? nullptr : std::move(added.front());
}

std::vector<std::shared_ptr<TOTDRXMLDynaRow>> TZarnTemplate::AddXmlRowsForDynamicRows(const TOTRegion& region,
                                                                                      int firstRow, int count)
{
    std::vector<std::shared_ptr<TOTDRXMLDynaRow>> added;
    const auto defIt = drXmlDefs_.find(currentRegion_);
    if (count <= 0 || defIt == drXmlDefs_.end())
        return added;
    const TOTDRXMLDef& def = *defIt->second;
    if ((def.XmlType != 1 && def.XmlType != 2) || def.XmlRegion.trimmed().isEmpty())
        return added;
    TOTRegion* xml = FindRegion(xmlRegions_, def.XmlRegion);
    if (!xml)
        return added;
    const int tags = int(def.Tags.size());
    const int lines = tags + 2;
    const int xmlSheet = xml->SheetIndex;
    const int first = xml->Bottom + 1;
    // One insertion for every row's lines: rows inserted one by one would
    // move everything below once per row.
    book_.insertRows(xmlSheet, first, lines * count);
    const QString page = book_.sheet(region.SheetIndex).caption();
    // Quoted, so that a caption such as a sheet copy's "附表-1" reads as one.
    const QString quotedPage = QLatin1Char('\'') + QString(page).replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QLatin1Char('\'');
    {
        workbook::WorkbookUpdate update(book_);
        for (int n = 0; n < count; ++n) {
            const int row = firstRow + n;
            const int head = first + n * lines;
            const int shownRow = row + 1;
            book_.setCellText(xmlSheet, xml->Left, head, FormatPageRow(def.Head, page, shownRow));
            for (int i = 0; i < tags; ++i) {
                const QString letters = i < def.Columns.size() ? def.Columns[i] : QString();
                const QString& tag = def.Tags[i];
                const QString cellName = letters + QString::number(shownRow);
                const QString reference = quotedPage + QLatin1Char('!') + cellName;
                QString text;
                if (letters.startsWith(QLatin1Char('*'))) {
                    text = tag;
                } else if (tag.startsWith(QLatin1Char('<'))) {
                    text = tag.contains(QLatin1String("%s"))
                               ? QStringLiteral("=\"") +
                                     FormatArgs(tag, {ElementValue(book_, region.SheetIndex, letters, row, reference)}) +
                                     QLatin1Char('"')
                               : tag;
                } else if (tag.indexOf(QLatin1Char('!')) >= 1) {
                    // A sheet reference: that cell's text is the line's pattern.
                    const int bang = int(tag.indexOf(QLatin1Char('!')));
                    QString sheetName = tag.left(bang);
                    if (sheetName.size() >= 2 && sheetName.startsWith(u'\'') && sheetName.endsWith(u'\''))
                        sheetName = sheetName.mid(1, sheetName.size() - 2);
                    const int refSheet = book_.sheetIndex(sheetName);
                    const TCellPoint cell = CellPointFromString(tag.mid(bang + 1));
                    const QString shown =
                        refSheet < 0 ? QString() : book_.displayText(refSheet, cell.Col, cell.Row);
                    text = FormatPageRow(shown, page, shownRow);
                } else {
                    text = QStringLiteral("=\"<%1>\"&%2&\"</%1>\"")
                               .arg(tag, ElementValue(book_, region.SheetIndex, letters, row, reference));
                }
                book_.setCellText(xmlSheet, xml->Left + 1, head + 1 + i, text);
            }
            book_.setCellText(xmlSheet, xml->Left, head + tags + 1, FormatPageRow(def.Tail, page, shownRow));
            auto record = std::make_shared<TOTDRXMLDynaRow>();
            record->Region = region.Name;
            record->Offset = row - region.Top;
            record->XmlRegion = xml->Name;
            record->Top = head;
            record->Bottom = head + tags + 1;
            added.push_back(std::move(record));
        }
        SetRegionRows(*xml, xml->Top, first + lines * count - 1);
    }
    ShiftNamesBelow(xmlRegions_, *xml, lines * count, movedXmlRegions_);
    ShiftDynaRowsBelow(*xml, lines * count);
    return added;
}

bool TZarnTemplate::DeleteDynamicRow(int sheet, int row)
{
    TOTRegion* region = FindRegion(dynamicRegions_, currentRegion_);
    if (!region)
        return false;
    {
        const QString key = MakeRowKey(region->Name, row - region->Top);
        const bool recorded = dynaRows_.count(key) > 0;
        workbook::WorkbookUpdate update(book_);
        ProtectionLift lift(book_);
        book_.deleteRows(sheet, row, 1);
        SetRegionRows(*region, region->Top, region->Bottom - 1);
        ShiftNamesBelow(dynamicRegions_, *region, -1, currentSheetRegions_);
        if (recorded) {
            DeleteXmlRowsOfDynamicRow(*region, row);
            dynaRows_.erase(key);
        }
    }
    ReloadCellMaps();
    SetModified(true);
    return true;
}

void TZarnTemplate::DeleteXmlRowsOfDynamicRow(const TOTRegion& region, int row)
{
    const auto it = dynaRows_.find(MakeRowKey(region.Name, row - region.Top));
    if (it == dynaRows_.end())
        return;
    const TOTDRXMLDynaRow record = *it->second;
    TOTRegion* xml = FindRegion(xmlRegions_, record.XmlRegion);
    if (!xml)
        return;
    const int count = record.Bottom - record.Top + 1;
    book_.deleteRows(xml->SheetIndex, record.Top, count);
    SetRegionRows(*xml, xml->Top, xml->Bottom - count);
    ShiftNamesBelow(xmlRegions_, *xml, -count, movedXmlRegions_);
    ShiftDynaRowsBelow(*xml, -count);
}

void TZarnTemplate::SaveDynaRows()
{
    TOTRegion* table = FindRegion(controlRegions_, kDynaRowsTable);
    if (!table)
        return;
    ProtectionLift lift(book_);
    workbook::WorkbookUpdate update(book_);
    const int sheet = table->SheetIndex;
    const int first = table->Top;
    book_.clearContents(sheet, {table->Left, table->Top, table->Right, table->Bottom});
    int row = first;
    for (const auto& [key, record] : dynaRows_) {  // ascending key order
        book_.setCellText(sheet, 1, row, record->Region);
        book_.setCellText(sheet, 2, row, QString::number(record->Offset));
        book_.setCellText(sheet, 3, row, record->XmlRegion);
        book_.setCellText(sheet, 4, row, QString::number(record->Top));
        book_.setCellText(sheet, 5, row, QString::number(record->Bottom));
        ++row;
    }
    SetRegionRows(*table, first, std::max(first, row - 1));
}

QString TZarnTemplate::GetDynamicRegionCaption(const QString& regionName) const
{
    const auto it = drXmlDefs_.find(regionName);
    return it != drXmlDefs_.end() && it->second->Addable ? it->second->Caption : QString();
}

void TZarnTemplate::GetAddableRegions(int sheet, RegionCaptions& list) const
{
    for (const auto& [name, region] : dynamicRegions_) {
        if (region->SheetIndex != sheet)
            continue;
        const QString caption = GetDynamicRegionCaption(name);
        if (!caption.isEmpty())
            list.emplace_back(caption, region.get());
    }
}
