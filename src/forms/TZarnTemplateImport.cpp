// Import of filing XML through the form type's mapping file, and the
// mapping export. The mapping file has the shape of the filing XML; the
// text of each element names the cell ("page!cell") or the region column
// ("region!page!column") its values go to.

#include "TZarnTemplate.h"

#include "CellEditChecks.h"
#include "Figure.h"
#include "NumberText.h"
#include "TOTDyRegionManager.h"
#include "TOTException.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TemplateProtectionLift.h"
#include "ValueConversion.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

const QString kImportCaption = QStringLiteral("导入错误");

// "0!C5", "DR_A!3!B"; blanks separate parts as "!" does.
QStringList SplitAddress(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[!\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// The typed road's texts speak to someone typing; the import names the
// value and why it was not taken.
QString ImportReason(const QString& refusal, const QString& value)
{
    const QString invalid = QString::fromUtf16(CellEditChecks::kInvalidInputWarning);
    const QString lineBreak = QStringLiteral("\r\n");
    if (refusal == invalid)
        return QStringLiteral("不是此单元格可以接受的数值");
    if (refusal == QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal))
        return QStringLiteral("数值超过15位数字（整数与小数合计），不能准确保存和申报");
    if (refusal == QString::fromUtf16(CellEditChecks::kTooLongNote))
        return QStringLiteral("超过报表单元格可以保存的100个中文字符或200个英文与数字字符");
    const QString unencodable = CellEditChecks::UnencodableCharacters(value);
    if (!unencodable.isEmpty() && refusal == CellEditChecks::UnencodableWarning(unencodable))
        return QStringLiteral("含有报表单元格不能保存的字符：%1").arg(unencodable);
    QString reason = refusal;
    if (reason.startsWith(invalid + lineBreak)) {
        reason = reason.mid(invalid.size() + lineBreak.size());
        // The choices of a check box or code list.
        if (reason.startsWith(QStringLiteral("可选的值：")))
            reason.prepend(QStringLiteral("不是可选的值。"));
    }
    return reason.replace(lineBreak, QStringLiteral(" ")).trimmed();
}

bool HoldsFormula(const workbook::Workbook& book, int sheet, int col, int row)
{
    const workbook::Cell* cell = book.cell(sheet, col, row);
    return cell && cell->hasFormula();
}

// Why a value for a cell the user cannot type into was not taken.
QString HeldReason(bool computed)
{
    return computed ? QStringLiteral("此单元格的值由公式计算，不能导入其他值")
                    : QStringLiteral("此单元格不能输入，不能导入其他值");
}

void FollowListName(TZarnTemplate& engine, int sheet, int col, int row, const CellEditChecks::CodeTables& codes)
{
    workbook::Workbook& book = engine.Workbook();
    TZarnTemplate::ListValueCells cells;
    if (sheet < 0 || sheet >= book.sheetCount() || !engine.GetListValueDef(sheet, col, row, cells))
        return;
    if (cells.CodeCell.Col != col || cells.CodeCell.Row != row || cells.CodeCell == cells.NameCell)
        return;
    const QMap<QString, QString> table = codes(cells.CodeTable);
    const QString code = book.storedText(sheet, col, row).trimmed();
    QStringList names;
    // Several choices are kept joined by ",", their names alike.
    for (const QString& one : code.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto found = table.constFind(one.trimmed());
        if (found == table.constEnd())
            return;  // not a code of the list: the name cell is left as it is
        names << found.value();
    }
    const QString name = names.join(QLatin1Char(','));
    if (book.storedText(sheet, cells.NameCell.Col, cells.NameCell.Row) != name)
        book.setCellRawText(sheet, cells.NameCell.Col, cells.NameCell.Row, name);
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
    mappingRoot_ = root->NodeName();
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

std::vector<TImportProblem> TZarnTemplate::ImportValues(const std::vector<TOTExport>& items,
                                                        const CellEditChecks::CodeTables& codes, const QString& root)
{
    ImportRun run{codes, {}, {}, 0, false};
    run.Protected = book_.isProtected();
    run.Page = root.isEmpty() ? GetDataXmlSheetIndex() : FiledPage(root);
    // What the form's own export writes, and from which cells, before any
    // cell changes: the n-th element of a path is the n-th line's.
    // Reading the lines costs a pass over the data sheet: only when the
    // mapping leaves an element out.
    std::vector<FiledElement> links;
    const bool unmapped = std::any_of(items.begin(), items.end(),
                                      [this](const TOTExport& item) { return !mapping_.count(item.ObjName); });
    if (unmapped && !holdsCellAddresses_ && run.Page >= 0)
        links = FiledElements(run.Page);
    std::map<QString, std::vector<const FiledElement*>> linksByPath;
    for (const FiledElement& link : links)
        linksByPath[link.Path].push_back(&link);
    std::map<QString, std::size_t> met;
    std::vector<std::unique_ptr<TOTDyRegionManager>> regions;
    // The single cells the file's values went to.
    std::set<std::tuple<int, int, int>> placed;
    const int regionRowsBefore = [this] {
        int rows = 0;
        for (const auto& [name, region] : dynamicRegions_)
            rows += region->Bottom - region->Top + 1;
        return rows;
    }();
    {
        workbook::WorkbookUpdate update(book_);
        TemplateProtectionLift lift(book_);
        for (const TOTExport& item : items) {
            const std::size_t n = met[item.ObjName]++;
            const auto it = mapping_.find(item.ObjName);
            if (it != mapping_.end()) {
                ImportItemValue(item, *it->second, regions, run);
                if (it->second->DRAreaName.isEmpty()) {
                    try {
                        const TCellPoint cell = CellPointFromString(it->second->CellText);
                        placed.insert({it->second->SheetIndex, cell.Col, cell.Row});
                    } catch (const TOTException&) {
                        // Told as a problem of the import already.
                    }
                }
                continue;
            }
            const auto link = linksByPath.find(item.ObjName);
            if (link != linksByPath.end() && n < link->second.size()) {
                ImportFiledValue(item, n, *link->second[n], run);
                placed.insert({link->second[n]->Sheet, link->second[n]->Col, link->second[n]->Row});
            }
        }
        for (const auto& collected : regions)
            ImportDynamicRegion(*collected, run);
        // A code list's name cell follows its code cell, as a pick from the
        // list fills both: the name of the former code would stay beside
        // the new one and be saved and filed with it.
        if (run.Codes)
            for (const auto& [sheet, col, row] : placed)
                FollowListName(*this, sheet, col, row, run.Codes);
    }
    // The update has ended: computed cells show what the imported values
    // give them, and a check box's line can be read for each choice.
    TakeFiledChoices(run);
    RefuseChangedHeldValues(run);
    RefuseUnfiledValues(items, run);
    if (!run.Refused.empty()) {
        QString text = QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：");
        for (const ImportRun::Refusal& refusal : run.Refused)
            text += QStringLiteral("\r\n%1 “%2”：%3").arg(refusal.Cell, refusal.Value, refusal.Reason);
        if (run.RegionLeft)
            text += QStringLiteral("\r\n有值未被接受的明细行区域整体未导入，各行保留原值。");
        run.Problems.push_back({kImportCaption, text, run.NotTaken});
    }
    int regionRowsAfter = 0;
    for (const auto& [name, region] : dynamicRegions_)
        regionRowsAfter += region->Bottom - region->Top + 1;
    // Hints, check boxes and dates are keyed by cell, and cells moved.
    if (regionRowsAfter != regionRowsBefore)
        ReloadCellMaps();
    SetModified(true);
    return std::move(run.Problems);
}

void TZarnTemplate::ImportFiledValue(const TOTExport& item, std::size_t occurrence, const FiledElement& link,
                                     ImportRun& run)
{
    // Only a line that reads one cell the user fills on a page he sees; the
    // rest (computed lines, the account's figures) is compared afterwards.
    if (!link.Leaf || link.Sheet < 0 || link.Sheet >= book_.sheetCount() || !IsSheetVisible(link.Sheet)
        || !IsEntryCell(link.Sheet, link.Col, link.Row, run.Protected))
        return;
    const QString value = IsCompactDatePath(item.ObjName) ? FormatCompactDate(item.Value) : item.Value;
    const QString reason = ImportCellValue(link.Sheet, link.Col, link.Row, value, run, !value.isEmpty());
    if (reason.isEmpty())
        return;
    if (!value.isEmpty() && FindCheckbox(link.Sheet, link.Col, link.Row)) {
        run.Choices.push_back({item.ObjName, occurrence, link.Sheet, link.Col, link.Row, value, reason});
        return;
    }
    run.Refused.push_back({SheetCellName(link.Sheet, link.Col, link.Row), value, reason});
    run.FiledRefused.insert({item.ObjName, occurrence});
    ++run.NotTaken;
}

void TZarnTemplate::TakeFiledChoices(ImportRun& run)
{
    for (const ImportRun::Choice& choice : run.Choices) {
        const TOTCheckbox* box = FindCheckbox(choice.Sheet, choice.Col, choice.Row);
        QStringList fitting;
        if (box) {
            const std::optional<workbook::Cell> saved = CellEditChecks::SaveCell(book_, choice.Sheet, choice.Col,
                                                                                 choice.Row);
            // Trials are no edits: the book's history never sees them.
            const workbook::ChangeHistory::Suspension unrecorded(book_.history());
            for (const QString& candidate : {box->On, box->Off}) {
                book_.setCellRawText(choice.Sheet, choice.Col, choice.Row, candidate);
                const std::vector<FiledElement> filed = FiledElements(run.Page);
                std::size_t n = 0;
                for (const FiledElement& element : filed) {
                    if (element.Path != choice.Path)
                        continue;
                    if (n++ != choice.Occurrence)
                        continue;
                    if (element.Value.trimmed() == choice.Value.trimmed() && !fitting.contains(candidate))
                        fitting << candidate;
                    break;
                }
            }
            CellEditChecks::RestoreCell(book_, choice.Sheet, choice.Col, choice.Row, saved);
        }
        QString reason = choice.Reason;
        if (fitting.size() == 1) {
            workbook::WorkbookUpdate update(book_);
            TemplateProtectionLift lift(book_);
            reason = ImportCellValue(choice.Sheet, choice.Col, choice.Row, fitting.front(), run, true);
        }
        if (reason.isEmpty())
            continue;
        run.Refused.push_back({SheetCellName(choice.Sheet, choice.Col, choice.Row), choice.Value, reason});
        run.FiledRefused.insert({choice.Path, choice.Occurrence});
        ++run.NotTaken;
    }
}

bool TZarnTemplate::IsEntryCell(int sheet, int col, int row, bool protectedBook)
{
    if (book_.isReadOnly() || HoldsFormula(book_, sheet, col, row))
        return false;
    if (!protectedBook || !book_.cellStyle(sheet, col, row).locked)
        return true;
    // A click fills these even where the book takes no typing.
    return FindCheckbox(sheet, col, row) || IsDateCell(sheet, col, row) || IsListValueCell(sheet, col, row);
}

bool TZarnTemplate::HoldsValue(int sheet, int col, int row, const QString& value) const
{
    const QString given = value.trimmed();
    const QString shown = book_.displayText(sheet, col, row).trimmed();
    if (given == shown)
        return true;
    const workbook::Cell* cell = book_.cell(sheet, col, row);
    if (!cell || given.isEmpty())
        return false;
    if (!cell->hasFormula() && given == book_.storedText(sheet, col, row).trimmed())
        return true;
    QString text;
    if (workbook::toText(cell->value, &text) == workbook::ErrorCode::None && given == text.trimmed())
        return true;
    if (!cell->value.isNumber())
        return false;
    // A figure as a filing file writes it: plain digits, "," between them.
    const std::optional<Figure> figure = Figure::Parse(given, Figure::Syntax{true, false});
    const double held = cell->value.numberValue();
    const std::optional<Figure> kept = Figure::FromDouble(held);
    if (!figure || !kept)
        return false;
    if (*figure == *kept)
        return true;
    // A computed figure is written to the decimals of its line, rounded as
    // the form files it.
    const qsizetype point = given.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(given.size() - point - 1);
    if (decimals < CellEditChecks::kAmountDecimals)
        return false;
    std::optional<Figure> filed = Figure::Parse(workbook::fixedDigits(held, decimals));
    if (filed && held < 0)
        filed = filed->Negated();
    return filed == figure;
}

namespace {

// Whether the file gives what the form files: the same text, or the same
// figure however written ("250", "250.00", "1,250.00").
bool SameFiledText(const QString& filed, const QString& given)
{
    if (filed.trimmed() == given.trimmed())
        return true;
    const std::optional<Figure> a = Figure::Parse(filed, Figure::Syntax{true, false});
    const std::optional<Figure> b = Figure::Parse(given, Figure::Syntax{true, false});
    return a && b && *a == *b;
}

} // namespace

void TZarnTemplate::RefuseUnfiledValues(const std::vector<TOTExport>& items, ImportRun& run) const
{
    if (holdsCellAddresses_ || run.Page < 0)
        return;
    const std::vector<FiledElement> filed = FiledElements(run.Page);
    // The n-th element of a path in the file is the n-th the form files.
    std::map<QString, std::vector<const FiledElement*>> byPath;
    for (const FiledElement& element : filed)
        byPath[element.Path].push_back(&element);
    std::map<QString, std::size_t> met;
    for (const TOTExport& item : items) {
        const std::size_t n = met[item.ObjName]++;
        const QString given = item.Value.trimmed();
        if (given.isEmpty() || mapping_.count(item.ObjName) || run.FiledRefused.count({item.ObjName, n}))
            continue;
        const auto it = byPath.find(item.ObjName);
        if (it == byPath.end())
            continue;  // the form files no such element: nothing to take
        if (n >= it->second.size()) {
            // More of them than the form has lines for: never dropped unseen.
            run.Refused.push_back({QStringLiteral("元素%1（第%2个）").arg(item.ObjName).arg(n + 1), item.Value,
                                   QStringLiteral("报表中只有%1个此项，不能导入更多").arg(it->second.size())});
            ++run.NotTaken;
            continue;
        }
        const FiledElement& element = *it->second[n];
        if (!element.Leaf || SameFiledText(element.Value, given))
            continue;
        QString where;
        QString reason;
        if (element.Sheet >= 0) {
            where = SheetCellName(element.Sheet, element.Col, element.Row);
            const bool computed = HoldsFormula(book_, element.Sheet, element.Col, element.Row);
            if (computed || book_.cellStyle(element.Sheet, element.Col, element.Row).locked)
                reason = HeldReason(computed);
            else
                reason = QStringLiteral("此单元格没有导入对照，不能导入，报表中为“%1”").arg(element.Value.trimmed());
        } else {
            where = QStringLiteral("元素%1").arg(item.ObjName);
            reason = QStringLiteral("报表中此项为“%1”，不能导入其他值").arg(element.Value.trimmed());
        }
        run.Refused.push_back({where, item.Value, reason});
        ++run.NotTaken;
    }
}

void TZarnTemplate::RefuseChangedHeldValues(ImportRun& run) const
{
    for (const ImportRun::HeldValue& held : run.Held) {
        if (HoldsValue(held.Sheet, held.Col, held.Row, held.Value))
            continue;
        run.Refused.push_back({SheetCellName(held.Sheet, held.Col, held.Row), held.Value,
                               HeldReason(HoldsFormula(book_, held.Sheet, held.Col, held.Row))});
        ++run.NotTaken;
    }
}

QString TZarnTemplate::SheetCellName(int sheet, int col, int row) const
{
    return book_.sheet(sheet).caption() + QLatin1Char('!') + CellNameFromPoint(col, row);
}

class TZarnTemplate::CurrentSheetKept {
public:
    explicit CurrentSheetKept(TZarnTemplate& engine) : engine_(engine) {}
    ~CurrentSheetKept()
    {
        engine_.SetCurrentSheet(sheet_);
        engine_.currentRegion_ = region_;
    }
    CurrentSheetKept(const CurrentSheetKept&) = delete;
    CurrentSheetKept& operator=(const CurrentSheetKept&) = delete;

private:
    TZarnTemplate& engine_;
    const int sheet_ = engine_.currentSheet_;
    const QString region_ = engine_.currentRegion_;
};

std::set<std::pair<int, int>> TZarnTemplate::CellKeyedCells(int sheet) const
{
    std::set<std::pair<int, int>> cells;
    const QString prefix = MakeSheetKey(sheet, QString());
    // The keys a lookup of a cell of the sheet would make, read back.
    const auto collect = [&](const auto& map, const auto& onSheet) {
        for (auto it = map.lower_bound(prefix); it != map.end() && it->first.startsWith(prefix); ++it) {
            if (!onSheet(*it->second))
                continue;
            try {
                const TCellPoint cell = CellPointFromString(it->first.mid(prefix.size()));
                if (MakeSheetKey(sheet, CellNameFromPoint(cell.Col, cell.Row)) == it->first)
                    cells.insert({cell.Col, cell.Row});
            } catch (const TOTException&) {
                // A region column's key.
            }
        }
    };
    const auto any = [](const auto&) { return true; };
    collect(dates_, any);
    collect(checkboxes_, any);
    collect(listValues_, [sheet](const TOTListValueDef& list) { return list.Sheet == sheet; });
    return cells;
}

QString TZarnTemplate::ImportCellValue(int sheet, int col, int row, const QString& value, const ImportRun& run,
                                       bool keep, std::optional<workbook::Cell>* entered)
{
    // A trial is no edit: what it writes and puts back is not recorded.
    std::optional<workbook::ChangeHistory::Suspension> unrecorded;
    if (!keep)
        unrecorded.emplace(book_.history());
    const std::optional<workbook::Cell> saved = CellEditChecks::SaveCell(book_, sheet, col, row);
    // The rules of region columns are found on the current sheet, which the
    // editor keeps at the page shown: the value's own page is current while
    // it is checked.
    const CurrentSheetKept kept(*this);
    SetCurrentSheet(sheet);
    // No one answers while a file is read: a warning or a question of the
    // typed road refuses the value, as a correction made unseen would file
    // what the user never saw.
    QString warned;
    CellEditChecks::Prompts prompts;
    prompts.Warn = [&](const QString& text) {
        if (warned.isEmpty())
            warned = text;
    };
    prompts.Ask = [&](const QString&) {
        if (warned.isEmpty())
            warned = QString::fromUtf16(CellEditChecks::kTooLongNote);
        return false;
    };
    QString refusal = CellEditChecks::EnterChecked(*this, sheet, col, row, value,
                                                   CellEditChecks::EntrySource::Imported, run.Codes, prompts);
    if (refusal.isEmpty())
        refusal = warned;
    if (entered)
        *entered = CellEditChecks::SaveCell(book_, sheet, col, row);
    if (!refusal.isEmpty() || !keep)
        CellEditChecks::RestoreCell(book_, sheet, col, row, saved);
    return refusal.isEmpty() ? QString() : ImportReason(refusal, value);
}

void TZarnTemplate::ImportItemValue(const TOTExport& item, const TOTExport& entry,
                                    std::vector<std::unique_ptr<TOTDyRegionManager>>& regions, ImportRun& run)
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
        run.Problems.push_back({kImportCaption, placed.Describe(), 1});
        return;
    }
    const QString value = IsCompactDatePath(placed.ObjName) ? FormatCompactDate(placed.Value) : placed.Value;
    // What the user cannot type is not taken from a file either.
    if (!IsEntryCell(placed.SheetIndex, cell.Col, cell.Row, run.Protected)) {
        run.Held.push_back({placed.SheetIndex, cell.Col, cell.Row, value});
        return;
    }
    // An empty value changes no cell; it is only told where the cell
    // would not take it typed.
    const QString reason = ImportCellValue(placed.SheetIndex, cell.Col, cell.Row, value, run, !value.isEmpty());
    if (!reason.isEmpty()) {
        run.Refused.push_back({SheetCellName(placed.SheetIndex, cell.Col, cell.Row), value, reason});
        ++run.NotTaken;
    }
}

