// The editor's printing on the demo quarterly return, into PDF files through
// the print hook: print formats, which pages hold data, the queue of several
// pages, check boxes, the preview, the findings report and its borders.

#include "BoxCloser.h"
#include "CellAddress.h"
#include "DemoQuarter.h"
#include "EditFormFixture.h"
#include "FormPrintFormat.h"
#include "ModalDriver.h"
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "SheetGridView.h"
#include "TFormExportAndPrintDialog.h"
#include "TPrintContainerForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the editor window's print actions on an installed demo form and checks the PDF files they
// leave. The fixture's hook names a file for a print job, so the list of names gives the number
// and order of jobs, and pdftotext and pdfinfo then give their text and page size. A test writes
// its settings into the parameter sheet before the window opens, triggers an action and, where
// pages are queued, lets the event loop run until the queue is empty. Two plain tests need no
// window: they check the format parser and the border drawing directly.
constexpr int kParams = 4;
// Columns and rows count from 0 here and below: C is 2, O is 14, and row 14 is row 15 as the sheet
// shows it.
constexpr int kColC = 2, kColO = 14;
constexpr int kFirstControlRow = 14;  // 主表's sheet-control row
constexpr int kSpareFormRow = 11;     // a form property row the tests may take

using Adjust = std::function<void(workbook::Workbook&)>;

QString pdfText(const QString& pdf)
{
    // The final "-" sends the text to standard output, so no text file is written; -layout keeps
    // cells of one printed row on one line.
    return QString::fromUtf8(RunOutsideTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

QString pdfInfo(const QString& pdf)
{
    return QString::fromUtf8(RunOutsideTool(QStringLiteral("pdfinfo"), {pdf}));
}

class EditorPrintTest : public EditFormFixture {
protected:
    void TearDown() override
    {
        // The hook belongs to the form class, not to one window, and captures this fixture. Left
        // in place it would outlive the fixture and write into a destroyed list at the next print.
        TZarnEditForm::SetPrintToFileHook({});
        EditFormFixture::TearDown();
    }
    // The adjustment goes in while the form is installed, so the window reads the changed workbook
    // when it opens. Messages shown during opening are dropped, so a test sees just those its own
    // actions cause. A test may call this twice, and the job names then start again at job1.pdf.
    void open(const Adjust& adjust = {}, const QString& templateName = QStringLiteral("demo-income-tax"))
    {
        installYearForm(templateName, QStringLiteral("111"), adjust);
        OpenWindow();
        ZarnMessageBox::ClearLastShown();
        jobs.clear();
        TZarnEditForm::SetPrintToFileHook([this] {
            // The number is worked out before the append, so an empty list gives job1.pdf and the
            // next call job2.pdf. A path enters the list when it is asked for, whether or not a
            // file follows.
            jobs << dir.filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
            return jobs.back();
        });
    }
    // Print data ranges (sheet-control column O) of pages 0 to 3.
    static Adjust dataRanges(const QStringList& ranges)
    {
        // The list is captured by value because the returned function runs after the caller's
        // temporary list is gone. An empty string stands for a page without a range.
        return [ranges](workbook::Workbook& book) {
            for (int i = 0; i < ranges.size(); ++i)
                book.setCellText(kParams, kColO, kFirstControlRow + i, ranges[i]);
        };
    }
    void waitForQueue()
    {
        QElapsedTimer clock;
        clock.start();
        // The queue moves on through the event loop, so the wait has to process events; a plain
        // sleep would never see it end. After 30 seconds the loop gives up and the check below
        // fails instead of hanging.
        while (window->CurrentPrintSheet() && clock.elapsed() < 30000)
            QTest::qWait(20);
        EXPECT_FALSE(window->CurrentPrintSheet());
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& r : ZarnMessageBox::Shown())
            texts << r.text;
        return texts;
    }

    QTemporaryDir dir;
    QStringList jobs;
    BoxCloser boxes;
};

TEST(PrintFormatText, GroupsRangesAndBadValues)
{
    using F = TFormPrintFormat;
    // Groups are split by "*", and parts left out take 1, 1 and 100. In "0~2.P.0.90*5" pages 0 to
    // 2 get {0, 0, 90} and page 5 the plain {1, 1, 100}. Just the capital P sets the first value
    // to 0, an unreadable scale falls back to 100, and an empty group ends the reading: "1**2"
    // gives page 1 alone. A reversed, non-numeric or huge range fails.
    const struct {
        const char* text;
        bool ok;
        std::map<int, F> formats;
    } cases[] = {
        {"0~2.P.0.90*5", true, {{0, F{0, 0, 90}}, {1, F{0, 0, 90}}, {2, F{0, 0, 90}}, {5, F{1, 1, 100}}}},
        {"0~2.P", true, {{0, F{0, 1, 100}}, {1, F{0, 1, 100}}, {2, F{0, 1, 100}}}},
        {"3~1", false, {}},
        {"1.p.1.x", true, {{1, F{1, 0, 100}}}},
        {"4.L*", true, {{4, F{1, 1, 100}}}},
        {"1**2", true, {{1, F{1, 1, 100}}}},
        {"a~2", false, {}},
        {"1~b.P", false, {}},
        {"0~100000000", false, {}},
        {"7~8~9.P", true, {{7, F{0, 1, 100}}}},
    };
    for (const auto& c : cases) {
        // For a failing text the map starts with an entry for page 99, and the expected map is
        // empty: failure must clear what was there, not merely add nothing.
        std::map<int, F> formats{{99, F{}}};
        if (c.ok)
            formats.clear();
        EXPECT_EQ(ParsePrintFormats(QString::fromLatin1(c.text), formats), c.ok) << c.text;
        EXPECT_EQ(formats, c.formats) << c.text;
    }
}

TEST_F(EditorPrintTest, ReadPrintFormatFromTheFormProperty)
{
    // A form property takes one row of the parameter sheet, its name in column B and its value in
    // column C.
    const auto property = [](const QString& value) -> Adjust {
        return [value](workbook::Workbook& book) {
            book.setCellText(kParams, 1, kSpareFormRow, QStringLiteral("FORM.PRINT.FORMAT"));
            book.setCellText(kParams, kColC, kSpareFormRow, value);
        };
    };
    open(property(QStringLiteral("0~2.P.0.90*5")));
    window->ReadPrintFormat();
    // Pages 0, 1 and 2 from the range and page 5 from the second group make four.
    EXPECT_EQ(window->PrintFormats.size(), 4u);
    EXPECT_EQ(window->PrintFormats.at(5), (TFormPrintFormat{1, 1, 100}));
    // The first window goes before the form is installed again with the bad value.
    window.reset();

    open(property(QStringLiteral("3~1")));
    try {
        window->ReadPrintFormat();
        ADD_FAILURE() << "no error";
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("打印初始化数据出错！"));
    }
    // A caller that catches the exception must not be left with half-read formats.
    EXPECT_TRUE(window->PrintFormats.empty());
}

