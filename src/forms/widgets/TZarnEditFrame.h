#pragma once

#include "CellEditChecks.h"
#include "TCellEditLog.h"
#include "TOTExport.h"
#include "TToolValidateForm.h"
#include "TZarnCustomFrame.h"
#include "TZarnEditFrameContext.h"
#include "TZarnFormDataSetting.h"
#include "TZarnSheetGrid.h"
#include "TZarnFormSubmitter.h"
#include "TZarnSubmitSource.h"
#include "TZarnTemplate.h"
#include "Workbook.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QIODevice;
class TZarnFormMD;
class TZarnFormType;
class QPainter;
class TToolValueListForm;
namespace workbook {
class SheetGridView;
class Workbook;
}

// The page that shows one saved form as a workbook and lets the user fill
// it in. The host (the editor window, or a working-paper window) hands it the
// form and activates it; activation loads the form file through the template
// engine, deactivation closes it. The frame keeps the form's state (modified,
// still submittable, read-only), its validation findings and the cell edit
// log, and offers the operations of the editor's actions: save, validate,
// export and import filing files. GUI thread only.
class TZarnEditFrame : public TZarnCustomFrame, public TZarnSubmitSource {
    Q_OBJECT
public:
    TZarnEditFrame(QWidget* owner, const TZarnEditFrameContext& context);
    ~TZarnEditFrame() override;

    // Set by the host before activation. FormMD and FormType stay the host's.
    qint32 FormID = 0;
    TZarnFormMD* FormMD = nullptr;
    TZarnFormType* FormType = nullptr;
    QString FileName;
    // Where saving writes. A frame that writes (a non-empty path) holds its
    // form in the process's record of open forms while it is loaded; empty
    // for a copy that is never saved.
    QString SavePath;
    bool IsNewForm = false;
    // The account the frame works for; "-1" means the current account.
    QString AccountID;
    // Filing XML a host hands over for a new form (its initial data).
    QString InitialData;

    std::function<void(TZarnEditFrame*)> OnHintChange;
    std::function<void(TZarnEditFrame*, bool modified)> OnModified;
    std::function<void(TZarnEditFrame*)> OnShowEditLog;

    // Base frame operations.
    void SetActive(bool active) override;
    void Activated() override;

    // Cell events of the spreadsheet (TZarnEditFrameEditing.cpp).
    virtual void ssMainClick();
    virtual void ssMainEndEdit();
    void ssMainKeyUp(int key);
    // Why a cell takes no typed text: the form is read-only, the cell is
    // computed, or it is locked.
    static QString InputRefusedText(const workbook::Workbook& book, int sheet, int col, int row);
    void ssMainSetSelection();
    void menuSSMainPopup();
    void AddDynamicRow();
    void DeleteDynamicRow();
    // Balance rules of the active cell (kept by the context's rule store).
    void FetchByRule();
    void muDelgzClick();
    void muRuleHistoryClick();
    // Copies the account's yearly balances into the balance sheet and
    // applies its mappings; with messages the user is asked and told.
    void ReadBalanceSheet(bool withMessages);
    // Pastes tab-separated rows of text from the current cell on, each cell
    // checked as a typed edit; refused whole when a target takes no input.
    bool PasteCells(const QString& text);
    QMenu* PopupMenu() const { return menuSSMain_; }
    // "关于...": the form information window over this form (modal).
    void ShowFormInfo();
    TToolValueListForm* ListValueForm() const;

