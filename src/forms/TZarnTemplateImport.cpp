// Import of filing XML through the form type's mapping file, and the
// mapping export. The mapping file has the shape of the filing XML; the
// text of each element names the cell ("page!cell") or the region column
// ("region!page!column") its values go to.

#include "TZarnTemplate.h"

#include "CellEditChecks.h"
#include "NumberText.h"
#include "TOTDyRegionManager.h"
#include "TOTException.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TemplateProtectionLift.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kImportCaption = QStringLiteral("导入错误");

// "0!C5", "DR_A!3!B"; blanks separate parts as "!" does.
QStringList SplitAddress(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[!\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

const QString kTooManyDigitsImported =
    QStringLiteral("数值最多可以有15位数字（整数与小数合计），以下单元格导入的数值超过此数，不能准确保存和申报，"
                   "未导入，单元格保留原值：%1");

// Values from an outside file are data, never formulas: a number stays a
// number, anything else is kept as the text it is. An amount cell keeps a
// figure rounded to its two decimals, as it keeps a typed one.
void WriteImportedValue(workbook::Workbook& book, int sheet, int col, int row, const QString& value)
{
    double number = 0;
    const QString amount =
        CellEditChecks::IsAmountCell(book.cellStyle(sheet, col, row)) ? CellEditChecks::KeptAmountText(value) : QString();
    if (value.isEmpty())
        book.setCellValue(sheet, col, row, workbook::CellValue());
    else if (!amount.isEmpty())
        book.setCellValue(sheet, col, row, workbook::CellValue::number(amount.toDouble()));
    else if (workbook::textToNumber(value, &number))
        book.setCellValue(sheet, col, row, workbook::CellValue::number(number));
    else
        book.setCellRawText(sheet, col, row, value);
}

bool HoldsFormula(const workbook::Workbook& book, int sheet, int col, int row)
{
    const workbook::Cell* cell = book.cell(sheet, col, row);
    return cell && cell->hasFormula();
}

bool IsCompactDatePath(const QString& path)
{
    return path.endsWith(QLatin1String("rqQ")) || path.endsWith(QLatin1String("rqZ"))
        || path.endsWith(QLatin1String("tbrq")) || path.endsWith(QLatin1String("sbrq"));
}

} // namespace

bool TZarnTemplate::LoadMappingFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    TXmlDDocument document;
    document.LoadFromFile(fileName);
    RecordMap<TOTExport> previous;
    previous.swap(mapping_);
    const TXmlDElement* root = document.GetDocumentElement();
    if (!root)
        return false;
    try {
        ReadMappingNode(*root, QString());
    } catch (...) {
        mapping_.swap(previous);  // a broken file leaves the mapping as it was
        throw;
    }
    return true;
}

void TZarnTemplate::ReadMappingNode(const TXmlDNode& element, const QString& path)
{
    for (const TXmlDNode* child = element.GetFirstChild(); child; child = child->NextSibling()) {
        if (child->NodeType() != TXmlDNodeType::Element)
            continue;
        const QString childPath = path + QLatin1Char('\\') + child->NodeName();
        const TXmlDNode* first = child->GetFirstChild();
        if (first && first->NodeType() == TXmlDNodeType::Text) {
            const QStringList parts = SplitAddress(first->GetNodeValue());
            if (parts.size() == 2 || parts.size() == 3) {
                auto entry = std::make_shared<TOTExport>();
                entry->ObjName = childPath;
                const bool inRegion = parts.size() == 3;
                entry->DRAreaName = inRegion ? parts[0] : QString();
                entry->SheetIndex = ReadStrictInteger(parts[inRegion ? 1 : 0]);
                entry->CellText = parts[inRegion ? 2 : 1];
                if (!IsSheetVisible(entry->SheetIndex))
                    continue;  // nor anything below it
                mapping_[childPath] = std::move(entry);
            }
        }
        ReadMappingNode(*child, childPath);
    }
}

