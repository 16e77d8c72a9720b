// Excel copies of workbook pages: read back by our own importer, by
// openpyxl and by LibreOffice's CSV conversion.

#include "OutsideTool.h"
#include "QtPrinters.h"
#include "CellAddress.h"
#include "Workbook.h"
#include "XlsxExporter.h"
#include "XlsxImporter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Sets a cell by its spreadsheet name. A failed ASSERT returns from this helper only, so a bad
// name writes nothing and marks the test as failed while its caller goes on.
void put(Workbook& book, int sheet, const char* cell, const QString& text)
{
    int col = 0, row = 0;
    ASSERT_TRUE(parseCellName(QString::fromLatin1(cell), &col, &row));
    book.setCellText(sheet, col, row, text);
}

// Three pages: "收入/成本" (a name a spreadsheet refuses), a page of
// formulas reading the first, and a page that will not be exported.
void fill(Workbook& book)
{
    // The sheets get the indexes 0, 1 and 2 in this order. The tests export pages {0, 1} and the
    // last put() below uses 2 directly, so the order must stay.
    const int a = book.addSheet(QStringLiteral("收入/成本"));
    const int b = book.addSheet(QStringLiteral("汇总"));
    book.addSheet(QStringLiteral("参数"));
    put(book, a, "A1", QStringLiteral("项目"));
    put(book, a, "B1", QStringLiteral("金额"));
    put(book, a, "A2", QStringLiteral("营业收入"));
    put(book, a, "B2", QStringLiteral("1234.5"));
    put(book, a, "A3", QStringLiteral("营业成本"));
    put(book, a, "B3", QStringLiteral("1000"));
    put(book, a, "A5", QStringLiteral("说明"));
    CellStyle money;
    money.numberFormat = 4;  // #,##0.00
    money.bold = true;
    money.background = 37;
    money.borders = BorderLeft | BorderTop | BorderRight | BorderBottom;
    book.setCellStyle(a, 1, 1, money);
    book.setCellStyle(a, 1, 2, money);
    // The rectangle is first column, first row, last column, last row, counted from zero: A5:C5.
    book.mergeCells(a, CellRect{0, 4, 2, 4});
    book.sheet(a).setColumnWidth(0, 150);
    book.sheet(a).setRowHeight(0, 30);
    // Zero-based row 3 is the fourth row of the sheet, the one openpyxl is asked about as row 4.
    book.sheet(a).setRowHidden(3, true);
    // Reads the page that is left out of the copy, so the copy can only hold the result, 21 * 2 =
    // 42.
    put(book, b, "A1", QStringLiteral("=参数!A1*2"));
    // The slash in the sheet name makes the quotes necessary. The result is 1234.5 - 1000 = 234.5.
    put(book, b, "A2", QStringLiteral("='收入/成本'!B2-'收入/成本'!B3"));
    put(book, 2, "A1", QStringLiteral("21"));
    // The first formula was entered before the cell it reads had a value; this brings all results
    // up to date before a test exports them.
    book.recalculate();
}

