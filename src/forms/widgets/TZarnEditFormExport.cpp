// The editor window's exports and imports: filing XML files, the mapping
// file, Excel copies of sheets, filing XML imported back, and the standard
// fetch rules copied into the account.

#include "TZarnEditForm.h"

#include "FilingXmlImport.h"

#include "AttestationReport.h"
#include "DataConversions.h"
#include "DateText.h"
#include "FormFileRoutines.h"
#include "TFormExportAndPrintDialog.h"
#include "TOTException.h"
#include "TWaitForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnTemplateRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>

namespace {

// Kept as plain character constants, so each use turns them into a QString as UTF-8; exportCaption
// does this for the export messages, and ImportFilingXml does it for its own caption.
const char* const kExportCaption = "报表导出";
const char* const kImportCaption = "报表导入";

QString exportCaption() { return QString::fromUtf8(kExportCaption); }

// The date as the system writes it, with its time of day only when it has one.
QString periodText(const QDateTime& when)
{
    // Midnight counts as having no time of day: 31 March 2024 00:00 gives the date alone, while 31
    // March 2024 08:30 gives date and time. A period that really starts at midnight therefore also
    // shows as a bare date.
    return when.time() == QTime(0, 0) ? FormatShortDate(when.date()) : FormatDateTime(when);
}

// Runs `work` under the wait window, which is hidden in every case.
template <class Work>
auto underWaitWindow(QWidget* owner, const QString& text, Work work)
{
    // The text is set before the window is shown. `work` has to return a value, because its result
    // is held while the window is hidden; a lambda with nothing to report returns true, as the one
    // in ImportStandardRules does.
    SetWaitText(text);
    ShowWaitForm(owner);
    try {
        auto result = work();
        HideWaitForm();
        return result;
    } catch (...) {
        // The window goes before the exception travels on, so an error message shown by a caller
        // does not appear beneath it. The exception itself is passed on unchanged.
        HideWaitForm();
        throw;
    }
}

} // namespace

// Connects the export and import actions to their methods. The actions are looked up by name and
// used without a null check, so they must exist before this runs, and a renamed action has to be
// renamed here too.
void TZarnEditForm::connectExportActions()
{
    // Enables the action and runs `work` through guarded, so an exception from an export ends as a
    // message and does not escape into Qt's event loop. `work` is captured by value because the
    // connection outlives this function. A second call would connect a second handler and run each
    // export twice.
    const auto wire = [this](const char* name, std::function<void()> work) {
        QAction* action = Action(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [this, work] { guarded(work); });
    };
    wire("actExportAsXML", [this] {
        if (CanExportFilingXml())
            ExportFilingXml();
    });
    wire("actExporttMapping", [this] { ExportMappingFile(); });
    wire("actExportCurrentFormAsExcel", [this] {
        if (!editFrame_)
            return;
        // With no active sheet the position may be negative; it is then taken as 0, the first
        // sheet. A position beyond the caption list passes an empty list on, and ExportExcel then
        // proposes the window title alone as the file name.
        const int position = std::max(editFrame_->GetActiveSheetPosition(), 0);
        const QStringList& captions = editFrame_->SheetCaptions();
        ExportExcel(position < captions.size() ? QStringList{captions[position]} : QStringList{});
    });
    wire("actExportAllFormsAsExcel", [this] { ExportExcel(SelectorCaptions()); });
    wire("actExportMultiFormsAsExcel", [this] {
        // ExportExcel makes the same test, but here it comes first so that the user is not asked
        // to choose sheets for an export that would be refused.
        if (!formType_ || !formType_->HasExcelExport()) {
            ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导出Excel文件！"), exportCaption(),
                                 ZarnMessageBox::Icon::Question);
            return;
        }
        // The list goes into the dialog holding every selector caption and is read back afterwards
        // as the choice. An empty list ends the action without a message.
        QStringList captions = SelectorCaptions();
        SelectSheetsForExportOrPrint(0, captions, this);
        if (!captions.isEmpty())
            ExportExcel(captions);
    });
    wire("actImportXMLData", [this] { ImportFilingXml(); });
    // Enabled with the form's submit state once a form is loaded.
    Action("actImportXMLData")->setEnabled(false);
    wire("actImportRule", [this] { ImportStandardRules(); });
}

