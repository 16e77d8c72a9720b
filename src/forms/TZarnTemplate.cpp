/*
 * Loads an encrypted form file into a workbook, reads the control tables that defined names mark
 * in it, and writes the workbook back encrypted. Construction only loads the file; the regions and
 * properties are filled by ParseWorkbook, which sorts the names first because every table is found
 * through them. A property lives both in memory and in its table's value column, and the setters
 * change the two together. A save is let through only after the file stamp and the right to write
 * have been checked.
 */
#include "TZarnTemplate.h"

#include "DataConversions.h"
#include "OpenFormRecord.h"
#include "TOTException.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "WorkbookStream.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"
#include "ZarnTemplateRoutines.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBizTable = QStringLiteral("CR_BIZ_PROPERTY");
const QString kFormTable = QStringLiteral("CR_FORM_PROPERTY");
constexpr int kValueColumn = 2;  // column C of the property tables

} // namespace

// The file is read at once, so a file that cannot be loaded throws and leaves no template. The
// workbook, form, sources and queries are held by reference and must outlive it.
TZarnTemplate::TZarnTemplate(workbook::Workbook& book, TZarnFormMD& form, const QString& fileName,
                             TZarnTemplateSources& sources, TZarnExpQueries& queries)
    : book_(book), form_(form), sources_(sources), queries_(queries)
{
    LoadFromFile(fileName);
}

TZarnTemplate::~TZarnTemplate() = default;