TEST_F(EditorPrintTest, SheetHasDataScansTheColumnsBeforeTheNamedOne)
{
    open(dataRanges({QString(), QStringLiteral("H,40"), QStringLiteral("A,40"), QStringLiteral("H")}));
    workbook::Workbook& book = frame().Book();
    const int page = 1;
    // 附表一 holds line numbers in column A: clear them for the scan.
    for (int row = 0; row < 60; ++row)
        for (int col = 0; col < 8; ++col)
            book.setCellValue(page, col, row, workbook::CellValue());
    // A range such as "H,40" means the columns before H and rows 1 to 40. Pages without a complete
    // range count as holding data, so they are printed rather than silently skipped.
    EXPECT_TRUE(window->SheetHasData(0));   // no range: data assumed
    EXPECT_TRUE(window->SheetHasData(3));   // no row count
    EXPECT_FALSE(window->SheetHasData(2));  // no column before A
    const struct {
        const char* cell;
        const char* value;
        bool data;
    } cases[] = {
        {"H5", "7", false}, {"G41", "7", false}, {"G40", "0", false},
        {"B3", "文字", false}, {"G40", "7", true}, {"A1", "-1", true},
    };
    // With "H,40" on this page the scan covers A1 to G40. H5 is one column too far and G41 one row
    // too low; zero and text inside the area do not count, while a negative amount does.
    for (const auto& c : cases) {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(c.cell), &col, &row);
        book.setCellText(page, col, row, QString::fromUtf8(c.value));
        workbook::CellStyle amount = book.cellStyle(page, col, row);
        amount.numberFormat = 4;  // only amounts count, not line numbers
        book.setCellStyle(page, col, row, amount);
        EXPECT_EQ(window->SheetHasData(page), c.data) << c.cell;
        // The value is removed again, so each case is judged on its own cell.
        book.setCellValue(page, col, row, workbook::CellValue());
    }
}

