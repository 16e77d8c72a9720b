#include "CellAddress.h"
#include "QtPrinters.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImporter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// resources/templates/workbook-import.json, written by scripts/make-templates.
struct XlsxImportFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        book = new Workbook;
        dropped = new QStringList(XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/workbook-import.xlsx"), *book));
    }
    static void TearDownTestSuite()
    {
        delete book;
        delete dropped;
    }
    static Workbook* book;
    static QStringList* dropped;
};
Workbook* XlsxImportFixture::book = nullptr;
QStringList* XlsxImportFixture::dropped = nullptr;

TEST_F(XlsxImportFixture, ReadsSheetsInOrderWithTheirState)
{
    ASSERT_EQ(book->sheetCount(), 3);
    EXPECT_EQ(book->sheet(0).caption(), QStringLiteral("Form"));
    EXPECT_EQ(book->sheet(1).caption(), QStringLiteral("数据"));
    EXPECT_EQ(book->sheet(2).caption(), QStringLiteral("Controls"));
    EXPECT_TRUE(book->sheet(0).isVisible());
    EXPECT_FALSE(book->sheet(1).isVisible());
    EXPECT_TRUE(book->sheet(2).isVisible());
    EXPECT_EQ(book->activeSheet(), 0);
    EXPECT_TRUE(book->isProtected());  // the Controls sheet is protected
}

struct TextCase {
    int sheet;
    const char* cell;
    const char* display;
    const char* stored;
};

TEST_F(XlsxImportFixture, ReadsValuesAndRecalculatesFormulas)
{
    const TextCase cases[] = {
        {0, "A1", "增值税申报表", "增值税申报表"},
        {0, "B3", "1,234.50", "1234.5"},
        {0, "C3", "13.00%", "13%"},
        {0, "D3", "007", "007"},
        {0, "D4", "TRUE", "TRUE"},
        {0, "B6", "1434.695", "=SUM(DR_A)"},
        {0, "C6", "173.485", "=B3*C3+B4*C4"},
        {0, "D6", "42", "='数据'!A1*2"},
        {0, "A7", "2024-01-15", "2024-01-15"},
        {0, "B7", "12.500元", "12.5"},
        {0, "A8", "large", "=IF(B6>1000,\"large\",\"small\")"},
        {0, "B8", "#NAME?", "=1+"},     // does not parse: kept as text
        {0, "C8", "#NAME?", "=RATE*2"},  // a name that is no rectangle is dropped
        {1, "A2", "221", "=A1+Form!B4"},
        {2, "A3", "数据", "数据"},
        {2, "C3", "0", "0"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.cell);
        int col = 0, row = 0;
        ASSERT_TRUE(parseCellName(QString::fromLatin1(c.cell), &col, &row));
        EXPECT_EQ(book->displayText(c.sheet, col, row), QString::fromUtf8(c.display));
        EXPECT_EQ(book->storedText(c.sheet, col, row), QString::fromUtf8(c.stored));
    }
    EXPECT_TRUE(book->value(2, 2, 2).isText());  // "0" written as text stays text
    EXPECT_TRUE(book->circularCells().empty());
}

TEST_F(XlsxImportFixture, ReadsTheStylesTheGridShows)
{
    struct StyleCase {
        const char* cell;
        CellStyle style;
    };
    auto make = [](auto set) {
        CellStyle s;
        set(s);
        return s;
    };
    const StyleCase cases[] = {
        {"A1", make([](CellStyle& s) { s.bold = true; s.fontColour = 2; s.background = 33; s.alignment = HorizontalAlignment::Center; })},
        {"B3", make([](CellStyle& s) { s.locked = false; s.background = 39; s.numberFormat = 4; s.borders = 15; })},
        {"C3", make([](CellStyle& s) { s.numberFormat = 10; s.alignment = HorizontalAlignment::Right; })},
        {"B6", make([](CellStyle& s) { s.hidden = true; s.fontColour = 4; })},
        {"A7", make([](CellStyle& s) { s.numberFormat = 14; s.alignment = HorizontalAlignment::Left; })},
        {"D3", CellStyle()},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.cell);
        int col = 0, row = 0;
        ASSERT_TRUE(parseCellName(QString::fromLatin1(c.cell), &col, &row));
        EXPECT_EQ(book->cellStyle(0, col, row), c.style);
    }
    const CellStyle yuan = book->cellStyle(0, 1, 6);
    EXPECT_GE(yuan.numberFormat, 164);
    EXPECT_EQ(book->numberFormatCode(yuan.numberFormat), QStringLiteral("0.000\"元\""));
    EXPECT_EQ(yuan.background, 37);
}

