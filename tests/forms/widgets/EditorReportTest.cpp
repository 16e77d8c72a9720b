// The attestation report on a generated report sheet: wording codes 0 to 5,
// listed formula parts, an excluded row and a table whose middle rows are
// left out; the .docx read back with python3-docx, its PDF with pdftotext.

#include "AttestationReport.h"
#include "BoxCloser.h"
#include "CellAddress.h"
#include "DocxWriter.h"
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "TAttestationReportViewer.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPdfDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a small report on the parameter sheet, exports it through the editor's action and reads
// the results back with outside tools. The named ranges tell the export where title, numbers, body
// and table lie, and the flags and codes beside each body row decide whether and how it appears.
// The export goes through a converter to a viewer, from which the tests save a .docx and a PDF; a
// replaced converter brings out the path where that step fails. The formula splitter and the
// document writer are also tested on their own.
constexpr int kReport = 4;  // the demo's 参数 sheet carries the report

void put(workbook::Workbook& book, const char* cell, const QString& text)
{
    int col = 0, row = 0;
    // A failed ASSERT returns from this helper only, and the calling code carries on.
    ASSERT_TRUE(workbook::parseCellName(QString::fromLatin1(cell), &col, &row));
    book.setCellText(kReport, col, row, text);
}

void name(workbook::Workbook& book, const char* n, const char* range)
{
    const QStringList ends = QString::fromLatin1(range).split(QLatin1Char(':'));
    int l = 0, t = 0, r = 0, b = 0;
    workbook::parseCellName(ends[0], &l, &t);
    // A single cell such as "B66" has no second part, so the first one serves for both corners.
    // "B70:E84" becomes columns 1 to 4 and rows 69 to 83.
    workbook::parseCellName(ends.value(1, ends[0]), &r, &b);
    ASSERT_TRUE(book.addName(QString::fromLatin1(n), kReport, workbook::CellRect{l, t, r, b}));
}

// Body B70:E84: texts in B to D, include flags in E and F, wording code in G.
void addReport(workbook::Workbook& book)
{
    name(book, "reporttitle", "B66");
    name(book, "reportno", "B67");
    name(book, "reportstoreno", "B68");
    name(book, "reportdata", "B70:E84");
    // The table lies inside the body, so its rows 77 to 81 must come out as a table and not also
    // as paragraphs.
    name(book, "reporttable", "B77:E81");
    put(book, "B66", QStringLiteral("审计鉴证报告"));
    put(book, "B67", QStringLiteral("鉴证字[2024]第001号"));
    put(book, "B68", QStringLiteral("备案号：A-1"));
    // The amounts show the formatting: 1234.5 appears as 1,234.50, 2000 as 2,000.00 and their sum
    // as 3,234.50.
    put(book, "C90", QStringLiteral("1234.5"));
    put(book, "C91", QStringLiteral("2000"));
    // M1 and M3 list the formula parts used in rows 71, 72 and 74. A reference may have a leading
    // "=", and the call with its range stands in square brackets.
    put(book, "M1", QStringLiteral("C90, =参数!C91"));
    put(book, "M3", QStringLiteral("[SUM(C90:C91)]"));
    // Codes 0 and 1 pick the first or second word of 增加(减少), and 4 and 5 do the same for 增提/减提.
    // Code 3 replaces the text with an empty paragraph, while 2 and the unknown 9 leave it as
    // written. A 1 in either flag drops the row: "10" for row 76, "01" for 79 and "11" for 80.
    const struct {
        int row;
        QString b, c, flags, code;
    } rows[] = {
        {70, QStringLiteral("一、基本情况"), {}, QStringLiteral("00"), QStringLiteral("2")},
        {71, QStringLiteral("=\"本年利润\"&C90&\"元，比上年增加(减少)\""), {}, QStringLiteral("00"), QStringLiteral("0")},
        {72, QStringLiteral("=\"计提准备\"&参数!C91&\"元，增加(减少)\""), {}, QStringLiteral("00"), QStringLiteral("1")},
        {73, QStringLiteral("本段不出现"), {}, QStringLiteral("00"), QStringLiteral("3")},
        {74, QStringLiteral("=\"合计\"&SUM(C90:C91)&\"元，增提/减提\""), {}, QStringLiteral("00"), QStringLiteral("4")},
        {75, QStringLiteral("本年增提/减提"), QStringLiteral("（附注）"), QStringLiteral("00"), QStringLiteral("5")},
        {76, QStringLiteral("不应出现"), {}, QStringLiteral("10"), QStringLiteral("2")},
        {77, QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("00"), {}},
        {78, QStringLiteral("甲"), QStringLiteral("100"), QStringLiteral("00"), {}},
        {79, QStringLiteral("乙"), QStringLiteral("200"), QStringLiteral("01"), {}},
        {80, QStringLiteral("丁"), QStringLiteral("400"), QStringLiteral("11"), {}},
        {81, QStringLiteral("丙"), QStringLiteral("300"), QStringLiteral("00"), {}},
        {82, QStringLiteral("结论段落增加(减少)"), {}, QStringLiteral("00"), QStringLiteral("9")},
        {83, QStringLiteral("1,234.50 已有分隔"), {}, QStringLiteral("00"), QStringLiteral("2")},
    };
    for (const auto& r : rows) {
        // The table above gives rows as the sheet shows them, while the workbook counts from 0,
        // hence the minus one. Column D is skipped here and filled for two table rows below.
        book.setCellText(kReport, 1, r.row - 1, r.b);
        book.setCellText(kReport, 2, r.row - 1, r.c);
        book.setCellText(kReport, 4, r.row - 1, r.flags.left(1));
        book.setCellText(kReport, 5, r.row - 1, r.flags.mid(1));
        book.setCellText(kReport, 6, r.row - 1, r.code);
    }
    put(book, "D77", QStringLiteral("备注"));
    put(book, "D81", QStringLiteral("注"));
}

