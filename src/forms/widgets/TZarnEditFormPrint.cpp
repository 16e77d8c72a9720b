// The editor window's printing: one workbook page per print job, the queue
// of several pages, the preview and the findings report.

#include "TZarnEditForm.h"

#include "DateText.h"
#include "SheetPrinter.h"
#include "TFormExportAndPrintDialog.h"
#include "TPrintContainerForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "ZarnMessageBox.h"
#include "ZarnTemplateRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Shared by all editor windows of the process. While it is set, jobs printed at once go to PDF
// files; previews do not consult it.
std::function<QString()> g_printToFile;

// A printer for a job printed at once: the test hook's PDF file, else the
// default printer; false when there is none.
bool choosePrinter(QPrinter& printer)
{
    // Asked before any printer lookup, so a hooked job works on a machine without printers. The
    // hook is called once per job and can give each its own file name.
    if (g_printToFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_printToFile());
        return true;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return true;
}

void tellNoPrinter(QWidget* parent)
{
    ZarnMessageBox::Show(parent, QStringLiteral("没有找到默认打印机，请先安装打印机。"), QStringLiteral("打印"),
                         ZarnMessageBox::Icon::Warning);
}

// Shows `paint` in the print preview window.
void preview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter&)>& paint)
{
    // The dialog may ask for painting repeatedly, for instance after a change of page setup, so
    // `paint` must be able to run more than once. Holding it by reference is enough because exec
    // returns before this function does.
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrintPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(*p); });
    dialog.exec();
}

} // namespace

// An empty function switches back to the default printer.
void TZarnEditForm::SetPrintToFileHook(std::function<QString()> nextFile)
{
    g_printToFile = std::move(nextFile);
}