TEST_F(XlsxImportFixture, ReadsMergesHeadersAndNames)
{
    const Sheet& form = book->sheet(0);
    EXPECT_EQ(form.merges(), std::vector<CellRect>({{0, 0, 3, 0}}));
    EXPECT_EQ(form.rowHeight(2), 40);  // 30 points
    EXPECT_FALSE(form.isRowVisible(4));
    EXPECT_TRUE(form.isRowVisible(3));
    EXPECT_EQ(form.columnWidth(0), 145);  // 20 characters and padding
    EXPECT_EQ(form.columnWidth(2), 89);
    EXPECT_EQ(form.columnWidth(5), 0);  // hidden column
    const std::vector<DefinedName> names = {
        {QStringLiteral("CR_SHEET_CONTROL"), 2, {0, 1, 14, 2}},
        {QStringLiteral("DR_A"), 0, {1, 2, 2, 3}},
    };
    EXPECT_EQ(book->names(), names);
}

TEST_F(XlsxImportFixture, ListsWhatItLeftOut)
{
    for (const char* line : {"defined name 'RATE' (0.25 is no cell rectangle)",
                             "italic, underlined and struck-out text (shown plain)",
                             "conditional formatting on sheet 'Form'", "comments on sheet 'Form'"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(dropped->contains(QString::fromUtf8(line))) << dropped->join(u'\n').toStdString();
    }
}

TEST(XlsxImportTest, RefusesDataThatIsNoWorkbook)
{
    const QByteArray cases[] = {QByteArray(), QByteArray("not a zip"), QByteArray("PK\x03\x04 damaged", 12)};
    for (const QByteArray& bytes : cases) {
        Workbook book;
        book.addSheet(QStringLiteral("old"));
        EXPECT_THROW(XlsxImporter::load(bytes, book), WorkbookError);
        EXPECT_EQ(book.sheetCount(), 0);
    }
    Workbook book;
    EXPECT_THROW(XlsxImporter::loadFile(QStringLiteral("/nonexistent.xlsx"), book), WorkbookError);
}

} // namespace

namespace {

// A workbook written by scripts/make-templates from a JSON description.
QString writeWorkbook(const QTemporaryDir& dir, const QByteArray& description)
{
    const QString json = dir.filePath(QStringLiteral("made.json"));
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(description);
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_TEMPLATES), QStringLiteral("--out"), dir.path(), json});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return dir.filePath(QStringLiteral("made.xlsx"));
}

TEST(XlsxImportTest, ListsUnknownFunctionsAndFormulasItCannotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeWorkbook(dir, R"json({"sheets": [{"name": "S", "cells": {
        "A1": "=NOSUCHTHING(1)+1", "A2": "=nosuchthing(2)", "A3": "=SUM(1,WEBSERVICE(\"x\"))",
        "A4": "=_xlfn.IFNA(NA(),2)", "A5": "=sum(1,2", "A6": "=Vlookup(1,{1,\"one\"},2,FALSE)"}}]})json");
    ASSERT_FALSE(path.isEmpty());
    Workbook book;
    const QStringList dropped = XlsxImporter::loadFile(path, book);
    EXPECT_TRUE(dropped.contains(QStringLiteral("function NOSUCHTHING (unknown; its cells show #NAME?)")))
        << dropped.join(u'\n').toStdString();
    EXPECT_TRUE(dropped.contains(QStringLiteral("function WEBSERVICE (unknown; its cells show #NAME?)")));
    EXPECT_EQ(dropped.filter(QStringLiteral("NOSUCHTHING")).size(), 1);
    EXPECT_EQ(dropped.filter(QStringLiteral("IFNA")).size(), 0);
    EXPECT_TRUE(dropped.contains(QStringLiteral("1 formula(s) that could not be read (they show #NAME?), the first 'S'!A5 =sum(1,2")));
    EXPECT_EQ(book.displayText(0, 0, 0), QStringLiteral("#NAME?"));
    EXPECT_EQ(book.displayText(0, 0, 2), QStringLiteral("#NAME?"));
    EXPECT_EQ(book.displayText(0, 0, 3), QStringLiteral("2"));
    EXPECT_EQ(book.displayText(0, 0, 5), QStringLiteral("one"));
}

} // namespace