// What python3-docx reads: paragraphs with alignment and first-run font,
// then the tables' rows.
QJsonObject readDocx(const QString& path)
{
    // Values the document does not set come back as null, so a test can tell an inherited colour
    // from an explicit black. The header entry only says whether a table's first row has row
    // properties at all.
    const char* script = R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
def run(p):
    if not p.runs:
        return None
    r = p.runs[0]
    return [r.font.name, r.font.size.pt if r.font.size else None, bool(r.font.bold),
            str(r.font.color.rgb) if r.font.color and r.font.color.type else None]
print(json.dumps({
  "paragraphs": [[p.text, int(p.alignment) if p.alignment is not None else None, run(p)] for p in d.paragraphs],
  "tables": [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],
  "header": [t.rows[0]._tr.trPr is not None for t in d.tables]}, ensure_ascii=False))
)";
    // Output that is not valid JSON gives an empty object, so the comparisons in the tests then
    // fail on missing content.
    return QJsonDocument::fromJson(RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QString::fromUtf8(script), path}))
        .object();
}

class EditorReportTest : public EditFormFixture {
protected:
    void TearDown() override
    {
        // The converter is set for the form class as a whole, so the hanging script of one test
        // would otherwise still be in use in the next.
        TZarnEditForm::SetReportConverter({}, 0);
        EditFormFixture::TearDown();
    }
    void open()
    {
        installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("111"), addReport);
        OpenWindow();
        ZarnMessageBox::ClearLastShown();
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& r : ZarnMessageBox::Shown())
            texts << r.text;
        return texts;
    }
    // Gives null when the window has no viewer, which is how a test sees that no preview was
    // opened.
    TAttestationReportViewer* viewer() const { return window->findChild<TAttestationReportViewer*>(); }
    QTemporaryDir dir;
    BoxCloser boxes;
};

