#pragma once

#include "FormPrintFormat.h"
#include "TZarnCustomForm.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"
#include "TZarnTemplate.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TRollUp;
class TZarnEditFrame;

// The window in which the user works on one saved form. It hosts one editing
// frame, which owns the workbook and every cell rule, and adds what lies
// around it: the tool bar and its actions, the sheet lists, the findings list
// and the edit-log page. A host (the forms list) attaches a frame, sets the
// form's ID and opens it; the dock frame shows the window as a main tab.
class TZarnEditForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnEditForm(QWidget* parent = nullptr);
    ~TZarnEditForm() override;

    // Set by the host before OpenForm; 0 or less: nothing to load.
    qint32 FormID = 0;
    // True when the new-form wizard has just created the form.
    bool IsNewForm = false;
    // Printing uses it for sheets without a sheet-control row.
    bool IgnoreBackColorDefault = true;

    std::function<void(QObject* sender)> OnSheetChanged;
    std::function<void(QObject* sender, int position, const QString& caption)> OnSheetCopyAdded;
    std::function<void(QObject* sender)> OnReloaded;
    // After a save, once the form's modification time is stored: a list
    // that shows the form reads it again.
    std::function<void(TZarnEditForm* sender)> OnSaved;

    // Takes ownership of `frame`; null or the attached frame is ignored.
    void SetEditFrame(TZarnEditFrame* frame);
    TZarnEditFrame* EditFrame() const { return editFrame_; }
    // The form's records, read at load; null before.
    TZarnFormMD* FormMD() const { return formMD_.get(); }
    TZarnFormType* FormType() const { return formType_.get(); }

    virtual void ShowFormHint();
    virtual void LoadForm();

    // Shows the wait window, loads the form and shows the window; true.
    bool OpenForm();
    void SaveForm(bool silent);
    void ReloadForm(bool saveFirst);

    // The close question of a modified form; true when the window may close.
    bool FormCloseQuery();
    // Releases the form: the frame is deactivated and freed, the records too.
    void FormClose();

    // The frame's account, or the current account without a frame.
    QString GetAccountID() const;

    // Sheets.
    void FillSheetLists(const QStringList& captions);
    void SheetChanged();
    void ApplySheetRight();
    void BuildOperateMenu();
    // Makes `position` current in every sheet list and activates it.
    void SelectSheet(int position);
    void SelectNextSheet();
    void SelectFirstSheet();
    void SelectPreviousSheet();
    void BackToMainSheet();
    // The caption of the shown sheet on page `pageIndex`; "未知" when hidden.
    QString GetSheetCaption(int pageIndex) const;
    // The active sheet of the bar list, -1 before a choice.
    int SelectedSheet() const { return barIndex_; }

    // Findings.
    void ShowValidationList(const TZarnTemplate::ValidationEntries* findings);
    void ApplyCorrections(const TZarnTemplate::ValidationEntries* findings);
    // Goes to the finding of a findings-list row; false when it addresses
    // nothing shown.
    bool GoToFinding(int row);
    void GoToCell(int position, int col, int row);
    // Selects the sheet at `position` and makes the cell named `cellName`
    // (column letters and row number) current; nothing for a bad name.
    void GoToCell(int position, const QString& cellName);
    bool PrintValidationsAvailable() const { return printValidations_; }

    // Search (TZarnEditFormFind.cpp). With `allSheets` the walk goes on from
    // the start sheet to the last one, else it stays on the start sheet; a
    // search from the start begins at the first cell of the first sheet (of
    // the active sheet without `allSheets`), any other search after the
    // active cell. `matchCase` compares exactly, without it case is ignored.
    struct FindMatch {
        QString Caption;  // the sheet's caption
        int Position = -1;
        QString Cell;  // "C5"
        QString Text;  // the cell's display text
    };
    bool FindNext(const QString& text, bool allSheets, bool editableOnly, bool wholeCell, bool matchCase,
                  bool fromStart);
    bool FindAll(const QString& text, bool allSheets, std::vector<FindMatch>& results, bool matchCase,
                 bool wholeCell, bool editableOnly);
    // Shows the process's find dialog over this window.
    void ShowFindDialog();
    // Opens the detail window over the findings list (modal).
    void ShowValidationDetail();
    // Opens the filling guide at the item of the active cell (modal).
    void ShowFormGuide();
    // "设置": the form properties window; a change saves and reloads the form.
    void ShowFormProperties();

    // The frame's modified flag changed.
    void FrameModified(TZarnEditFrame* frame, bool modified);

    // Edit log page (TZarnEditFormLog.cpp).
    void ShowEditLogPage(bool show);
    void SelectLogItem(int index);
    void SaveLogNotes();
    // The grid row's cell becomes the active cell of the active sheet.
    void GoToLogRow(int row);
    QStandardItemModel* LogModel() const { return logModel_; }

    // Lower area layouts: 26 tabbed, 27 bottom, 28 right (button images).
    enum Layout { TabbedLayout = 26, BottomLayout = 27, RightLayout = 28 };
    Layout CurrentLayout() const { return layout_; }
    void ChangeLayout();
    // A click on a tab of the lower page control.
    void LowerTabClicked(int index);
    int LowerHeight() const;
    // The lower page control shows no page and shrinks to its tab row.
    void splFormBeforeClose();

    QAction* Action(const char* name) const;
    bool SaveButtonShown() const;

    // Exports and imports (TZarnEditFormExport.cpp). A filing file name and
    // the page it is made from (-1: the whole form).
    using FilingFileNames = std::vector<std::pair<QString, int>>;
    bool CanExportFilingXml();
    FilingFileNames GetFilingXmlFileNames() const;
    void ExportFilingXml();
    // The filing XML of a copy of the form whose input cells hold their own
    // addresses: the form type's mapping file. The open form stays as it is.
    void ExportMappingFile();
    void ExportExcel(const QStringList& captions);
    void ImportFilingXml();
    void ImportStandardRules();
    // `text` read as a number and written "#,##0.00"; "" when not a number.
    static QString FormatAmount(const QString& text);
    // The captions of the sheet selector, in order.
    QStringList SelectorCaptions() const;

    // Printing (TZarnEditFormPrint.cpp): one workbook page per print job.
    std::map<int, TFormPrintFormat> PrintFormats;
    struct TPrintSheet {
        int PageIndex = -1;
        std::uint8_t State = 0;  // 0 waiting, 1 printing, 2 done
    };
    std::vector<TPrintSheet> PrintQueue;
    // Fills PrintFormats from FORM.PRINT.FORMAT; a bad value leaves it
    // empty and raises "打印初始化数据出错！".
    virtual void ReadPrintFormat();
    // Prints the page at once on the default printer, or previews it.
    void PrintSheet(int page, bool preview);
    bool SheetHasData(int page) const;
    void QueueAllSheets();
    void QueueSheetsByCaption(const QStringList& captions);
    // The first waiting entry, or null.
    TPrintSheet* NextQueuedSheet();
    TPrintSheet* CurrentPrintSheet();
    void ClearPrintQueue();
    // False when a queue is printing and the user does not start again.
    bool CheckPrintBusy();
    // The end of a print job: the next waiting sheet is printed.
    void PrintNextQueued();
    // 2 plain cell, 0 ticked check box, 1 empty check box.
    int GetCheckboxPrintState(int page, int col, int row) const;
    void PrintValidations(bool preview);
    // Tests: printing at once goes into the PDF file `nextFile` names, one
    // file per job, instead of the default printer; none restores it.
    static void SetPrintToFileHook(std::function<QString()> nextFile);

    // The attestation report (TZarnEditFormReport.cpp): a Word document from
    // the report sheet, previewed as a PDF with its save buttons.
    void ExportAttestationReport();
    // The converter of the preview and its time bound (tests: a stand-in
    // that hangs or fails); an empty program restores LibreOffice.
    static void SetReportConverter(const QString& program, int timeoutMs);

    // Runs `work`; an error is shown over `parent` (once) and gives false.
    // Actions of windows around the editor end their errors here too.
    static bool RunReported(QWidget* parent, const std::function<void()>& work);

    // A dialog's reject would hide the window past the save question.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `work`; an error is shown and gives false.
    bool guarded(const std::function<void()>& work);
    void buildActions();
    void buildToolBar();
    void buildFormPage();
    void buildLowerPages();
    void buildLogPage();
    void buildRollUp();
    QAction* makeAction(const char* name, const QString& caption, const QString& hint = {},
                        const QKeySequence& shortcut = {});
    QToolButton* addButton(QAction* action, const char* linkName);
    QToolButton* addSubmenu(QMenu* menu, const QString& caption, const QString& hint, const char* name);

    void formReset();
    void formValidate();
    void formSave();
    void formSubmit();
    void sheetItemClick(QTreeWidgetItem* item);
    void comboChanged(int index);
    void highlightSheetItem();
    void showFillingNotes();
    void addSheetCopyClick(int pageIndex);
    void addRowClick(const TOTRegion* region);
    void setSaveButtonShown(bool shown);
    void placeRollUp();
    void layoutRollUp();
    void setLowerHeight(int height);
    int collapsedHeight() const;
    bool realTimeValidation() const;
    void fillLogCells();
    void openLogUsers();
    // The load's end, shared by LoadForm and ReloadForm.
    void afterLoad();
    // Exports, imports and printing wire their actions here.
    void connectExportActions();
    void connectPrintActions();
    void connectReportAction();
    // Starts the queue at its first entry; nothing for an empty queue.
    void startPrintQueue();
    int currentPrint_ = -1;
    // The save question before an export; false when the form stays unsaved.
    bool confirmSaved(const QString& caption);
    void exportFilingXmlFrom(TZarnEditFrame& frame);
    // The chosen save path with `suffix` and the overwrite question; empty
    // when the user stops.
    QString askSavePath(const QString& caption, const QString& proposed, const QString& filter,
                        const QString& suffix);

    QPointer<TZarnEditFrame> editFrame_;
    std::unique_ptr<TZarnFormMD> formMD_;
    std::unique_ptr<TZarnFormType> formType_;
    // The form was read-only as loaded; sheet rights leave it so.
    bool formReadOnly_ = false;
    bool printValidations_ = false;
    int barIndex_ = -1;
    int LastPageIndex = -1;
    Layout layout_ = BottomLayout;
    bool filling_ = false;
    bool lowerSized_ = false;
    // The pairs (SheetIndex, CellXY) of the edit-log cell list, from item 2 on.
    std::vector<std::pair<int, QString>> logCells_;
    QMap<QString, QString> logUserNames_;

    QToolBar* dxbarMainBar_;
    QToolButton* btnSave_ = nullptr;
    QToolButton* btnReset_ = nullptr;
    QAction* lnkSave_ = nullptr;
    QAction* lnkValidate_ = nullptr;
    QAction* lnkImportXml_ = nullptr;
    QToolButton* bliFormList_ = nullptr;
    QAction* lnkFormList_ = nullptr;
    QAction* lnkBackMain_ = nullptr;
    QToolButton* btnLayout_ = nullptr;
    QToolButton* btnHeaders_ = nullptr;
    QMenu* mnuFormList_;
    QMenu* mnuImport_;
    QMenu* mnuExport_;
    QMenu* mnuPrint_;
    QMenu* mnuOperate_;
    QAction* lnkOperate_ = nullptr;
    QWidget* pnlTop_;
    QComboBox* cbbFormsList_;
    QTabWidget* cxPageControl1_;
    QSplitter* splList_;
    QTreeWidget* nbFormList_;
    QTreeWidgetItem* nbGroup_ = nullptr;
    QWidget* pnlClient_;
    QSplitter* splForm_;
    QWidget* pnlFormData_ = nullptr;
    QTabWidget* pgcForm_;
    QWidget* tabFormData_;
    QPlainTextEdit* mmFormHint_;
    QLabel* lblFormGuide_;
    QTextBrowser* rtfDescription_;
    QTreeWidget* lvValidations_;
    TRollUp* ruCellHint_;
    QCheckBox* chkAutoShow_;
    QPlainTextEdit* mmCellHint_;
    QLabel* lblCellHintGuide_;
    QComboBox* cmbCellLx_;
    QTableView* grdLog_;
    QStandardItemModel* logModel_;
};