std::vector<TImportProblem> TZarnTemplate::ImportValues(const std::vector<TOTExport>& items)
{
    std::vector<TImportProblem> problems;
    std::vector<std::unique_ptr<TOTDyRegionManager>> regions;
    const int regionRowsBefore = [this] {
        int rows = 0;
        for (const auto& [name, region] : dynamicRegions_)
            rows += region->Bottom - region->Top + 1;
        return rows;
    }();
    QStringList refused;
    {
        workbook::WorkbookUpdate update(book_);
        TemplateProtectionLift lift(book_);
        for (const TOTExport& item : items) {
            const auto it = mapping_.find(item.ObjName);
            if (it != mapping_.end())
                ImportItemValue(item, *it->second, regions, problems, refused);
        }
        for (const auto& collected : regions)
            ImportDynamicRegion(*collected, problems, refused);
    }
    if (!refused.isEmpty())
        problems.push_back({kImportCaption, kTooManyDigitsImported.arg(refused.join(QStringLiteral("、")))});
    int regionRowsAfter = 0;
    for (const auto& [name, region] : dynamicRegions_)
        regionRowsAfter += region->Bottom - region->Top + 1;
    // Hints, check boxes and dates are keyed by cell, and cells moved.
    if (regionRowsAfter != regionRowsBefore)
        ReloadCellMaps();
    SetModified(true);
    return problems;
}

QString TZarnTemplate::SheetCellName(int sheet, int col, int row) const
{
    return book_.sheet(sheet).caption() + QLatin1Char('!') + CellNameFromPoint(col, row);
}

void TZarnTemplate::ImportItemValue(const TOTExport& item, const TOTExport& entry,
                                    std::vector<std::unique_ptr<TOTDyRegionManager>>& regions,
                                    std::vector<TImportProblem>& problems, QStringList& refused)
{
    if (!entry.DRAreaName.isEmpty()) {
        auto it = std::find_if(regions.begin(), regions.end(),
                               [&](const auto& r) { return r->Region() == entry.DRAreaName; });
        if (it == regions.end())
            it = regions.insert(regions.end(), std::make_unique<TOTDyRegionManager>(entry.DRAreaName));
        (*it)->AddValue(entry.CellText, item.ObjPath, item.Value);
        return;
    }
    TOTExport placed = item;
    placed.DRAreaName = entry.DRAreaName;
    placed.SheetIndex = entry.SheetIndex;
    placed.CellText = entry.CellText;
    TCellPoint cell;
    bool valid = placed.SheetIndex >= 0 && placed.SheetIndex < book_.sheetCount();
    try {
        cell = CellPointFromString(placed.CellText);
    } catch (const TOTException&) {
        valid = false;
    }
    // A mapping file names a page and cell the workbook must have.
    if (!valid || cell.Row < 0 || cell.Row >= workbook::kMaxRows) {
        problems.push_back({kImportCaption, placed.Describe()});
        return;
    }
    if (placed.Value.isEmpty() || HoldsFormula(book_, placed.SheetIndex, cell.Col, cell.Row))
        return;
    const QString value = IsCompactDatePath(placed.ObjName) ? FormatCompactDate(placed.Value) : placed.Value;
    if (CellEditChecks::HasTooManyDigits(book_, book_.cellStyle(placed.SheetIndex, cell.Col, cell.Row), value)) {
        refused << SheetCellName(placed.SheetIndex, cell.Col, cell.Row);
        return;
    }
    WriteImportedValue(book_, placed.SheetIndex, cell.Col, cell.Row, value);
}

