// Sheets printed into PDF files, read back with pdfinfo and pdftotext and
// turned into page images with pdftoppm.

#include "OutsideTool.h"
#include "QtPrinters.h"
#include "SheetPrinter.h"
#include "Workbook.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// The tools' output is decoded as UTF-8, so the Chinese texts of the sheet can be searched for in
// it.
QString run(const QString& program, const QStringList& args)
{
    return QString::fromUtf8(RunOutsideTool(program, args, {}, 60000));
}

// Takes the number after the "Pages:" label, whose six characters mid(6) skips. Without such a
// line it returns -1, which no printed page count equals.
int pageCount(const QString& pdf)
{
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The last argument, "-", makes pdftotext write to standard output, which run() returns, and not
// to a file.
QString text(const QString& pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Prints sheet 0 and returns the number of pages the printer class reports, which tests compare
// with pageCount(). The same settings go to both calls, and the printer is set up first because
// page size and orientation must be fixed before painting starts.
int print(Workbook& book, const SheetPrintSettings& settings, const QString& pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    SheetPrinter::setUpPrinter(printer, settings);
    return SheetPrinter::print(book, 0, settings, printer);
}

// Each test gets a new book and a temporary directory that is removed with the fixture, so its PDF
// files do not outlive it.
struct PrintFixture : ::testing::Test {
    Workbook book;
    QTemporaryDir dir;
    void SetUp() override
    {
        const int s = book.addSheet(QStringLiteral("表"));
        book.setCellRawText(s, 0, 0, QStringLiteral("项目名称"));
        book.setCellRawText(s, 1, 0, QStringLiteral("金额"));
        book.setCellRawText(s, 0, 1, QStringLiteral("营业收入"));
        // setCellText() reads this as a number, so format 4 can show it as 1,234.50;
        // setCellRawText() in the lines around it stores plain text.
        book.setCellText(s, 1, 1, QStringLiteral("1234.5"));
        CellStyle money;
        money.numberFormat = 4;
        money.background = 37;
        money.borders = BorderLeft | BorderTop | BorderRight | BorderBottom;
        book.setCellStyle(s, 1, 1, money);
        book.setCellRawText(s, 0, 2, QStringLiteral("隐藏行"));
        book.sheet(s).setRowHidden(2, true);
        book.setCellRawText(s, 0, 3, QStringLiteral("小型微利"));
        book.setCellRawText(s, 1, 3, QStringLiteral("是"));
        book.setCellRawText(s, 0, 4, QStringLiteral("高新技术"));
        book.setCellRawText(s, 1, 4, QStringLiteral("否"));
        // The two widths add up to the 280 that RangesPaintAtAPlace expects.
        book.sheet(s).setColumnWidth(0, 160);
        book.sheet(s).setColumnWidth(1, 120);
    }
};

TEST_F(PrintFixture, OnePageShowsTheTextsAsDisplayed)
{
    SheetPrintSettings settings;
    settings.landscape = false;
    settings.title = QStringLiteral("申报表标题");
    const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
    EXPECT_EQ(print(book, settings, pdf), 1);
    EXPECT_EQ(pageCount(pdf), 1);
    const QString t = text(pdf);
    for (const char* expected : {"申报表标题", "项目名称", "营业收入", "1,234.50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
    // The hidden row has text of its own, so finding that text would show that the row was
    // printed.
    EXPECT_FALSE(t.contains(QStringLiteral("隐藏行")));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();  // A4 portrait
}

TEST_F(PrintFixture, LandscapeAndTallSheetsTakeMorePages)
{
    // Fills the sheet down to index 199, whose label is 行200, since labels count from one.
    for (int row = 5; row < 200; ++row)
        book.setCellRawText(0, 0, row, QStringLiteral("行%1").arg(row + 1));
    SheetPrintSettings settings;  // landscape by default
    const QString pdf = dir.filePath(QStringLiteral("tall.pdf"));
    const int pages = print(book, settings, pdf);
    EXPECT_GT(pages, 4);
    EXPECT_EQ(pageCount(pdf), pages);
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("842 x 595 pts (A4)")));
    // At half the size fewer pages are needed.
    settings.scale = 50;
    // Goes to a second file, so the check below still reads the full-size print.
    EXPECT_LT(print(book, settings, dir.filePath(QStringLiteral("half.pdf"))), pages);
    // The last row's label proves that the pages reach the end of the sheet.
    EXPECT_TRUE(text(pdf).contains(QStringLiteral("行200")));
}

TEST_F(PrintFixture, CheckboxCellsPrintBoxesInsteadOfTexts)
{
    SheetPrintSettings settings;
    settings.landscape = false;
    settings.ignoreBackgrounds = false;
    // Asked by column and row: 0 and 1 make the cell a box, here B4 and B5, which hold 是 and 否.
    // With 2 the cell prints its text as usual, so the labels in column A must still be found.
    settings.checkboxState = [](int col, int row) {
        if (col == 1 && row == 3)
            return 0;
        if (col == 1 && row == 4)
            return 1;
        return 2;
    };
    const QString pdf = dir.filePath(QStringLiteral("boxes.pdf"));
    EXPECT_EQ(print(book, settings, pdf), 1);
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("小型微利")));
    EXPECT_FALSE(t.contains(QStringLiteral("是")));
    EXPECT_FALSE(t.contains(QStringLiteral("否")));
    // The page image: kept for a look, and the rose background is there.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                      QStringLiteral("-singlefile"), pdf, QStringLiteral("/tmp/sheet-printer-boxes")});
    QImage page(QStringLiteral("/tmp/sheet-printer-boxes.png"));
    ASSERT_FALSE(page.isNull());
    bool rose = false;
    // Looking at every second pixel is enough to hit a filled cell, and both loops stop at the
    // first match. PNG is lossless, so the colour can be compared exactly.
    for (int y = 0; y < page.height() && !rose; y += 2)
        for (int x = 0; x < page.width() && !rose; x += 2)
            rose = page.pixelColor(x, y) == QColor(0xFF, 0x99, 0xCC);
    EXPECT_TRUE(rose);
}

TEST_F(PrintFixture, RangesPaintAtAPlace)
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    SheetPrintSettings settings;
    settings.ignoreBackgrounds = false;
    // The point is where the range's top left corner goes, and the returned size is that of the
    // painted range: 160 + 120 wide and two rows of 18 high.
    const QSizeF size = SheetPrinter::paintRange(book, 0, CellRect{0, 0, 1, 1}, settings, painter, QPointF(100, 50));
    painter.end();
    EXPECT_EQ(size, QSizeF(280, 36));
    // Rows 0 to 4 are five rows, but only four of them count: 4 * 18 = 72.
    EXPECT_EQ(SheetPrinter::rangeSize(book, 0, CellRect{0, 0, 1, 4}), QSize(280, 72));  // the hidden row is 0 high
    // The middle of B2: 60 into its width of 120 and 9 into its height of 18, measured from the
    // origin at 100, 50.
    EXPECT_EQ(image.pixelColor(100 + 160 + 60, 50 + 18 + 9), QColor(0xFF, 0x99, 0xCC));
    // Left of the origin, so it must keep the white the image was filled with.
    EXPECT_EQ(image.pixelColor(50, 60), QColor(Qt::white));
}

} // namespace