void TZarnTemplate::ImportDynamicRegion(const TOTDyRegionManager& collected, ImportRun& run)
{
    TOTRegion* region = FindRegion(dynamicRegions_, collected.Region());
    const int values = collected.GetFieldCount() * collected.GetRowCount();
    // Every field is checked before the region changes, so that a bad one
    // leaves the region as it was rather than grown and half filled.
    std::vector<int> columns;
    for (int f = 0; f < collected.GetFieldCount(); ++f) {
        try {
            if (!region)
                throw TOTException(collected.Region());
            columns.push_back(CellColumnFromLetters(collected.GetFieldName(f)));
        } catch (const TOTException&) {
            run.Problems.push_back({kImportCaption, collected.DescribeField(f), values});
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
    // Every row takes the cells of the model row (below), and the region's
    // rules are those of its columns: each value is tried in the region's
    // first row before anything changes, and one that is refused leaves the
    // region as it was.
    const int modelBefore = page.isRowVisible(r.Bottom + 1) ? r.Top : r.Bottom + 1;
    const int fields = int(columns.size());
    // What the checks depend on besides the value: the cell's style and
    // the rules of its column, unless a rule is set for the very cell. A
    // row laid out as the first takes what a value left there when tried,
    // without the checks run a second time.
    struct Layout {
        workbook::CellStyle Style;
        const TOTRegion* Region = nullptr;
        bool CellKeyed = false;
        bool operator==(const Layout&) const = default;
    };
    // Region columns are found on the current sheet.
    const std::set<std::pair<int, int>> cellKeyed = CellKeyedCells(sheet);
    const auto layoutAt = [&](int col, int row) {
        return Layout{book_.cellStyle(sheet, col, row), FindDynamicRegionAt(sheet, col, row),
                      cellKeyed.count({col, row}) > 0};
    };
    std::vector<Layout> tried;
    // Columns the user cannot type into take no value; each is compared
    // with what its row holds once the import is recalculated.
    std::vector<bool> held;
    {
        const CurrentSheetKept kept(*this);
        SetCurrentSheet(sheet);
        for (const int col : columns) {
            tried.push_back(layoutAt(col, r.Top));
            held.push_back(HoldsFormula(book_, sheet, col, modelBefore)
                           || !IsEntryCell(sheet, col, r.Top, run.Protected));
        }
    }
    struct Trial {
        QString Reason;
        std::optional<workbook::Cell> Entered;
    };
    std::vector<Trial> trials(std::size_t(k) * std::size_t(fields));
    std::vector<bool> triedAt(trials.size());
    // Every value is tried in the same cell of its column: a value the
    // column had already gets the same answer (check boxes, dates and codes
    // repeat down a region).
    std::vector<QHash<QString, std::size_t>> firstTrial{std::size_t(fields)};
    bool refused = false;
    for (int i = 0; i < k; ++i)
        for (int f = 0; f < fields; ++f) {
            const int col = columns[std::size_t(f)];
            if (held[std::size_t(f)])
                continue;
            const QString value = collected.GetValue(f, i);
            const std::size_t at = std::size_t(i) * std::size_t(fields) + std::size_t(f);
            Trial& trial = trials[at];
            triedAt[at] = true;
            if (const auto same = firstTrial[std::size_t(f)].constFind(value);
                same != firstTrial[std::size_t(f)].cend())
                trial = trials[*same];
            else {
                trial.Reason = ImportCellValue(sheet, col, r.Top, value, run, false, &trial.Entered);
                firstTrial[std::size_t(f)].insert(value, at);
            }
            const QString& reason = trial.Reason;
            if (!reason.isEmpty()) {
                run.Refused.push_back({SheetCellName(sheet, col, r.Top + i), value, reason});
                refused = true;
            }
        }
    if (refused) {
        run.NotTaken += values;
        run.RegionLeft = true;
        return;
    }
    // What the rows hold outside the imported columns stays: the first
    // row's label and formulas are the template's own, and a row the user
    // added keeps the 行次 he gave it, as the file does not carry them.
    struct OwnCell {
        int Row, Col;
        std::optional<workbook::Cell> Held;
    };
    std::vector<OwnCell> ownCells;
    for (int i = 0; i < std::min(n, k); ++i)
        for (int col = r.Left; col <= r.Right; ++col)
            if (std::find(columns.begin(), columns.end(), col) == columns.end())
                ownCells.push_back({r.Top + i, col, CellEditChecks::SaveCell(book_, sheet, col, r.Top + i)});
    if (n > 1)
        book_.clearContents(sheet, {r.Left, r.Top, r.Right, r.Bottom});
    const int added = std::max(0, k - n);
    if (added > 0) {
        book_.insertRows(sheet, r.Bottom + 1, added);
        for (ImportRun::HeldValue& value : run.Held)
            if (value.Sheet == sheet && value.Row > r.Bottom)
                value.Row += added;
    }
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
    for (const OwnCell& own : ownCells)
        CellEditChecks::RestoreCell(book_, sheet, own.Col, own.Row, own.Held);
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
    const CurrentSheetKept kept(*this);
    SetCurrentSheet(sheet);
    for (int i = 0; i < k; ++i) {
        for (int f = 0; f < fields; ++f) {
            const int col = columns[std::size_t(f)];
            const QString value = collected.GetValue(f, i);
            if (held[std::size_t(f)] || HoldsFormula(book_, sheet, col, r.Top + i)) {
                run.Held.push_back({sheet, col, r.Top + i, value});
                continue;
            }
            // An empty value empties the cell of its row, as the region's
            // rows were laid out anew.
            if (value.isEmpty()) {
                book_.setCellValue(sheet, col, r.Top + i, {});
                continue;
            }
            const std::size_t at = std::size_t(i) * std::size_t(fields) + std::size_t(f);
            const Trial& trial = trials[at];
            if (triedAt[at] && trial.Reason.isEmpty() && !tried[std::size_t(f)].CellKeyed
                && layoutAt(col, r.Top + i) == tried[std::size_t(f)]) {
                CellEditChecks::RestoreCell(book_, sheet, col, r.Top + i, trial.Entered);
                continue;
            }
            // A row laid out otherwise than the first keeps what the model
            // row gave it.
            const QString reason = ImportCellValue(sheet, col, r.Top + i, value, run, true);
            if (!reason.isEmpty()) {
                run.Refused.push_back({SheetCellName(sheet, col, r.Top + i), value, reason});
                ++run.NotTaken;
            }
        }
    }
    // Rows added to the return that the file no longer has go, as deleting
    // them would: left emptied, each would be saved and filed as an empty
    // line. The template's own rows stay.
    currentRegion_ = r.Name;
    for (int row = r.Bottom; row >= r.Top + std::max(k, 1); --row) {
        if (!dynaRows_.count(MakeRowKey(r.Name, row - r.Top)) || !DeleteDynamicRow(sheet, row))
            break;
        for (ImportRun::HeldValue& value : run.Held)
            if (value.Sheet == sheet && value.Row > row)
                --value.Row;
    }
}

void TZarnTemplate::FillCellAddresses(int rows, int columns)
{
    holdsCellAddresses_ = true;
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