namespace {

// Brings two spellings of a path together, as "data/x/../a.zfd" and "data/a.zfd". Links are not
// followed, which is why SaveToFile compares the file key as well.
QString cleanAbsolute(const QString& fileName)
{
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

void TZarnTemplate::LoadFromFile(const QString& fileName)
{
    const QByteArray stream = ReadFormFile(fileName, ZarnSecrets::Current().FormFileKey);
    loadedPath_ = cleanAbsolute(fileName);
    loadedKey_ = OpenFormRecord::FileKey(fileName);
    loadedStamp_ = FormFileStamp::Of(fileName);
    try {
        workbook::WorkbookStream::load(stream, book_);
    } catch (const workbook::WorkbookError& e) {
        // A plain workbook under ".zfd" decrypts to garbage and an encrypted
        // one under another name is no stream: both end here.
        throw TZarnException(QStringLiteral("%1 is not a form file: %2").arg(fileName, e.message()));
    }
    book_.setProtected(true);
}

FormWriteRefusal TZarnTemplate::WriteRefusal(const QString& fileName, const QObject* writer)
{
    // Uses the form record as it is now, so changes its owner made since loading count.
    return sources_.WriteRefusal(form_, fileName, writer);
}

void TZarnTemplate::SaveToFile(const QString& fileName, const QObject* writer)
{
    // The file the form was loaded from is written only while it is still
    // the one read or last written here: whatever road replaced or removed
    // it since, its content is not overwritten, nor a deleted form brought
    // back under a name no list shows.
    const bool loadedFile = !loadedPath_.isEmpty()
                            && (cleanAbsolute(fileName) == loadedPath_ || OpenFormRecord::FileKey(fileName) == loadedKey_);
    if (loadedFile) {
        const FormFileStamp now = FormFileStamp::Of(fileName);
        if (!now.IsValid() || !(now == loadedStamp_))
            throw TFormFileChanged(fileName, !now.IsValid());
    }
    // Then who may write the form: a refused write leaves the file as it
    // is, whichever road asked for it. A file gone or replaced is told
    // first, as it is the plainer cause (a form removed with its account
    // has lost its rights rows too).
    if (FormWriteRefusal refusal = WriteRefusal(fileName, writer))
        throw TFormWriteRefused(std::move(refusal));
    // Workbook changes start only here, after both checks, so a refused save leaves the workbook
    // as it was.
    SaveDynaRows();
    RefreshBizProperties({1});
    WriteFormFile(fileName, workbook::WorkbookStream::save(book_), ZarnSecrets::Current().FormFileKey);
    // Renewed after our own write, or the next save would take it for a change by someone else.
    // Saving under another name leaves the stamp of the loaded file alone.
    if (loadedFile)
        loadedStamp_ = FormFileStamp::Of(fileName);
}

void TZarnTemplate::ParseWorkbook(bool newForm)
{
    modified_ = false;
    ClassifyNames();
    hiddenSheets_ = sources_.HiddenSheets(form_);
    // This first pass supplies the names, source types and refresh kinds that the refresh below
    // works through.
    ParseControlTable(kBizTable, [this](int sheet, int top, int i) { ReadBizProperty(sheet, top + i); });
    // Kind 0 is filled once, when the form is new, kind 1 then and at each save, kind 2 at each
    // parse. A saved form therefore keeps its kind 0 values when it is opened again.
    RefreshBizProperties(newForm ? std::set<int>{0, 1, 2} : std::set<int>{2});
    book_.recalculate();
    // Again, so that values computed from the refreshed ones are read.
    ParseControlTable(kBizTable, [this](int sheet, int top, int i) { ReadBizProperty(sheet, top + i); });
    ParseAllTables();
    if (newForm)
        PrepareBalanceRules();
    // Comes after ParseAllTables, as it works on the records read from the tables.
    ApplySheetControls();
    ApplyCellControls();
}

void TZarnTemplate::ClassifyNames()
{
    controlRegions_.clear();
    dynamicRegions_.clear();
    xmlRegions_.clear();
    const auto& names = book_.names();
    for (int i = 0; i < int(names.size()); ++i) {
        const workbook::DefinedName& n = names[std::size_t(i)];
        // The first test that fits decides, so a name goes into one map at most; names of none of
        // the three sorts are left out.
        RecordMap<TOTRegion>* target = nullptr;
        if (IsControlRegionName(n.name))
            target = &controlRegions_;
        else if (IsDynamicRegionName(n.name))
            target = &dynamicRegions_;
        else if (IsXmlRegionName(n.name))
            target = &xmlRegions_;
        if (!target)
            continue;
        const workbook::CellRect& r = n.rect;
        // The rows of every table are addressed through the name, so one that
        // leaves its sheet would send the engine off the grid.
        if (n.sheet < 0 || n.sheet >= book_.sheetCount() || n.sheet > 255 || r.left < 0 || r.top < 0
            || r.right < r.left || r.bottom < r.top || r.right >= workbook::kMaxColumns
            || r.bottom >= workbook::kMaxRows)
            throw TOTException(QStringLiteral("名称 %1 指向工作表之外").arg(n.name));
        auto region = std::make_shared<TOTRegion>();
        region->Name = n.name;
        region->NameIndex = i;
        // The index is kept in one byte, hence the limit of 255 above: sheet 256 would turn into 0
        // and point at the first sheet.
        region->SheetIndex = std::uint8_t(n.sheet);
        region->Left = r.left;
        region->Top = r.top;
        region->Right = r.right;
        region->Bottom = r.bottom;
        (*target)[n.name] = std::move(region);
    }
}

// The map owns the region, so the pointer is good only until ClassifyNames runs again.
const TOTRegion* TZarnTemplate::ControlRegion(const QString& name) const
{
    const auto it = controlRegions_.find(name);
    return it == controlRegions_.end() ? nullptr : it->second.get();
}

void TZarnTemplate::ParseControlTable(const QString& tableName, const RowHandler& handler)
{
    const TOTRegion* region = ControlRegion(tableName);
    // A workbook need not have every table; for an absent one the handler is not called.
    if (!region)
        return;
    const int sheet = region->SheetIndex;
    const int top = region->Top;
    // Both ends belong to the region: top 4 and bottom 9 make 6 rows.
    const int count = region->Bottom - region->Top + 1;
    // These tables get one slot per row, empty until filled, so that slot i belongs to row top +
    // i. Code that walks the slots has to test for empty ones.
    if (tableName == QLatin1String("CR_SHEET_CONTROL")) {
        sheetControls_.clear();
        sheetControls_.resize(std::size_t(count));
    } else if (tableName == QLatin1String("CR_CELL_CONTROL")) {
        cellControls_.clear();
        cellControls_.resize(std::size_t(count));
    } else if (tableName == QLatin1String("CR_ED_MAP")) {
        extDataMaps_.clear();
        extDataMaps_.resize(std::size_t(count));
    } else if (tableName == QLatin1String("CR_VALIDATION_RULE")) {
        validationRules_.clear();
    }
    for (int i = 0; i < count; ++i) {
        try {
            handler(sheet, top, i);
        } catch (...) {
            // Any failure in a row ends the parse with its place: the sheet is counted from 0 and
            // the row from 1, so top 4 and i 2 are reported as row 7.
            throw TOTException(QStringLiteral("系统：%1.%2行解析出错").arg(sheet).arg(top + i + 1));
        }
    }
}

// Fetches new values for the properties of the given kinds. It does not recalculate; ParseWorkbook
// does that once after all values are in.
void TZarnTemplate::RefreshBizProperties(const std::set<int>& kinds)
{
    if (controlRegions_.empty())
        return;
    const TOTRegion* table = ControlRegion(kBizTable);
    for (auto& [name, property] : bizProperties_) {
        if (!kinds.count(property->RefreshKind))
            continue;
        const QString value = BizSourceValue(*property);
        if (value.trimmed().isEmpty())
            continue;  // the earlier value stays
        property->Value = value;
        // Compared with the cell, not with the earlier value in memory, so opening a form whose
        // cells are up to date does not mark it modified.
        if (table && book_.storedText(table->SheetIndex, kValueColumn, property->Row) != value) {
            book_.setCellRawText(table->SheetIndex, kValueColumn, property->Row, value);
            SetModified(true);
        }
    }
}

// Finds a value by the property's source type. An empty result means there is none, and the
// refresh then keeps what it had.
QString TZarnTemplate::BizSourceValue(const TOTBizProperty& property)
{
    QStringList parts;
    for (const QString& part : property.Name.split(QLatin1Char('.'))) {
        // Parts after an empty one are dropped: "A.B..C" gives only A and B, which is too short
        // for types 1 to 3.
        if (part.isEmpty())
            break;
        parts << part;
    }
    switch (property.SourceType) {
    case 1:
        // Three parts are required although only the first two are read here.
        if (parts.size() < 3 || parts[0] != QLatin1String("System"))
            return {};
        if (parts[1] == QLatin1String("CurrentDate"))
            return FormatBizDate(sources_.Today());
        if (parts[1] == QLatin1String("BizDateBegin"))
            return FormatBizDate(form_.BizDateBegin.date());
        if (parts[1] == QLatin1String("BizDateEnd"))
            return FormatBizDate(form_.BizDateEnd.date());
        return {};
    case 2:
        if (parts.size() < 3 || parts[0] != QLatin1String("Account"))
            return {};
        return sources_.AccountField(form_, parts[1]);
    case 3:
        if (parts.size() < 3)
            return {};
        return sources_.AccountProp(form_, parts[0], parts[1], parts[2]);
    // This source is asked with the whole name, so the number of parts does not matter.
    case 7:
        return sources_.GlobalValue(property.Name);
    default:
        return {};
    }
}

QString TZarnTemplate::GetBizProperty(const QString& name) const
{
    const auto it = bizProperties_.find(name);
    // An unknown name and a property without a value both give an empty string.
    return it == bizProperties_.end() ? QString() : it->second->Value;
}

bool TZarnTemplate::SetBizProperty(const QString& name, const QString& value, bool recalculate)
{
    const auto it = bizProperties_.find(name);
    const TOTRegion* table = ControlRegion(kBizTable);
    // An equal value ends here, so true means that something really changed.
    if (it == bizProperties_.end() || !table || it->second->Value == value)
        return false;
    it->second->Value = value;
    book_.setCellRawText(table->SheetIndex, kValueColumn, it->second->Row, value);
    // A caller setting several properties can pass false and recalculate once at the end.
    if (recalculate)
        book_.recalculate();
    // Comes after the recalculation, so an OnModified listener sees the computed cells.
    SetModified(true);
    return true;
}

QString TZarnTemplate::GetFormProperty(const QString& name) const
{
    const auto it = formProperties_.find(name);
    return it == formProperties_.end() ? QString() : it->second->Value;
}

// Unlike SetBizProperty it writes an equal value too, always recalculates and does not call
// SetModified; true only means that the property and its table exist.
bool TZarnTemplate::SetFormProperty(const QString& name, const QString& value)
{
    const auto it = formProperties_.find(name);
    const TOTRegion* table = ControlRegion(kFormTable);
    if (it == formProperties_.end() || !table)
        return false;
    it->second->Value = value;
    book_.setCellRawText(table->SheetIndex, kValueColumn, it->second->Row, value);
    book_.recalculate();
    return true;
}

void TZarnTemplate::ApplySheetControls()
{
    for (const auto& control : sheetControls_) {
        // The index comes from a table in the workbook, so it is checked before use. A sheet
        // without a control row keeps the visibility it has.
        if (control && control->SheetIndex >= 0 && control->SheetIndex < book_.sheetCount())
            book_.sheet(control->SheetIndex).setVisible(control->Visible != 0);
    }
}

bool TZarnTemplate::IsSheetVisible(int sheetIndex) const
{
    // The sheet holding the business properties counts as visible even when its control row hides
    // it.
    if (const TOTRegion* biz = ControlRegion(kBizTable); biz && biz->SheetIndex == sheetIndex)
        return true;
    for (const auto& control : sheetControls_) {
        if (control && control->SheetIndex == sheetIndex)
            return control->Visible != 0;
    }
    // Reached only when no control row names the sheet.
    return true;
}

void TZarnTemplate::GetRepeatableSheets(QStringList& list) const
{
    for (const auto& control : sheetControls_) {
        // A sheet that names itself as its copy source is repeatable; caption "Detail" on sheet 3
        // is listed as "Detail=3".
        if (control && control->CopySource == control->SheetIndex)
            list << control->Caption + QLatin1Char('=') + QString::number(control->SheetIndex);
    }
}

void TZarnTemplate::SetModified(bool modified)
{
    // The listener is called on each change, even when the flag was already set; clearing the flag
    // is silent.
    modified_ = modified;
    if (modified && OnModified)
        OnModified(*this);
}

// Gives a new form's account balance rules for its year, from the account's latest earlier year or
// else from the table t_KMBalanceList_Rule_BZ.
void TZarnTemplate::PrepareBalanceRules()
{
    // Values go in as parameters, never spliced into the text; "limit 1" is
    // this database's way of taking the latest year.
    const int year = form_.BizDateBegin.date().year();
    const QVariantMap keys{{QStringLiteral("account"), form_.AccountID},
                           {QStringLiteral("year"), year},
                           {QStringLiteral("formType"), form_.FormType}};
    // Rules already there for this account, year and type are kept, so a second new form does not
    // add them twice.
    if (!queries_
             .Open(QStringLiteral("select * from t_KMBalanceList_Rule where CanGetData='1' and AccountID=:account "
                                  "and FiscalYear=:year and FormType=:formType"),
                   keys)
             .empty())
        return;
    // Strictly earlier years only: with rules for 2019, 2021 and 2024, a form of 2023 copies those
    // of 2021.
    const auto earlier = queries_.Open(
        QStringLiteral("select distinct FiscalYear from t_KMBalanceList_Rule where CanGetData='1' "
                       "and AccountID=:account and FormType=:formType and FiscalYear<:year "
                       "order by FiscalYear desc limit 1"),
        keys);
    // Both statements below continue this select list from eWordsList on; their columns must keep
    // the order of the insert list, as values are matched by position.
    const QString head = QStringLiteral(
        "insert into t_KMBalanceList_Rule(RuleID, FormType, SheetIndex, CellType, CellXY, KeyWords, eWordsList, "
        "RuleSets, CanGetData, Remark, EditDatetime, AccountID, FiscalYear) select :guid, FormType, SheetIndex, "
        "CellType, CellXY, KeyWords, ");
    QVariantMap params = keys;
    params.insert(QStringLiteral("guid"), NewGuidString());
    if (earlier.empty()) {
        // The words list starts empty here, while a copy from an earlier year takes over the
        // account's own.
        queries_.Execute(head + QStringLiteral("'', RuleSets, CanGetData, Remark, EditDatetime, :account, :year "
                                               "from t_KMBalanceList_Rule_BZ where FormType=:formType"),
                         params);
        return;
    }
    // Added only now, because the statement above has no such parameter to bind.
    params.insert(QStringLiteral("earlier"), earlier.front().value(QStringLiteral("FiscalYear")));
    queries_.Execute(head + QStringLiteral("eWordsList, RuleSets, CanGetData, Remark, EditDatetime, AccountID, :year "
                                           "from t_KMBalanceList_Rule where CanGetData='1' and AccountID=:account "
                                           "and FormType=:formType and FiscalYear=:earlier"),
                     params);
}