TEST(ReportFormula, PartsSplitAtAmpersandsAndBlanksOutsideQuotes)
{
    // Quotes are stripped but protect what they enclose, so "a b" stays one part and a quoted "&"
    // does not split. Blanks outside quotes separate like ampersands, and the empty piece between
    // two ampersands is dropped.
    const struct {
        const char* formula;
        QStringList parts;
    } cases[] = {
        {"\"本年利润\"&C90&\"元\"", {QStringLiteral("本年利润"), QStringLiteral("C90"), QStringLiteral("元")}},
        {"A1 & \"a b\"&B2", {QStringLiteral("A1"), QStringLiteral("a b"), QStringLiteral("B2")}},
        {"参数!C91&SUM(C1:C2)", {QStringLiteral("参数!C91"), QStringLiteral("SUM(C1:C2)")}},
        {"\"&\"&&\" a\"", {QStringLiteral("&"), QStringLiteral(" a")}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitReportFormula(QString::fromUtf8(c.formula)), c.parts) << c.formula;
}

TEST_F(EditorReportTest, TheWordDocumentHoldsTheReportInOrder)
{
    open();
    EXPECT_TRUE(AttestationReport::HasReport(frame().Book()));
    // The action shows only while the export menu is open.
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuExport"));
    EXPECT_FALSE(window->Action("actExptoWord")->isVisible());
    // The menu's signals are emitted directly, which runs the same handlers without opening a
    // popup.
    emit menu->aboutToShow();
    EXPECT_TRUE(window->Action("actExptoWord")->isVisible());
    emit menu->aboutToHide();

    window->Action("actExptoWord")->trigger();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("鉴证报告导出成功, 请保存文件")});
    // The scratch cell is empty again.
    EXPECT_TRUE(frame().Book().displayText(kReport, 15, 0).isEmpty());
    TAttestationReportViewer* shown = viewer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Document()->pageCount(), 1);
    shown->resize(900, 760);
    QTest::qWait(2000);  // the view renders its pages in the background
    shown->grab().save(QStringLiteral("/tmp/editor-report-viewer.png"));

    const QString docx = dir.filePath(QStringLiteral("report.docx"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // The name has to be waiting before the click, because the click itself asks for the file.
    ZarnFileDialog::SetNextName(docx);
    shown->SaveDocxButton()->click();
    // This name has no extension on purpose: the PDF is read further down as report.pdf, so saving
    // must have added it.
    ZarnFileDialog::SetNextName(dir.filePath(QStringLiteral("report")));
    shown->SavePdfButton()->click();
    shown->close();

    const QJsonObject read = readDocx(docx);
    QStringList texts;
    for (const auto& p : read[QStringLiteral("paragraphs")].toArray())
        texts << p.toArray()[0].toString();
    // Row 71 has code 0 and keeps 增加, row 72 has code 1 and keeps 减少, and row 73 leaves the empty
    // text between them and the total. Row 75 joins columns B and C into one paragraph. The
    // table's cells are not in this list, because python-docx keeps tables apart.
    EXPECT_EQ(texts, (QStringList{QString(), QString(), QStringLiteral("审计鉴证报告"), QStringLiteral("鉴证字[2024]第001号"),
                                  QStringLiteral("备案号：A-1"), QString(), QStringLiteral("一、基本情况"),
                                  QStringLiteral("本年利润1,234.50元，比上年增加"), QStringLiteral("计提准备2,000.00元，减少"),
                                  QString(), QStringLiteral("合计3,234.50元，增提"), QStringLiteral("本年减提（附注）"),
                                  QString(), QStringLiteral("结论段落增加(减少)"), QStringLiteral("1,234.50 已有分隔")}));
    const QJsonArray paragraphs = read[QStringLiteral("paragraphs")].toArray();
    const QJsonArray title = paragraphs[2].toArray();
    EXPECT_EQ(title[1].toInt(), 1);  // centred
    // The null at the end means that the title sets no colour of its own, unlike the body text
    // below.
    EXPECT_EQ(title[2].toArray(), (QJsonArray{QStringLiteral("仿宋_GB2312"), 18.0, true, QJsonValue()}));
    EXPECT_EQ(paragraphs[3].toArray()[2].toArray(), (QJsonArray{QStringLiteral("仿宋_GB2312"), 14.0, false, QJsonValue()}));
    const QJsonArray body = paragraphs[7].toArray();
    EXPECT_EQ(body[1].toInt(), 3);  // justified
    EXPECT_EQ(body[2].toArray(), (QJsonArray{QStringLiteral("仿宋_GB2312"), 12.0, false, QStringLiteral("000000")}));
    const QJsonArray tables = read[QStringLiteral("tables")].toArray();
    ASSERT_EQ(tables.size(), 1);
    // Rows 79 and 80 are gone, so 甲 is followed directly by 丙. The empty D78 must still give a
    // cell, or the row would be one column short.
    EXPECT_EQ(tables[0].toArray(), (QJsonArray{QJsonArray{QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("备注")},
                                               QJsonArray{QStringLiteral("甲"), QStringLiteral("100"), QString()},
                                               QJsonArray{QStringLiteral("丙"), QStringLiteral("300"), QStringLiteral("注")}}));
    EXPECT_EQ(read[QStringLiteral("header")].toArray(), QJsonArray{true});

    // pdftotext puts blanks between scripts: compared without blanks.
    const QString text = QString::fromUtf8(RunOutsideTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}))
                             .remove(QLatin1Char(' '));
    for (const char* expected : {"审计鉴证报告", "本年利润1,234.50元，比上年增加", "丙", "1,234.50已有分隔"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Row 76 is dropped by its flag and row 73 by code 3, so neither text may reach the PDF.
    EXPECT_FALSE(text.contains(QStringLiteral("不应出现")));
    EXPECT_FALSE(text.contains(QStringLiteral("本段不出现")));
    RunOutsideTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                 QStringLiteral("-singlefile"), pdf, QStringLiteral("/tmp/editor-report-page")});
}