TEST_F(EditorPrintTest, AllSheetsPrintsThePagesHoldingDataOneJobEach)
{
    // 主表 and 附表三 hold nothing in their ranges; 附表一 and 附表二 print.
    open(dataRanges({QStringLiteral("A,10"), QStringLiteral("H,40"), QString(), QStringLiteral("A,5")}));
    demo_quarter::Fill(frame());
    // Whatever the filling showed is dropped, leaving the confirmation as the one expected text.
    ZarnMessageBox::ClearLastShown();
    // The answer must be set before the action, since the question is asked inside trigger().
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    window->Action("actPrintAllForms")->trigger();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("确定打印全部申报表吗？")});
    // The first job has ended; the second waits for the event loop, so
    // starting again asks first.
    ASSERT_TRUE(window->CurrentPrintSheet());
    // State 1 marks the entry still to be printed; the loop at the end expects 2 for entries that
    // are done.
    EXPECT_EQ(window->CurrentPrintSheet()->State, 1);
    ZarnMessageBox::ClearLastShown();
    // Refusing the restart must leave the running queue alone: two jobs still come out, not one
    // and not four.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    window->Action("actPrintAllForms")->trigger();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("正在打印多张表单,要重新打印吗")});
    waitForQueue();
    ASSERT_EQ(jobs.size(), 2);
    for (const QString& job : jobs)
        EXPECT_TRUE(pdfInfo(job).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << pdfInfo(job).toStdString();
    EXPECT_TRUE(pdfText(jobs[0]).contains(QStringLiteral("营业收入"))) << pdfText(jobs[0]).toStdString();
    EXPECT_TRUE(pdfText(jobs[1]).contains(QStringLiteral("免税收入"))) << pdfText(jobs[1]).toStdString();
    for (const auto& entry : window->PrintQueue)
        EXPECT_EQ(entry.State, 2);
}

TEST_F(EditorPrintTest, ChosenSheetsAndAnEmptyChoice)
{
    open();
    bool offered = false;
    // The callback is set up first because trigger() does not return until the dialog closes. An
    // ASSERT inside it leaves only the lambda, so the flag is checked afterwards to prove that the
    // dialog really came up.
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TFormExportAndPrintDialog*>(modal);
        ASSERT_TRUE(dialog);
        offered = true;
        EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("打印(&P)"));
        // Item 2 is 附表二, as the text 免税收入 in the job confirms: list rows follow the page numbers.
        dialog->List()->item(2)->setCheckState(Qt::Checked);
        dialog->OkButton()->click();
    });
    window->Action("actPrintMultiForms")->trigger();
    EXPECT_TRUE(offered);
    waitForQueue();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(pdfText(jobs[0]).contains(QStringLiteral("免税收入")));

    WhenModal([&](QWidget* modal) { modal_driver::Refuse(modal); });
    window->Action("actPrintMultiForms")->trigger();
    waitForQueue();
    // Refusing the dialog adds no job, so the count stays at the one from the first choice.
    EXPECT_EQ(jobs.size(), 1);
    EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(EditorPrintTest, PagesTakeTheirControlRowsSettings)
{
    // Column G of the control row holds the print title, which must appear in the printed text
    // further down.
    open([](workbook::Workbook& book) {
        book.setCellText(kParams, 6, kFirstControlRow, QStringLiteral("企业所得税预缴申报表"));
    });
    // 主表: portrait at 90 % with its print title; check boxes as boxes.
    frame().Book().setCellText(0, kColC, 5, QStringLiteral("是"));  // C6 ticked, C5 stays "否"
    window->PrintSheet(0, false);
    // 参数: landscape.
    window->PrintSheet(kParams, false);
    ASSERT_EQ(jobs.size(), 2);
    // 595 x 842 points is A4 upright; the parameter page has the two numbers swapped.
    EXPECT_TRUE(pdfInfo(jobs[0]).contains(QStringLiteral("595 x 842 pts"))) << pdfInfo(jobs[0]).toStdString();
    EXPECT_TRUE(pdfInfo(jobs[1]).contains(QStringLiteral("842 x 595 pts"))) << pdfInfo(jobs[1]).toStdString();
    const QString text = pdfText(jobs[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("企业所得税预缴申报表")));
    EXPECT_TRUE(text.contains(QStringLiteral("小型微利企业")));
    // C5 holds 否, so finding the word in the PDF would mean the cell was printed as text instead
    // of as a box.
    EXPECT_FALSE(text.contains(QStringLiteral("否"))) << text.toStdString();
    // The codes run against intuition: 0 is ticked (C6, 是), 1 is not ticked (C5, 否), and C7 gives
    // 2.
    EXPECT_EQ(window->GetCheckboxPrintState(0, kColC, 4), 1);
    EXPECT_EQ(window->GetCheckboxPrintState(0, kColC, 5), 0);
    EXPECT_EQ(window->GetCheckboxPrintState(0, kColC, 6), 2);
    // The picture is for looking at; no check reads it.
    RunOutsideTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                 QStringLiteral("-singlefile"), jobs[0],
                                                 QStringLiteral("/tmp/editor-print-main")});
    waitForQueue();
}