void TZarnEditForm::connectPrintActions()
{
    // Enables an action and runs its work through guarded; the work is copied into the connection,
    // as this local helper is gone by the time of a click.
    const auto wire = [this](const char* name, std::function<void()> work) {
        QAction* action = Action(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [this, work] { guarded(work); });
    };
    // Evaluated at the click, not at wiring time, so the sheet active then is printed. Without a
    // frame it gives -1, which PrintSheet ignores.
    const auto activePage = [this] { return editFrame_ ? editFrame_->Book().activeSheet() : -1; };
    wire("actPrintCurrentForm", [this, activePage] { PrintSheet(activePage(), false); });
    wire("actFormPrint", [this, activePage] { PrintSheet(activePage(), false); });
    wire("actFormPrintPreview", [this, activePage] { PrintSheet(activePage(), true); });
    wire("actPrintAllForms", [this] {
        if (!CheckPrintBusy())
            return;
        if (ZarnMessageBox::Show(this, QStringLiteral("确定打印全部申报表吗？"), QStringLiteral("表单打印"),
                                 ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // Queued only after both questions, so answering No leaves a running queue as it was.
        QueueAllSheets();
        startPrintQueue();
    });
    wire("actPrintMultiForms", [this] {
        if (!CheckPrintBusy())
            return;
        QStringList captions = SelectorCaptions();
        // The dialog changes the list in place: it goes in with the captions on offer and comes
        // back with the chosen ones. An empty list means there is nothing to print.
        SelectSheetsForExportOrPrint(1, captions, this);
        if (captions.isEmpty())
            return;
        QueueSheetsByCaption(captions);
        startPrintQueue();
    });
    wire("actPrintValidations", [this] { PrintValidations(false); });
    // Offered while the findings list has entries.
    Action("actPrintValidations")->setEnabled(false);
}

// Parsed once: a filled PrintFormats is kept on later calls. A blank property is accepted as no
// formats, while text that cannot be parsed throws.
void TZarnEditForm::ReadPrintFormat()
{
    if (!editFrame_ || !editFrame_->Template() || !PrintFormats.empty())
        return;
    const QString text = editFrame_->Template()->GetFormProperty(QStringLiteral("FORM.PRINT.FORMAT"));
    if (text.trimmed().isEmpty())
        return;
    if (!ParsePrintFormats(text, PrintFormats))
        throw TZarnException(QStringLiteral("打印初始化数据出错！"));
}

// Answers 0 for a ticked box, 1 for an unticked one and 2 for a cell that is no checkbox. Ticked
// means that the shown text equals the template's On text exactly.
int TZarnEditForm::GetCheckboxPrintState(int page, int col, int row) const
{
    if (!editFrame_ || !editFrame_->Template())
        return 2;
    const TOTCheckbox* box = editFrame_->Template()->FindCheckbox(page, col, row);
    if (!box)
        return 2;
    return editFrame_->Book().displayText(page, col, row) == box->On ? 0 : 1;
}

// Prints or previews one sheet, making it the active one first. A page outside the workbook is
// ignored. After a direct print it schedules the next queued sheet; a preview returns earlier and
// leaves the queue alone.
void TZarnEditForm::PrintSheet(int page, bool preview)
{
    if (!editFrame_ || !editFrame_->Template() || page < 0 || page >= editFrame_->Book().sheetCount())
        return;
    const int position = editFrame_->FindSheetPosition(page);
    if (position >= 0 && position != editFrame_->GetActiveSheetPosition())
        editFrame_->ActivateSheet(position);
    editFrame_->Book().setActiveSheet(page);

    workbook::SheetPrintSettings settings;
    const auto& controls = editFrame_->Template()->SheetControls();
    // The control list may be shorter than the workbook or have empty slots; such sheets print in
    // landscape at 100 percent.
    if (page < int(controls.size()) && controls[std::size_t(page)]) {
        const TOTSheetControl& control = *controls[std::size_t(page)];
        settings.title = control.Title.isEmpty() ? editFrame_->Book().sheet(page).caption() : control.Title;
        settings.landscape = control.Landscape != 0;
        settings.ignoreBackgrounds = control.NoBackgrounds != 0;
        // A scale of zero or less counts as not set.
        settings.scale = control.Scale > 0 ? control.Scale : 100;
    } else {
        settings.landscape = true;
        settings.ignoreBackgrounds = IgnoreBackColorDefault;
        settings.scale = 100;
    }
    settings.checkboxState = [this, page](int col, int row) { return GetCheckboxPrintState(page, col, row); };

    QPrinter printer(QPrinter::HighResolution);
    workbook::SheetPrinter::setUpPrinter(printer, settings);
    printer.setDocName(editFrame_->Book().sheet(page).caption());
    workbook::Workbook& book = editFrame_->Book();
    if (preview) {
        ::preview(this, printer, [&](QPrinter& p) { workbook::SheetPrinter::print(book, page, settings, p); });
        return;
    }
    if (!choosePrinter(printer)) {
        // Without a printer the remaining sheets would fail too, so the queue is dropped and the
        // user sees one message instead of one per sheet.
        ClearPrintQueue();
        tellNoPrinter(this);
        return;
    }
    workbook::SheetPrinter::print(book, page, settings, printer);
    // The job has ended: the next queued sheet starts from the event loop,
    // so the window stays responsive between sheets.
    QTimer::singleShot(0, this, [this] { guarded([this] { PrintNextQueued(); }); });
}

// Answers false only when the sheet's data range was readable and held no non-zero cell. Whatever
// is missing or malformed counts as data, so a sheet is rather printed blank than silently left
// out.
bool TZarnEditForm::SheetHasData(int page) const
{
    if (!editFrame_ || !editFrame_->Template())
        return true;
    const auto& controls = editFrame_->Template()->SheetControls();
    if (page < 0 || page >= int(controls.size()) || !controls[std::size_t(page)])
        return true;
    const QString range = controls[std::size_t(page)]->DataRange.trimmed();
    // The range is written as column letters, a comma and a row count: "F,30" gives column F and
    // rows 0 to 29.
    const qsizetype comma = range.indexOf(QLatin1Char(','));
    const QString column = comma < 0 ? range : range.left(comma);
    const QString rowsText = comma < 0 ? QString() : range.mid(comma + 1).toUpper();
    if (column.isEmpty() || rowsText.isEmpty())
        return true;
    bool ok = false;
    const int rows = rowsText.trimmed().toInt(&ok);
    int columns = 0;
    try {
        columns = CellColumnFromLetters(column.trimmed());
    } catch (const std::exception&) {
        // Column letters that cannot be converted are treated like a bad row count instead of
        // stopping the whole print run.
        ok = false;
    }
    // A range that names no columns or rows cannot tell; the page prints.
    if (!ok || columns < 0 || rows < 0)
        return true;
    const TZarnTemplate& tpl = *editFrame_->Template();
    for (int row = 0; row < rows && row < workbook::kMaxRows; ++row)
        for (int col = 0; col < columns; ++col)
            if (tpl.IsNonZeroCell(page, col, row))
                return true;
    return false;
}

// The index is reset with the list, so CurrentPrintSheet gives null and CheckPrintBusy sees no
// running job.
void TZarnEditForm::ClearPrintQueue()
{
    PrintQueue.clear();
    currentPrint_ = -1;
}

// Relies on entry i of the sheet selector being visible sheet i; the loop ends at the shorter of
// the two. Sheets without data are skipped, so the queue can end up empty.
void TZarnEditForm::QueueAllSheets()
{
    ClearPrintQueue();
    if (!editFrame_)
        return;
    const auto& pages = editFrame_->VisibleSheets();
    for (int i = 0; i < cbbFormsList_->count() && i < int(pages.size()); ++i)
        if (SheetHasData(pages[std::size_t(i)]))
            PrintQueue.push_back({pages[std::size_t(i)], 0});
}

// The queue follows the order of the captions, not of the sheets. Sheets sharing a caption are all
// queued, and an unknown caption adds nothing.
void TZarnEditForm::QueueSheetsByCaption(const QStringList& captions)
{
    ClearPrintQueue();
    if (!editFrame_)
        return;
    const auto& pages = editFrame_->VisibleSheets();
    for (const QString& caption : captions)
        for (int i = 0; i < cbbFormsList_->count() && i < int(pages.size()); ++i)
            if (cbbFormsList_->itemText(i) == caption && SheetHasData(pages[std::size_t(i)]))
                PrintQueue.push_back({pages[std::size_t(i)], 0});
}

// State runs from 0, waiting, over 1, printing, to 2, done. The returned pointer goes into
// PrintQueue and is valid only until the queue is changed.
TZarnEditForm::TPrintSheet* TZarnEditForm::NextQueuedSheet()
{
    for (TPrintSheet& entry : PrintQueue)
        if (entry.State == 0)
            return &entry;
    return nullptr;
}

TZarnEditForm::TPrintSheet* TZarnEditForm::CurrentPrintSheet()
{
    return currentPrint_ >= 0 && currentPrint_ < int(PrintQueue.size()) ? &PrintQueue[std::size_t(currentPrint_)]
                                                                          : nullptr;
}

// True means the caller may go on: either no queued sheet is in state 1, or the user agreed to
// start over.
bool TZarnEditForm::CheckPrintBusy()
{
    const TPrintSheet* current = CurrentPrintSheet();
    if (!current || current->State != 1)
        return true;
    return ZarnMessageBox::Show(this, QStringLiteral("正在打印多张表单,要重新打印吗"), QStringLiteral("打印"),
                                ZarnMessageBox::Icon::Information, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Closes the sheet just printed and starts the next. In a queue of three, the first call sets
// entry 0 to 2 and entry 1 to 1; the third call finds nothing waiting and resets currentPrint_.
void TZarnEditForm::PrintNextQueued()
{
    if (TPrintSheet* current = CurrentPrintSheet())
        current->State = 2;
    TPrintSheet* next = NextQueuedSheet();
    if (!next) {
        currentPrint_ = -1;
        return;
    }
    currentPrint_ = int(next - PrintQueue.data());
    // Marked before printing, so that CheckPrintBusy reports the run as busy until the following
    // step.
    next->State = 1;
    PrintSheet(next->PageIndex, false);
}

// Starts the first entry of a freshly filled queue; PrintSheet then keeps the run going through
// PrintNextQueued.
void TZarnEditForm::startPrintQueue()
{
    if (PrintQueue.empty())
        return;
    currentPrint_ = 0;
    PrintQueue.front().State = 1;
    PrintSheet(PrintQueue.front().PageIndex, false);
}

void TZarnEditForm::PrintValidations(bool preview)
{
    TPrintContainerForm& container = *TPrintContainerForm::Instance();
    // The container is one shared instance, so what an earlier report left in it has to go first.
    container.Clear();
    container.SetLandscape(true);
    // The last column of the findings list is not printed: a list of five columns gives a table of
    // four. The max keeps the count from going below zero.
    const int columns = std::max(lvValidations_->columnCount() - 1, 0);
    const int rows = lvValidations_->topLevelItemCount();
    // The table is sized before the captions, widths and cells are written, since those are
    // reached by index.
    container.SetTableSize(rows, columns);
    for (int c = 0; c < columns; ++c) {
        container.ColumnCaptions()[c] = lvValidations_->headerItem()->text(c);
        // The last printed column gets a fixed width of 550; the others take their width on screen
        // plus 5.
        container.PrintStyle().ColumnWidths[std::size_t(c)] =
            c == columns - 1 ? 550 : lvValidations_->columnWidth(c) + 5;
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            container.Cells()[std::size_t(r)][c] = lvValidations_->topLevelItem(r)->text(c);
    // Comes after the cells are filled and before PlaceTable puts the table on the page.
    container.BuildTable();

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(11);
    QString fullName, taxpayer, period;
    // Without an open form the heading is left out and the taxpayer lines print with their labels
    // alone.
    if (editFrame_ && formMD_) {
        const TZarnEditFrameContext& context = editFrame_->Context();
        fullName = context.Accounts->GetFullName(GetAccountID());
        taxpayer = context.Accounts->GetTaxPayerID(GetAccountID());
        period = FormatShortDate(formMD_->BizDateBegin.date()) + QStringLiteral(" 至 ")
            + FormatShortDate(formMD_->BizDateEnd.date());
        container.AddText(context.Forms->GetFormTypeDescription(formMD_->FormType), TPrintContainerForm::AlignCenter,
                          font, 2, 0);
    }
    container.AddText(QStringLiteral("纳税人名称：") + fullName, TPrintContainerForm::AlignLeft, font, 20, 20);
    container.AddText(QStringLiteral("纳税人识别号：") + taxpayer, TPrintContainerForm::AlignLeft, font, 40, 20);
    container.AddText(QStringLiteral("所属时期：") + period, TPrintContainerForm::AlignLeft, font, 60, 20);
    container.PlaceTable(TPrintContainerForm::AlignCenter, 90, 0);

    QPrinter printer(QPrinter::HighResolution);
    workbook::SheetPrintSettings landscape;
    workbook::SheetPrinter::setUpPrinter(printer, landscape);
    printer.setDocName(QStringLiteral("审核疑点"));
    if (preview) {
        ::preview(this, printer, [&](QPrinter& p) { container.Print(p); });
        return;
    }
    // The report is not part of the sheet queue, so a missing printer is reported without clearing
    // it.
    if (!choosePrinter(printer)) {
        tellNoPrinter(this);
        return;
    }
    container.Print(printer);
}