// Reads the captions from the combo box, not from the frame, so the result follows what
// FillSheetLists put there. An empty selector gives an empty list.
QStringList TZarnEditForm::SelectorCaptions() const
{
    QStringList captions;
    for (int i = 0; i < cbbFormsList_->count(); ++i)
        captions << cbbFormsList_->itemText(i);
    return captions;
}

// Used before exports that depend on the saved state. It needs an attached frame, since
// `editFrame_` is used without a check; callers test it first.
bool TZarnEditForm::confirmSaved(const QString& caption)
{
    if (!editFrame_->Modified())
        return true;
    if (ZarnMessageBox::Show(this, QStringLiteral("报表已修改，必须先保存才能继续，是否保存？"), caption,
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    // An exception from SaveForm is not caught here, so it also ends the calling export before any
    // file is chosen.
    SaveForm(false);
    return true;
}

// Runs the checks from the firmest to the mildest: form type without filing export, values that
// cannot be filed, unsaved changes, then findings. The first three stop the export; findings only
// raise a question. It may save the form as a side effect, so it is more than a plain query.
bool TZarnEditForm::CanExportFilingXml()
{
    if (!editFrame_ || !formType_ || !formType_->HasFilingXmlExport()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导出申报报盘文件！"), exportCaption(),
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    // A form no export may carry is refused before anything is asked: the
    // question about findings would offer to go on with an export that
    // cannot happen.
    if (const QString refusal = editFrame_->UnfileableValues(); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, exportCaption(), ZarnMessageBox::Icon::Error);
        return false;
    }
    if (!confirmSaved(exportCaption()))
        return false;
    // Read after the possible save, so the question rests on the findings as they stand then. Null
    // and an empty list both mean there is nothing to ask about.
    const auto* findings = editFrame_->Findings();
    if (findings && !findings->empty())
        return ZarnMessageBox::Show(this,
                                    QStringLiteral("报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行导出。")
                                        + QStringLiteral("\r\n是否仍然继续导出？"),
                                    exportCaption(), ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    return true;
}

// Gives the file names with the page each is made from. The template's own export sheets come
// first; without them there is one entry for the whole form, with page -1. The result is empty
// only when the frame, its template or the form record is absent.
TZarnEditForm::FilingFileNames TZarnEditForm::GetFilingXmlFileNames() const
{
    FilingFileNames names;
    if (!editFrame_ || !editFrame_->Template() || !formMD_)
        return names;
    const TZarnTemplate& tpl = *editFrame_->Template();
    const QString taxpayer = editFrame_->Context().Accounts->GetTaxPayerID(GetAccountID());
    // Both kinds of pattern go through this one formatter, so sheet files and a whole-form file
    // take the taxpayer ID and the period from the same source.
    const auto format = [&](const QString& pattern) {
        return FormatExportFileName(pattern, taxpayer, QStringLiteral(".xml"), formMD_->BizDateBegin,
                                    formMD_->BizDateEnd);
    };
    // At this point the first member of each pair is still a pattern. The loop below replaces it
    // in place and leaves the page number untouched.
    tpl.GetXmlExportSheets(names);
    for (auto& [name, page] : names) {
        // A pattern that formats to nothing keeps its raw text, so an entry is not lost;
        // exportFilingXmlFrom still checks that text as a file name.
        const QString formatted = format(name);
        if (!formatted.isEmpty())
            name = formatted;
    }
    if (!names.empty())
        return names;
    const QString pattern = tpl.GetFormProperty(QStringLiteral("FORM.ExportFileNamePattern"));
    QString name = pattern.isEmpty() ? QString() : format(pattern);
    // Last resort when the template has no pattern or the pattern gives nothing: title, period
    // begin and period end joined by underscores. The three texts are passed in one arg call, so a
    // "%1" inside the window title is not replaced by a date.
    if (name.isEmpty())
        name = QStringLiteral("%1_%2_%3.xml")
                   .arg(windowTitle(), periodText(formMD_->BizDateBegin), periodText(formMD_->BizDateEnd));
    names.emplace_back(name, -1);
    return names;
}

QString TZarnEditForm::askSavePath(const QString& caption, const QString& proposed, const QString& filter,
                                   const QString& suffix)
{
    // Asked below, once, also for a name that only gets its extension here.
    QString file = ZarnFileDialog::SaveFileNameUnconfirmed(this, caption, proposed, filter);
    if (file.isEmpty())
        return {};
    // The suffix is compared without case: "A.XML" stays as it is, while "A.v2" becomes
    // "A.v2.xml". This must come before the existence test, which has to look at the name that
    // will really be written.
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    if (QFileInfo::exists(file)
        && ZarnMessageBox::Show(this,
                                QStringLiteral("文件“%1”已经存在，是否覆盖现有文件？").arg(QFileInfo(file).fileName()),
                                caption, ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return {};
    return file;
}

void TZarnEditForm::ExportFilingXml()
{
    if (editFrame_)
        exportFilingXmlFrom(*editFrame_);
}

// Writes the filing files from `frame`, which is either the open form or the copy made by
// ExportMappingFile. The names come from the open form in both cases, so a mapping file is
// proposed under the same name as the real export.
void TZarnEditForm::exportFilingXmlFrom(TZarnEditFrame& frame)
{
    FilingFileNames names = GetFilingXmlFileNames();
    if (names.empty()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导出申报报盘文件！"), exportCaption(),
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    // A template's pattern names a file of the chosen folder, never a path.
    for (const auto& [name, page] : names)
        if (!IsPlainFileName(name)) {
            // All names are tested before any dialog opens, so one bad name stops the whole
            // export. The test must also precede the save dialog, because a single entry is then
            // replaced by a full path.
            ZarnMessageBox::Show(this, QStringLiteral("导出文件名“%1”不是有效的文件名，无法导出申报报盘文件！").arg(name),
                                 exportCaption(), ZarnMessageBox::Icon::Warning);
            return;
        }
    QString folder;
    // One file is saved under a path the user picks; several go under their own names into a
    // chosen folder. With a single file `folder` stays empty and the entry itself carries the
    // path, and ExportFilingFiles receives both forms through the same two arguments.
    if (names.size() == 1) {
        const QString file = askSavePath(exportCaption(), names.front().first,
                                         QStringLiteral("申报报盘文件 (*.xml)"), QStringLiteral(".xml"));
        if (file.isEmpty())
            return;
        names.front().first = file;
    } else {
        folder = ZarnFileDialog::ExistingFolder(this, QStringLiteral("选择导出目录"));
        if (folder.isEmpty())
            return;
    }
    const bool written = underWaitWindow(this, QStringLiteral("正在导出申报报盘文件，请稍候..."),
                                         [&] { return frame.ExportFilingFiles(folder, false, names); });
    if (written)
        ZarnMessageBox::Show(this, QStringLiteral("已成功导出%1个申报报盘文件。").arg(names.size()), exportCaption(),
                             ZarnMessageBox::Icon::Information);
    else
        ZarnMessageBox::Show(this, QStringLiteral("导出申报报盘失败！"), exportCaption(), ZarnMessageBox::Icon::Error);
}

// CanExportFilingXml runs first and has unsaved changes saved or the export dropped. That matters
// here because the copy is opened from the form's file and would otherwise lack the latest edits.
void TZarnEditForm::ExportMappingFile()
{
    if (!editFrame_ || !formMD_ || !CanExportFilingXml())
        return;
    // The addresses go into a second frame over the saved form file, so the
    // open form never holds them and no later save can keep them.
    TZarnEditFrame copy(nullptr, editFrame_->Context());
    // The copy needs its identity, records and file name before SetActive, after which Loaded is
    // asked. The two record pointers are borrowed: this window keeps ownership, and the local copy
    // ends before they can be released.
    copy.FormID = editFrame_->FormID;
    copy.FormMD = formMD_.get();
    copy.FormType = formType_.get();
    copy.FileName = editFrame_->FileName;
    copy.SavePath = QString();
    copy.AccountID = editFrame_->AccountID;
    copy.hide();
    copy.SetActive(true);
    if (!copy.Loaded() || !copy.Template())
        return;
    copy.Template()->FillCellAddresses(100, 25);
    exportFilingXmlFrom(copy);
    // The addresses have changed the copy, which is destroyed when this function ends. Clearing
    // the flag marks those changes as nothing to be saved.
    copy.SetModified(false);
}

// Writes the sheets named in `captions` to one workbook file. The order is support check, save
// question, proposed name, path, writing, so a refusal or a cancel at any step leaves no file
// behind.
void TZarnEditForm::ExportExcel(const QStringList& captions)
{
    if (!editFrame_ || !formType_ || !formType_->HasExcelExport()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导出Excel文件！"), exportCaption(),
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    if (!confirmSaved(exportCaption()))
        return;
    QString proposed;
    const QString pattern =
        editFrame_->Template() ? editFrame_->Template()->GetFormProperty(QStringLiteral("FORM.ExportExcelFileNamePattern"))
                               : QString();
    // The form type's pattern has priority. It needs the period from the form record, and an empty
    // result falls through to the title-based name below.
    if (!pattern.isEmpty() && formMD_)
        proposed = FormatExportFileName(pattern, editFrame_->Context().Accounts->GetTaxPayerID(GetAccountID()),
                                        QStringLiteral(".xlsx"), formMD_->BizDateBegin, formMD_->BizDateEnd);
    // The sheet's caption is added only when one sheet of several is exported. With the title "A"
    // and the sheet "B" of a three-sheet form the name is "A_B.xlsx"; for two sheets, or for a
    // form with one sheet, it is "A.xlsx".
    if (proposed.isEmpty())
        proposed = captions.size() <= 1 && editFrame_->SheetCaptions().size() > 1 && !captions.isEmpty()
            ? windowTitle() + QLatin1Char('_') + captions.front() + QStringLiteral(".xlsx")
            : windowTitle() + QStringLiteral(".xlsx");
    // Applies to both sources of the name, the template's pattern and the window title, since
    // either may hold characters that do not fit a file name.
    if (!IsPlainFileName(proposed)) {
        ZarnMessageBox::Show(this, QStringLiteral("导出文件名“%1”不是有效的文件名，无法导出Excel文件！").arg(proposed),
                             exportCaption(), ZarnMessageBox::Icon::Warning);
        return;
    }
    const QString file =
        askSavePath(exportCaption(), proposed, QStringLiteral("Excel文件 (*.xlsx)"), QStringLiteral(".xlsx"));
    if (file.isEmpty())
        return;
    // Passed to ExportWorkbook by address and shown only when the export fails.
    QString reason;
    const bool written = underWaitWindow(this, QStringLiteral("正在导出报表文件，请稍候..."),
                                         [&] { return editFrame_->ExportWorkbook(file, captions, &reason); });
    if (written)
        ZarnMessageBox::Show(this, QStringLiteral("已成功导出报表文件。"), exportCaption(),
                             ZarnMessageBox::Icon::Information);
    else
        ZarnMessageBox::Show(this, QStringLiteral("导出报表文件失败！") + QStringLiteral("\n") + reason,
                             exportCaption(), ZarnMessageBox::Icon::Error);
}

// Reads a filing file into the open form. The outcome is held in three values: `imported`,
// `declined` and `notTaken`; a refused file also leaves a text in `reason`. The form is not saved
// here, so the user can check the values first.
void TZarnEditForm::ImportFilingXml()
{
    if (!editFrame_ || !formMD_)
        return;
    const QString caption = QString::fromUtf8(kImportCaption);
    if (!editFrame_->CanSubmit()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表已成功申报，不允许导入！"), caption,
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    const TZarnEditFrameContext& context = editFrame_->Context();
    // The mapping file is looked for in the template folder under the form type's name. The import
    // is refused only when this file is absent and the form type has no filing export either; one
    // of the two is enough.
    const QString mapping = GetTemplatePath(*context.Globals) + context.Forms->GetFormTypeName(formMD_->FormType)
        + QStringLiteral(".xml");
    // A form that writes filing files reads them back without a mapping file.
    if (!QFileInfo(mapping).isFile() && !(formType_ && formType_->HasFilingXmlExport())) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导入！"), caption, ZarnMessageBox::Icon::Warning);
        return;
    }
    const QString file = ZarnFileDialog::OpenFileName(this, caption, QString(), QStringLiteral("表单XML文件 (*.xml)"));
    if (file.isEmpty())
        return;
    bool imported = false;
    bool declined = false;
    int notTaken = 0;
    QString reason;
    try {
        // An exception leaves `imported` false. For a TZarnException control goes on to the
        // failure message at the end with its text attached, while a refused write has its own
        // warning and returns at once.
        imported = editFrame_->ImportFilingXmlFile(file, &notTaken, &declined);
    } catch (const TFormWriteRefused& refused) {
        // Nothing was imported: the form is one the user may not change.
        ZarnMessageBox::Show(this, refused.Message(), caption, ZarnMessageBox::Icon::Warning);
        return;
    } catch (const TZarnException& e) {
        // A file that is not XML, too large or not this form's is refused
        // before any cell changes; the user learns why.
        reason = e.Message();
    }
    // Another taxpayer's or period's file the user chose not to take: he
    // knows that nothing changed.
    if (declined)
        return;
    // The import checked the form again: the list shows the new findings.
    if (imported)
        ShowValidationList(editFrame_->Findings());
    // Pages no filing file carries keep what they held: said with the result.
    const QString notCarried =
        imported && editFrame_->Template() ? SheetsNotCarriedNote(SheetsNotCarried(*editFrame_->Template())) : QString();
    // The note starts with its own line break, so it can be appended to either success message and
    // adds nothing when it is empty.
    const QString more = notCarried.isEmpty() ? QString() : QStringLiteral("\r\n") + notCarried;
    // A partial import is tested first, because `imported` is true there as well. With 3 values
    // left out the user gets the warning with that number; with 0 the plain success message
    // follows.
    if (imported && notTaken > 0)
        ZarnMessageBox::Show(this,
                             QStringLiteral("报表数据已导入，其中%1个值未导入（见“导入错误”），相应单元格保留原值。"
                                            "请核对后再保存。")
                                     .arg(notTaken)
                                 + more,
                             caption, ZarnMessageBox::Icon::Warning);
    else if (imported)
        ZarnMessageBox::Show(this, QStringLiteral("报表数据导入成功。") + more, caption,
                             ZarnMessageBox::Icon::Information);
    else
        ZarnMessageBox::Show(this, QStringLiteral("报表数据导入失败！") + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
                             caption, ZarnMessageBox::Icon::Error);
}

// Copies the standard rules of this form type into the account for one fiscal year, then colours
// the cells whose rules fetch data. The database part is one transaction; the colouring follows
// the commit, so an error there does not take the imported rules back.
void TZarnEditForm::ImportStandardRules()
{
    if (!editFrame_ || !formMD_ || !editFrame_->Context().Database)
        return;
    const QString caption = QStringLiteral("提示");
    if (ZarnMessageBox::Show(this, QStringLiteral("请确认从标准规则库导入规则, 已经存在的规则不会被覆盖!"), caption,
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    tabledb::Database& db = *editFrame_->Context().Database;
    // The year in which the period begins decides where the rules go: a period from 1 July 2023 to
    // 30 June 2024 stores them under 2023.
    const int year = formMD_->BizDateBegin.date().year();
    const QString account = formMD_->AccountID;
    const qint32 type = formMD_->FormType;
    // Taken once, so all rules of one import carry the same edit time.
    const QString now = FormatDateTime(QDateTime::currentDateTime());
    underWaitWindow(this, QStringLiteral("正在处理数据，请稍候..."), [&] {
        struct Standard {
            QVariant sheet, cellType, cell, keyWords, ruleSets, canGetData, remark;
        };
        // The standard rules are read into memory completely before the transaction starts, so the
        // reading loop is finished when the writing begins.
        std::vector<Standard> standard;
        tabledb::Query rows(db, QStringLiteral("select SheetIndex, CellType, CellXY, KeyWords, RuleSets, CanGetData, "
                                               "Remark from t_KMBalanceList_Rule_BZ where FormType=:type"));
        rows.bind(QStringLiteral("type"), type);
        while (rows.next())
            standard.push_back({rows.value(0), rows.value(1), rows.value(2), rows.value(3), rows.value(4),
                                rows.value(5), rows.value(6)});
        // All or nothing, and every value bound: a rule's texts are data.
        db.startTransaction({QStringLiteral("t_KMBalanceList_Rule")});
        // The try block starts after startTransaction, so rollback is called only for a
        // transaction that was opened. An error at any rule, or in the commit, undoes the earlier
        // inserts too.
        try {
            for (const Standard& s : standard) {
                // A rule counts as present when form type, sheet, cell, account and year all
                // agree. Its key words, rule sets and cell type are not compared, so a rule the
                // user has edited for that cell stays as it is.
                tabledb::Query exists(db, QStringLiteral("select count(*) from t_KMBalanceList_Rule where FormType=:type "
                                                         "and SheetIndex=:sheet and CellXY=:cell and AccountID=:account "
                                                         "and FiscalYear=:year"));
                exists.bind(QStringLiteral("type"), type)
                    .bind(QStringLiteral("sheet"), s.sheet)
                    .bind(QStringLiteral("cell"), s.cell)
                    .bind(QStringLiteral("account"), account)
                    .bind(QStringLiteral("year"), year);
                if (exists.next() && exists.value(0).toInt() > 0)
                    continue;
                tabledb::Query insert(
                    db, QStringLiteral("insert into t_KMBalanceList_Rule(RuleID, FormType, SheetIndex, CellType, CellXY, "
                                       "KeyWords, eWordsList, RuleSets, CanGetData, Remark, EditDatetime, AccountID, "
                                       "FiscalYear) values(:id, :type, :sheet, :cellType, :cell, :keyWords, '', "
                                       ":ruleSets, :canGetData, :remark, :edited, :account, :year)"));
                // Each inserted row gets a new ID, while account, year and edit time come from
                // this import and the rest from the standard rule. Unlike the select queries,
                // which are stepped with next, the insert has to be run with exec.
                insert.bind(QStringLiteral("id"), NewGuidString())
                    .bind(QStringLiteral("type"), type)
                    .bind(QStringLiteral("sheet"), s.sheet)
                    .bind(QStringLiteral("cellType"), s.cellType)
                    .bind(QStringLiteral("cell"), s.cell)
                    .bind(QStringLiteral("keyWords"), s.keyWords)
                    .bind(QStringLiteral("ruleSets"), s.ruleSets)
                    .bind(QStringLiteral("canGetData"), s.canGetData)
                    .bind(QStringLiteral("remark"), s.remark)
                    .bind(QStringLiteral("edited"), now)
                    .bind(QStringLiteral("account"), account)
                    .bind(QStringLiteral("year"), year)
                    .exec();
            }
            db.commit();
        } catch (...) {
            db.rollback();
            // Passed on so that underWaitWindow hides its window and the success message below is
            // not reached.
            throw;
        }

        // The cells that fetch data get the rule colour.
        workbook::Workbook& book = editFrame_->Book();
        // The page number doubles as the rule's SheetIndex. The query covers every data-fetching
        // rule of this account, year and form type, so rules that existed before the import are
        // coloured as well.
        for (int page = 0; page < book.sheetCount(); ++page) {
            tabledb::Query rules(db, QStringLiteral("select CellXY from t_KMBalanceList_Rule where CanGetData='1' and "
                                                    "AccountID=:account and FiscalYear=:year and FormType=:type and "
                                                    "SheetIndex=:sheet"));
            rules.bind(QStringLiteral("account"), account)
                .bind(QStringLiteral("year"), year)
                .bind(QStringLiteral("type"), type)
                .bind(QStringLiteral("sheet"), page);
            while (rules.next()) {
                TCellRect rect;
                try {
                    rect = CellRectFromString(rules.value(0).toString());
                } catch (const TOTException&) {
                    continue;  // a rule whose cell text names no cell colours nothing
                }
                // Both ends of the rectangle are included: rows 4 to 5 and columns 1 to 2 give
                // four cells. Cells outside the workbook's limits are skipped one by one, so the
                // part of a range that lies inside is still coloured.
                for (int row = rect.Top; row <= rect.Bottom; ++row)
                    for (int col = rect.Left; col <= rect.Right; ++col) {
                        if (col < 0 || row < 0 || col >= workbook::kMaxColumns || row >= workbook::kMaxRows)
                            continue;
                        // The present style is read, changed in one field and written back, so the
                        // cell's other formatting is kept.
                        workbook::CellStyle style = book.cellStyle(page, col, row);
                        style.background = 37;
                        book.setCellStyle(page, col, row, style);
                    }
            }
        }
        // Done once after all sheets are coloured, not per cell.
        book.recalculate();
        return true;
    });
    // Also shown when each standard rule was already present and nothing was inserted; it says
    // that the run finished without an error.
    ZarnMessageBox::Show(this, QStringLiteral("成功导入规则!"), caption, ZarnMessageBox::Icon::Information);
}

// Static, so it needs no open form; the formatting itself is left to FormatReportAmount, the one
// place to change it.
QString TZarnEditForm::FormatAmount(const QString& text)
{
    return FormatReportAmount(text);
}