TEST_F(EditorPrintTest, APageWithoutControlRowPrintsLandscape)
{
    // Another template is used because its first page has no control row, which brings out the
    // fallback orientation.
    open({}, QStringLiteral("dynamic-rows"));
    window->PrintSheet(0, false);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(pdfInfo(jobs[0]).contains(QStringLiteral("842 x 595 pts"))) << pdfInfo(jobs[0]).toStdString();
    waitForQueue();
}

TEST_F(EditorPrintTest, WithoutAPrinterNothingIsPrinted)
{
    open();
    // open() installs the hook, so it has to be removed after that call for the action to look for
    // a real printer.
    TZarnEditForm::SetPrintToFileHook({});
    window->Action("actPrintCurrentForm")->trigger();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("没有找到默认打印机，请先安装打印机。")});
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(EditorPrintTest, PreviewShowsTheActivePage)
{
    open();
    bool shown = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
        ASSERT_TRUE(dialog);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打印预览"));
        dialog->resize(900, 700);
        // Events run for a moment so that the preview can lay out and draw before it is grabbed.
        QTest::qWait(100);
        dialog->grab().save(QStringLiteral("/tmp/editor-print-preview.png"));
        dialog->reject();
    });
    window->Action("actFormPrintPreview")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(EditorPrintTest, FindingsReport)
{
    open();
    // Printed before any finding is listed, the report still has its heading lines and column
    // titles, while the menu action stays disabled.
    window->PrintValidations(false);
    ASSERT_EQ(jobs.size(), 1);
    QString text = pdfText(jobs[0]);
    for (const char* expected : {"描述demo-income-tax", "纳税人名称：示例公司", "纳税人识别号：TAXPAYER1",
                                 "所属时期：2024-01-01 至 2024-12-31", "报表", "位置", "疑点说明"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(pdfInfo(jobs[0]).contains(QStringLiteral("842 x 595 pts")));
    EXPECT_FALSE(window->Action("actPrintValidations")->isEnabled());

    // The entries below hold pointers into this vector, so it gets its full size at once; growing
    // it later could move the rules and leave the pointers dangling. Level 1 is printed as 错误 and
    // level 0 as 疑点.
    std::vector<TOTCellValidationRule> rules(2);
    rules[0].Level = 1;
    rules[0].Position = QStringLiteral("C17");
    rules[0].Description = QStringLiteral("实际利润额不能小于零");
    rules[1].Level = 0;
    rules[1].Sheet = 1;
    rules[1].Position = QStringLiteral("C3");
    rules[1].Description = QStringLiteral("营业收入为零");
    TZarnTemplate::ValidationEntries entries{{QStringLiteral("a"), &rules[0]}, {QStringLiteral("b"), &rules[1]}};
    window->ShowValidationList(&entries);
    EXPECT_TRUE(window->Action("actPrintValidations")->isEnabled());
    window->Action("actPrintValidations")->trigger();
    ASSERT_EQ(jobs.size(), 2);
    text = pdfText(jobs[1]);
    for (const char* expected : {"错误", "主表", "C17", "实际利润额不能小于零", "疑点", "附表一", "营业收入为零"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // indexOf gives -1 for a missing text, which would pass as "earlier"; the loop above has
    // already shown that both are there.
    EXPECT_LT(text.indexOf(QStringLiteral("实际利润额")), text.indexOf(QStringLiteral("营业收入为零")));
    RunOutsideTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                 QStringLiteral("-singlefile"), jobs[1],
                                                 QStringLiteral("/tmp/editor-print-findings")});
    TPrintContainerForm* container = TPrintContainerForm::Instance();
    container->show();
    QTest::qWait(50);
    container->grab().save(QStringLiteral("/tmp/editor-print-container.png"));
    container->hide();
}

TEST(PrintContainer, BorderStylesAndPositions)
{
    using E = TPrintContainerForm::BorderEdges;
    // The row number is the style number, so a new style has to be added at the end and the loop
    // bound raised with it.
    const E expected[] = {
        {0, 0, 0, 0, 1},  {14, 14, 14, 6, 1}, {14, 1, 14, 5, 1}, {14, 14, 14, 1, 1}, {14, 14, 14, 5, 1},
        {1, 1, 1, 1, 1},  {1, 14, 14, 14, 1}, {14, 1, 14, 1, 1}, {1, 1, 1, 14, 1},   {14, 1, 14, 14, 1},
        {1, 14, 6, 5, 1}, {5, 5, 5, 0, 1},
    };
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(TPrintContainerForm::BorderStyleEdges(s), expected[s]) << s;

    using namespace workbook;
    TPrintContainerForm container;
    // Three by three cells are the smallest block with a cell that touches no outer edge, so frame
    // and inner lines can be told apart.
    const CellRect range{1, 1, 3, 3};
    const auto bits = [&](int col, int row) { return int(container.Book().cellStyle(0, col, row).borders); };
    // The values are the sets of border bits per cell, 15 being all four sides. An inner line is
    // recorded in both cells it separates: with style 0 the top left cell has right and bottom,
    // and the bottom right cell has left and top.
    const struct {
        int style;
        int topLeft, centre, bottomRight;
    } cases[] = {
        // Every edge drawn: a full grid.
        {5, 15, 15, 15},
        // Only the bottom edge and the inner lines: no frame at the top or sides.
        {1, BorderRight | BorderBottom, 15, BorderLeft | BorderTop | BorderBottom},
        // Style 11 leaves the bottom edge as it was (none).
        {11, 15, 15, BorderLeft | BorderTop | BorderRight},
        // Style 0 clears the frame but draws the inner lines.
        {0, BorderRight | BorderBottom, 15, BorderLeft | BorderTop},
    };
    for (const auto& c : cases) {
        // Some styles leave an edge as they find it, so borders of the previous case would
        // otherwise show up in this one.
        container.Clear();
        container.DrawBorders(range, c.style);
        EXPECT_EQ(bits(1, 1), c.topLeft) << c.style;
        EXPECT_EQ(bits(2, 2), c.centre) << c.style;
        EXPECT_EQ(bits(3, 3), c.bottomRight) << c.style;
        EXPECT_EQ(bits(0, 0), 0) << c.style;  // nothing outside the range
    }
    // Style 0 over a drawn frame clears it.
    container.Clear();
    container.DrawBorders(range, 5);
    container.DrawBorders(range, 0);
    // The corner goes from 15 to right and bottom alone: style 0 actively removes the left and top
    // lines.
    EXPECT_EQ(bits(1, 1), BorderRight | BorderBottom);

    container.SetLandscape(true);
    EXPECT_EQ(container.Container()->size(), QSize(1023, 670));
    // Centring gives (1023 - 23) / 2 = 500. A width of 2000 would come out negative and is held at
    // 1, and right alignment keeps 10 free: 1023 - 13 - 10 = 1000.
    EXPECT_EQ(container.HorzPosition(23, TPrintContainerForm::AlignCenter), 500);
    EXPECT_EQ(container.HorzPosition(2000, TPrintContainerForm::AlignCenter), 1);
    EXPECT_EQ(container.HorzPosition(13, TPrintContainerForm::AlignRight), 1000);
    EXPECT_EQ(container.HorzPosition(13, TPrintContainerForm::AlignLeft), 1);
    container.SetLandscape(false);
    EXPECT_EQ(container.Container()->size(), QSize(670, 1020));
}

} // namespace