TEST(XlsxExporterTest, SheetNamesAreValidAndUnique)
{
    // Each forbidden character becomes one underscore, quotes at the ends are dropped, and an
    // empty caption is named after its position, here Sheet2. Repeated names get a number, and
    // since case is ignored, 40 "X" clash with 40 "x". Names hold at most 31 characters, so the
    // second is cut to 28 to leave room for "(2)".
    const struct {
        QStringList captions;
        QStringList names;
    } cases[] = {
        {{QStringLiteral("收入/成本"), QStringLiteral("a[1]:b*?\\")}, {QStringLiteral("收入_成本"), QStringLiteral("a_1__b___")}},
        {{QStringLiteral("'引号'"), QString()}, {QStringLiteral("引号"), QStringLiteral("Sheet2")}},
        {{QStringLiteral("附表"), QStringLiteral("附表"), QStringLiteral("附表")},
         {QStringLiteral("附表"), QStringLiteral("附表(2)"), QStringLiteral("附表(3)")}},
        {{QString(40, QLatin1Char('x')), QString(40, QLatin1Char('X'))},
         {QString(31, QLatin1Char('x')), QString(28, QLatin1Char('X')) + QStringLiteral("(2)")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlsxExporter::sheetNames(c.captions), c.names) << c.captions.join(QLatin1Char('|')).toStdString();
}

TEST(XlsxExporterTest, PagesComeBackAsShownWithoutFormulas)
{
    Workbook book;
    fill(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    // writeFile() returns the text of the error, and an empty string means success.
    ASSERT_EQ(XlsxExporter::writeFile(book, {0, 1}, path), QString());
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.xlsx")});

    Workbook back;
    XlsxImporter::loadFile(path, back);
    // Stops the test here if a page is absent, since the checks below index both sheets.
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(0).caption(), QStringLiteral("收入_成本"));
    EXPECT_EQ(back.sheet(1).caption(), QStringLiteral("汇总"));
    EXPECT_EQ(back.displayText(0, 1, 1), QStringLiteral("1,234.50"));
    // The value must come back as a number and not as the formatted text "1,234.50".
    EXPECT_EQ(back.value(0, 1, 1), CellValue::number(1234.5));
    EXPECT_EQ(back.displayText(0, 0, 2), QStringLiteral("营业成本"));
    EXPECT_TRUE(back.cellStyle(0, 1, 1).bold);
    EXPECT_EQ(back.cellStyle(0, 1, 1).background, 37);
    EXPECT_EQ(back.cellStyle(0, 1, 1).borders, book.cellStyle(0, 1, 1).borders);
    ASSERT_EQ(back.sheet(0).merges().size(), 1u);
    EXPECT_EQ(back.sheet(0).merges()[0], (CellRect{0, 4, 2, 4}));
    EXPECT_TRUE(back.sheet(0).isRowHidden(3));
    // The file keeps widths in characters and heights in points, so sizes in pixels return only
    // approximately.
    EXPECT_NEAR(back.sheet(0).columnWidth(0), 150, 8);
    EXPECT_NEAR(back.sheet(0).rowHeight(0), 30, 2);
    // The formulas went out as their values.
    EXPECT_FALSE(back.cell(1, 0, 0)->hasFormula());
    EXPECT_EQ(back.value(1, 0, 0), CellValue::number(42));
    EXPECT_EQ(back.value(1, 0, 1), CellValue::number(234.5));
}

TEST(XlsxExporterTest, OutsideReadersSeeTheSameValues)
{
    Workbook book;
    fill(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    ASSERT_EQ(XlsxExporter::writeFile(book, {0, 1}, path), QString());

    // The script prints one array per sheet: title, rows of values, merged ranges, whether row 4
    // is hidden, and the number format of B2. The indexes 0 to 4 used on the first sheet below
    // follow that order, so both have to change together.
    const QByteArray out = RunOutsideTool(SystemPython(),
                    {QStringLiteral("-c"),
                     QStringLiteral("import json,sys,openpyxl\n"
                                    "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                    "print(json.dumps([[ws.title,[[c.value for c in r] for r in ws.iter_rows()],"
                                    "[str(m) for m in ws.merged_cells.ranges],ws.row_dimensions[4].hidden,"
                                    "ws['B2'].number_format] for ws in wb]))"),
                     path},
                    {}, 60000);
    // Output that is not JSON parses to an empty array, which the size check then reports.
    const QJsonArray sheets = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonArray first = sheets[0].toArray();
    EXPECT_EQ(first[0].toString(), QStringLiteral("收入_成本"));
    const QJsonArray rows = first[1].toArray();
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("营业收入"));
    EXPECT_EQ(rows[1].toArray()[1].toDouble(), 1234.5);
    EXPECT_EQ(first[2].toArray(), QJsonArray{QStringLiteral("A5:C5")});
    EXPECT_TRUE(first[3].toBool());
    EXPECT_EQ(first[4].toString(), QStringLiteral("#,##0.00"));
    // No formula text in the copy: openpyxl without data_only sees numbers.
    EXPECT_EQ(sheets[1].toArray()[1].toArray()[0].toArray()[0].toDouble(), 42);

    // LibreOffice's CSV of the first sheet shows the formatted values.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // In the filter options 44 and 34 are the character codes of the comma and the double quote,
    // and 76 selects UTF-8, which the reading below relies on.
    RunOutsideTool(QStringLiteral("soffice"),
                    {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                     QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                     QStringLiteral("--outdir"), dir.filePath(QStringLiteral("csv")), path},
                    {}, 120000);
    // LibreOffice names its output after the input file, so copy.xlsx becomes copy.csv in the
    // output folder.
    QFile csv(dir.filePath(QStringLiteral("csv/copy.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // The formatted number contains the separator itself, which is why it stands in quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("营业收入,\"1,234.50\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("营业成本,\"1,000.00\""))) << text.toStdString();
}

TEST(XlsxExporterTest, AFailedWriteLeavesTheFormerFile)
{
    Workbook book;
    fill(book);
    QTemporaryDir dir;
    // The two cases about pages aim at the very file that must survive. fill() makes three pages,
    // so index 7 does not exist.
    const struct {
        const char* what;
        QString path;
        std::vector<int> pages;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("nowhere/copy.xlsx")), {0}},
        {"no page", dir.filePath(QStringLiteral("copy.xlsx")), {}},
        {"page out of range", dir.filePath(QStringLiteral("copy.xlsx")), {7}},
        {"a folder in the way", dir.path(), {0}},
    };
    QFile former(dir.filePath(QStringLiteral("copy.xlsx")));
    ASSERT_TRUE(former.open(QIODevice::WriteOnly));
    // These bytes are no workbook, so a replaced, emptied or partly written file shows at once.
    former.write("former");
    former.close();
    for (const auto& c : cases) {
        // Any text counts as a refusal; the wording of the error is not checked.
        EXPECT_NE(XlsxExporter::writeFile(book, c.pages, c.path), QString()) << c.what;
        ASSERT_TRUE(former.open(QIODevice::ReadOnly));
        EXPECT_EQ(former.readAll(), QByteArray("former")) << c.what;
        // A QFile that is still open refuses to open again, so it has to be closed before the next
        // case.
        former.close();
    }
}

} // namespace