    // Loading and saving. Loading throws TZarnException after reporting
    // the failure.
    virtual bool LoadForm(const QString& path);
    virtual bool SaveWorkbook(const QString& path);
    virtual bool ShowValidationResults(const TZarnTemplate::ValidationEntries* findings);
    // Writes `data` to `path` through a temporary file; true when the write
    // went through (a failed one leaves a former file as it was).
    virtual bool SaveStreamToFile(const QByteArray& data, const QString& path);
    virtual bool DeleteForm(qint32 formId);
    [[noreturn]] virtual void RaiseFormError(std::exception_ptr cause, const QString& message, bool show);
    virtual bool ImportInitialData();
    virtual bool OnNewFormLoaded();
    virtual bool CheckListValueChoice(int page, const QString& description, const QString& code,
                                      const QString& firstCell, const QString& secondCell);
    // The form-data XML of a sheet (-1: the form's data sheet), GBK.
    virtual QByteArray GetFormDataStream(int sheetIndex);
    QByteArray GetFormDataXml() override { return GetFormDataStream(-1); }
    QString UnfileableValues() const override { return template_ ? template_->UnfileableMessage() : QString(); }
    QString StoreRefusal() override;
    virtual void ReadDataSetting();
    virtual QString GetDataFileName();

    bool ReloadForm();
    bool SaveForm() override;
    void CloseForm();

    // `window` shows data of the form this frame holds: when that form
    // changes (closed, another one loaded, or reloaded) `follow` runs, or
    // without one the window closes (a modal one is rejected). The binding
    // lasts as long as both, or until the connection returned is cut (a
    // window the process keeps for every editor binds for one showing).
    QMetaObject::Connection BindWindow(QWidget* window, std::function<void()> follow = {});

signals:
    // The form this frame holds changed: it was closed, another one was
    // loaded, or it was loaded again. Every window bound to the frame's form
    // takes this one signal (BindWindow).
    void heldFormChanged();

public:

    // A package of the form (TZFDGenerator) with the form-data XML of the
    // sheet and, when asked, the workbook; the kinds are those of submission
    // packages or of export files. A form-data XML that is not well formed is
    // refused with TZarnException, so nothing broken leaves the client.
    QByteArray BuildZfdStream(bool withWorkbook, bool forSubmission, int sheetIndex = -1) override;

    // Filing files. An entry of `sheets` is a file name and its sheet index;
    // without entries `folder` is the full name of the one file.
    using SheetFiles = std::vector<std::pair<QString, int>>;
    bool ExportFilingFiles(const QString& folder, bool withWorkbook, const SheetFiles& sheets = {});
    // `notTaken`, when given, receives how many values of the file did not
    // reach the form (refused by their cells' checks or by the mapping, or
    // given for lines the form computes or fills itself).
    // A file that cannot be opened or read, is empty, too large, no filing
    // XML or not this form's (another document element, no element the
    // form imports) raises TZarnException with its reason; the form is then
    // unchanged. A file of another taxpayer or period is imported only when
    // the user says so to the question; otherwise nothing is taken, the
    // result is false and `declined`, when given, is set. An import checks
    // the form again (LoadValidationRules).
    bool ImportFilingXml(QIODevice* stream, int* notTaken = nullptr, bool* declined = nullptr);
    bool ImportFilingXmlFile(const QString& path, int* notTaken = nullptr, bool* declined = nullptr);
    // Writes the shown sheets named by `captions` (in that order) into a new
    // Excel file, as shown and without formulas. False with the reason in
    // `reason` when nothing was written.
    bool ExportWorkbook(const QString& file, const QStringList& captions, QString* reason = nullptr);
    void ExportDataXmlFiles();

    // Online filing (TZarnEditFrameSubmit.cpp): the frame is the source of a
    // submission pipeline it owns, made on first use by CreateSubmitter. The
    // pipeline's own steps are its business; the frame only hands them over.
    bool SubmitForm(bool withWorkbook);
    bool CheckCanSubmit();
    // Validates the form as it stands and shows the first refusal that needs
    // no question (TZarnFormSubmitter::CheckBeforeAsking); false when one was
    // shown.
    bool CheckSubmitBeforeAsking();
    // Run by the web filing window when it closes.
    bool QuerySubmitResult();
    // The web filing window that follows a submission (not owned); without
    // one the pipeline ends after the submission.
    void SetWebFilingStep(TZarnWebFilingStep* step);
    TZarnFormSubmitter& Submitter();
    qint32 GetFormID() const override { return FormID; }
    TZarnFormType GetFormType() const override;
    QString GetRegionText(const QString& regionName) const override;
    QString GetFormProperty(const QString& name) const override;
    bool SetFormProperty(const QString& name, const QString& value) override;
    void SetCanSubmit(bool canSubmit) override { canSubmit_ = canSubmit; }
    QWidget* OwnerWindow() const override;

protected:
    // The pipeline class of this frame; a variant frame makes its own.
    virtual std::unique_ptr<TZarnFormSubmitter> CreateSubmitter();

private:
    std::unique_ptr<TZarnFormSubmitter> submitter_;
    TZarnWebFilingStep* webFiling_ = nullptr;

public:

    // Validation findings (key "sheet_col_row" with the rule); null before
    // the first load. The rules belong to the template.
    void LoadValidationRules();
    void ClearFindings() { clearFindings(); }
    bool HasNoValidationProblems();
    const TZarnTemplate::ValidationEntries* Findings() const { return findings_.get(); }
    int FindingsCount() const override { return findings_ ? int(findings_->size()) : 0; }
    QStringList FindingKeys() const;

    // The cell edit log. The current cell's display text is remembered when
    // the cell becomes current; an edit that ends with another text is logged.
    QString OldCellText;
    void LogCellEdit(const QString& cellName);
    void FlushEditLog();
    QString GetEditLogKey(const QString& cellName) const;
    const std::map<QString, TCellEditLog>& EditLog() const { return editLog_; }

    // Makes a cell of the active sheet current, as a click on it would.
    void SetCurrentCell(int col, int row);
    // Enters `text` into a cell of the active sheet as the user's editor
    // would: the cell becomes current, receives the text and the edit ends.
    // False when the cell takes no input.
    bool EnterCellText(const QString& cellName, const QString& text);
    QString CurrentCellName() const;
    // Ends an edit still open in the grid as Return would: before the form
    // is closed, its text counts as typed.
    void FinishCellEdit();

    // State.
    TZarnTemplate* Template() const { return template_.get(); }
    workbook::Workbook& Book() { return book_; }
    workbook::SheetGridView* ssMain() const { return ssMain_; }
    bool Loaded() const { return loaded_; }
    bool Modified() const { return modified_; }
    bool CanSubmit() const override { return canSubmit_; }
    bool IsReadOnly() const { return book_.isReadOnly(); }
    const QString& CellHint() const { return cellHint_; }
    void SetCellHint(const QString& hint);
    TZarnFormDataSetting* DataSetting() const { return dataSetting_.get(); }
    const TZarnEditFrameContext& Context() const { return context_; }
    TToolValidateForm* ValidateForm() const { return validateForm_.data(); }

    QString GetAccountID() const override;
    void SetModified(bool modified);
    void SetReadOnly() override;
    void SetEditable();
    // While the form may be submitted, input cells lose the highlight colour
    // their template gives them; locked cells of no input kind keep it.
    virtual void ClearInputHighlight();
    bool IsXfs2008Template() const;

    // Sheets shown, in page order.
    const std::vector<int>& VisibleSheets() const { return visibleSheets_; }
    const QStringList& SheetCaptions() const { return sheetCaptions_; }
    void BuildSheetList();
    void ActivateSheet(int position);
    int GetActiveSheetPosition() const;
    int FindSheetPosition(int pageIndex) const;
    // Appends a copy of the repeatable page `pageIndex` to the shown sheets;
    // the position of the copy.
    int AddSheetCopy(int pageIndex);
    // Shows the active cell's name and its text or formula above the grid.
    void ShowCurrentCellFormula();