void TZarnTemplate::ImportDynamicRegion(const TOTDyRegionManager& collected, std::vector<TImportProblem>& problems,
                                        QStringList& refused)
{
    TOTRegion* region = FindRegion(dynamicRegions_, collected.Region());
    // Every field is checked before the region changes, so that a bad one
    // leaves the region as it was rather than grown and half filled.
    std::vector<int> columns;
    for (int f = 0; f < collected.GetFieldCount(); ++f) {
        try {
            if (!region)
                throw TOTException(collected.Region());
            columns.push_back(CellColumnFromLetters(collected.GetFieldName(f)));
        } catch (const TOTException&) {
            problems.push_back({kImportCaption, collected.DescribeField(f)});
            return;
        }
    }
    if (!region)
        return;
    TOTRegion& r = *region;
    const int sheet = r.SheetIndex;
    workbook::Sheet& page = book_.sheet(sheet);
    const int n = r.Bottom - r.Top + 1;
    const int height = page.rowHeight(r.Bottom);
    const int k = collected.GetRowCount();
    // Every row takes the cells of the model row (below); a figure one of
    // them cannot keep leaves the region as it was.
    const int modelBefore = page.isRowVisible(r.Bottom + 1) ? r.Top : r.Bottom + 1;
    const qsizetype refusedBefore = refused.size();
    for (int i = 0; i < k; ++i)
        for (int f = 0; f < int(columns.size()); ++f) {
            const int col = columns[std::size_t(f)];
            if (!HoldsFormula(book_, sheet, col, modelBefore)
                && CellEditChecks::HasTooManyDigits(book_, book_.cellStyle(sheet, col, modelBefore), collected.GetValue(f, i)))
                refused << SheetCellName(sheet, col, r.Top + i);
        }
    if (refused.size() > refusedBefore)
        return;
    if (n > 1)
        book_.clearContents(sheet, {r.Left, r.Top, r.Right, r.Bottom});
    const int added = std::max(0, k - n);
    if (added > 0)
        book_.insertRows(sheet, r.Bottom + 1, added);
    const int m = std::max(n, k);
    // A template may keep a hidden model row right under the region.
    const int below = r.Top + m;
    const int modelRow = page.isRowVisible(below) ? r.Top : below;
    book_.copy(sheet, {r.Left, modelRow, r.Right, modelRow});
    for (int i = 0; i < m; ++i) {
        book_.paste(sheet, r.Left, r.Top + i);
        page.setRowHeight(r.Top + i, height);
    }
    book_.clearCopyBuffer();
    if (added > 0) {
        const int firstAdded = r.Bottom + 1;
        SetRegionRows(r, r.Top, r.Bottom + added);
        SetCurrentSheet(sheet);
        currentRegion_ = r.Name;
        ShiftNamesBelow(dynamicRegions_, r, added, currentSheetRegions_);
        // Every added row gets its XML lines, as if added one by one.
        auto records = AddXmlRowsForDynamicRows(r, firstAdded, added);
        const auto def = drXmlDefs_.find(r.Name);
        if (def != drXmlDefs_.end() && def->second->XmlType == 1)
            for (auto& record : records)
                dynaRows_[MakeRowKey(record->Region, record->Offset)] = std::move(record);
    }
    for (int i = 0; i < k; ++i) {
        for (int f = 0; f < int(columns.size()); ++f) {
            if (!HoldsFormula(book_, sheet, columns[std::size_t(f)], r.Top + i))
                WriteImportedValue(book_, sheet, columns[std::size_t(f)], r.Top + i, collected.GetValue(f, i));
        }
    }
}

void TZarnTemplate::FillCellAddresses(int rows, int columns)
{
    workbook::WorkbookUpdate update(book_);
    TemplateProtectionLift lift(book_);
    // The last four pages are the template's own (control tables, XML).
    for (int p = 0; p <= book_.sheetCount() - 5; ++p) {
        const workbook::Sheet& page = book_.sheet(p);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col) {
                const workbook::CellRect* merge = page.mergeAt(col, row);
                const bool covered = merge && (merge->left != col || merge->top != row);
                const QString stored = book_.storedText(p, col, row);
                if (!covered && !HoldsFormula(book_, p, col, row) && !stored.startsWith(QLatin1Char('*'))
                    && !stored.startsWith(QStringLiteral("—")))
                    book_.setCellText(p, col, row, QString::number(p) + QLatin1Char('!') + CellNameFromPoint(col, row));
                else
                    book_.setCellText(p, col, row, QStringLiteral("0.00"));
            }
        }
    }
}