TEST_F(EditorReportTest, AFailedOrHungConverterOffersTheUnpreviewedDocument)
{
    open();
    const QString hang = dir.filePath(QStringLiteral("hang.sh"));
    {
        QFile f(hang);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec turns the shell into the sleep, so ending the started process ends the sleep too
        // and leaves no child behind. The surrounding block closes the file, which writes it out
        // before it is run.
        f.write("#!/bin/sh\nexec sleep 60\n");
    }
    QFile::setPermissions(hang, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    // The converter gets 500 milliseconds, while the script takes 60 seconds. The limit of 20
    // seconds below is generous for a slow machine, yet still proves that the export did not wait
    // for the script.
    TZarnEditForm::SetReportConverter(hang, 500);
    QElapsedTimer clock;
    clock.start();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Cancel);
    window->Action("actExptoWord")->trigger();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("启动word失败, 请检查")});
    EXPECT_FALSE(viewer());
    // The scratch cell P1 must be emptied on the failing path as well, or its content would stay
    // in the user's workbook.
    EXPECT_TRUE(frame().Book().displayText(kReport, 15, 0).isEmpty());

    // This program exits at once with an error, so failure by exit code is covered besides the
    // timeout. Ok instead of Cancel leads on to saving the document without a preview.
    TZarnEditForm::SetReportConverter(QStringLiteral("/bin/false"), 5000);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    const QString docx = dir.filePath(QStringLiteral("plain"));
    ZarnFileDialog::SetNextName(docx);
    window->Action("actExptoWord")->trigger();
    // The name was given as "plain", so the extension comes from the save. Entry 2 is the title
    // because two empty paragraphs precede it.
    const QJsonObject read = readDocx(docx + QStringLiteral(".docx"));
    EXPECT_EQ(read[QStringLiteral("paragraphs")].toArray()[2].toArray()[0].toString(), QStringLiteral("审计鉴证报告"));
}

TEST(DocxWriterTest, AFailedSaveLeavesNothing)
{
    QTemporaryDir dir;
    DocxWriter doc;
    doc.typeText(QStringLiteral("x"));
    // save() returns an error text, and an empty string means success. The same writer can be
    // saved again after a failed attempt.
    EXPECT_FALSE(doc.save(dir.filePath(QStringLiteral("missing/a.docx"))).isEmpty());
    EXPECT_EQ(doc.save(dir.filePath(QStringLiteral("a.docx"))), QString());
    // Hidden files are listed too, so a leftover temporary file would be noticed next to the
    // finished document.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.docx")});
    EXPECT_FALSE(doc.setCell(1, 1, 1, QStringLiteral("no table")));
}

} // namespace