    void EnableSheetEvents(bool enable);

private:
    // Claims the form's file in the process's record of open forms; throws
    // when another editor holds it (that one is brought to the front).
    void claimForm(const QString& path);
    void buildLayout();
    // Editing (TZarnEditFrameEditing.cpp).
    void hookEditing();
    void inputRefused(int col, int row);
    // The end of an edit of `index` (the editor's cell): `typed`, the text
    // written by `write`, refused or checked, recalculated and logged.
    void endCellEdit(const QModelIndex& index, const QString& typed, const std::function<void()>& write);
    // The code tables of code-list cells, for the checks of entries; none
    // without the code tables of the context.
    CellEditChecks::CodeTables codeTables() const;
    // The questions of the checks, asked in message boxes.
    CellEditChecks::Prompts editPrompts();
    // Logs an edit of a cell that showed `oldDisplay` before it.
    void logEditFrom(const QString& cellName, const QString& oldDisplay);
    bool clickCheckbox(int page, int col, int row);
    void clickDate(int page, int col, int row);
    bool clickListValue(int page, int col, int row);
    bool clickDyList(int page, int col, int row);
    void writeChosenText(int page, int col, int row, const QString& text);
    void changedByClick();
    void ssMainOnAfterPaint(QPainter& painter);
    void ensureOverlay();
    void rebuildOverlay();
    // The book's active page while a sheet is shown, else -1.
    int activePage() const;
    void showSheet(int page);
    void cellBecameCurrent();
    void clearFindings();
    // Findings of code cells whose text is not in their list, after the
    // form's own.
    void addListFindings(TZarnTemplate::ValidationEntries& findings);
    // Findings of cells no filing may carry (TZarnTemplate::UnfileableCells).
    void addUnfileableFindings(TZarnTemplate::ValidationEntries& findings);
    // An error finding of the frame's own (kept in listFindings_).
    void addOwnFinding(TZarnTemplate::ValidationEntries& findings, int sheet, int col, int row,
                       const QString& description);
    // The account whose folder holds the form: the frame's, else the form's.
    QString formAccountID() const;
    QString taxpayerId() const;
    bool realTimeValidation() const;
    QString formTypeName() const;
    // The active cell as the cell of a balance rule; false without one.
    bool ruleCell(struct TBalanceRuleCell& cell) const;

    TZarnEditFrameContext context_;
    // The frame's own rule store, when the context makes one for it.
    std::unique_ptr<TBalanceRuleStore> ownBalanceRules_;
    workbook::Workbook book_;
    std::unique_ptr<TZarnTemplate> template_;
    std::unique_ptr<TZarnFormDataSetting> dataSetting_;
    std::unique_ptr<TZarnTemplate::ValidationEntries> findings_;
    std::vector<std::unique_ptr<TOTCellValidationRule>> listFindings_;  // the frame's own findings
    std::map<QString, TCellEditLog> editLog_;
    std::vector<int> visibleSheets_;
    QStringList sheetCaptions_;
    bool loaded_ = false;
    bool modified_ = false;
    bool canSubmit_ = true;
    bool sheetEvents_ = false;
    QString cellHint_;
    QPointer<TToolValidateForm> validateForm_;
    QPointer<TToolValueListForm> listForm_;
    bool inCellEdit_ = false;
    // What the after-paint draws on the shown sheet, found once per sheet
    // and layout rather than at every paint.
    struct OverlayCell {
        int Col;
        int Row;
        const TOTCheckbox* Box;
        bool Hint;
    };
    std::vector<OverlayCell> overlay_;
    std::vector<std::pair<int, int>> overlayFindings_;
    QSet<qint64> overlayLinks_;  // row << 32 | column
    int overlayPage_ = -1;
    bool overlayDirty_ = true;
    // Every new or dropped findings list has its own number, so that a list
    // made at the address of the one before is never taken for it.
    std::uint64_t findingsGeneration_ = 0;
    // The findings list and the page the finding frames were found for.
    std::uint64_t overlayFindingsGeneration_ = 0;
    int overlayFindingsPage_ = -1;

    QWidget* pnlWorkbook_;
    QWidget* pnlTop_;
    QLabel* Label1_;
    QLineEdit* edtFormula_;
    TZarnSheetGrid* ssMain_;
    QMenu* menuSSMain_;
    std::vector<QMetaObject::Connection> sheetConnections_;
};
