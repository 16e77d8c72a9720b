/*
 * Loads .xlsx packages into a Workbook and checks what arrives, what is listed as left out and
 * what is refused. The fixture tests share one template that is loaded once and only read
 * afterwards. The other tests load into workbooks of their own: damaged or oversized packages,
 * some made by patching the template's bytes, must end in a WorkbookError. The last test has a
 * Python script build a small package from JSON and checks the notes on functions and formulas the
 * importer could not use. The paths come from macros that the build must define.
 */
#include "CellAddress.h"
#include "QtPrinters.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImporter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// resources/templates/workbook-import.json, written by scripts/make-templates.
struct XlsxImportFixture : ::testing::Test {
    // GoogleTest calls this once before the first test of the fixture. The tests all see the same
    // book, so none of them may change it.
    static void SetUpTestSuite()
    {
        book = new Workbook;
        // loadFile() fills the book it is given and returns the lines about what it left out,
        // which a later test reads.
        dropped = new QStringList(XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/workbook-import.xlsx"), *book));
    }
    static void TearDownTestSuite()
    {
        delete book;
        delete dropped;
    }
    // Static because the suite is set up before any fixture object exists.
    static Workbook* book;
    static QStringList* dropped;
};
// Both pointers start as null, so the deletes at the end of the suite do nothing for one that was
// not set.
Workbook* XlsxImportFixture::book = nullptr;
QStringList* XlsxImportFixture::dropped = nullptr;

TEST_F(XlsxImportFixture, ReadsSheetsInOrderWithTheirState)
{
    // The following lines index three sheets, so another count has to end the test here.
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

// What one cell should show and what it should store: display follows the number format, while
// stored is the formula or the unrounded value.
struct TextCase {
    int sheet;
    const char* cell;
    const char* display;
    const char* stored;
};

TEST_F(XlsxImportFixture, ReadsValuesAndRecalculatesFormulas)
{
    // The results hang together. DR_A covers B3:C4, that is 1234.5, 0.13, 200 and 0.065, so B6 is
    // 1434.695 and C6 is 160.485 + 13 = 173.485. TWICE doubles B4 to 400. LOCAL_RATE is 0.5 on the
    // first sheet and 0.1 elsewhere, giving 5 and 1. The second sheet's column A holds 21, 21 +
    // 200 = 221 and 1, and their sum is the 243 in D9.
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
        {0, "C8", "0.5", "=RATE*2"},  // a name for a constant
        {0, "A9", "5", "=LOCAL_RATE*10"},  // the sheet's own name before the workbook's
        {0, "B9", "400", "=TWICE"},        // a name for a formula
        {0, "C9", "2", "=COUNT(3:3)"},
        {0, "D9", "243", "=SUM(数据!A:A)"},
        {0, "A10", "#NAME?", "=notafunction(1)+TRUE()"},
        {1, "A2", "221", "=A1+Form!B4"},
        {1, "A3", "1", "=LOCAL_RATE*10"},  // the workbook's name
        {2, "A3", "数据", "数据"},
        {2, "C3", "0", "0"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.cell);
        int col = 0, row = 0;
        ASSERT_TRUE(parseCellName(QString::fromLatin1(c.cell), &col, &row));
        // The expected texts contain Chinese characters, so they are decoded as UTF-8; the cell
        // names above are plain ASCII.
        EXPECT_EQ(book->displayText(c.sheet, col, row), QString::fromUtf8(c.display));
        EXPECT_EQ(book->storedText(c.sheet, col, row), QString::fromUtf8(c.stored));
    }
    // A number 0 would show and store the same "0", so only the type tells the two apart.
    EXPECT_TRUE(book->value(2, 2, 2).isText());  // "0" written as text stays text
    EXPECT_TRUE(book->circularCells().empty());
}

TEST_F(XlsxImportFixture, ReadsTheStylesTheGridShows)
{
    struct StyleCase {
        const char* cell;
        CellStyle style;
    };
    // Starts from a default style and lets the case set what differs. The whole style is compared
    // below, so an attribute the case does not name must have come in with its default.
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
        {"C7", make([](CellStyle& s) { s.italic = true; })},
        {"D7", make([](CellStyle& s) { s.wrap = true; })},
        // The file's default font (Calibri 11) is the grid's; another is kept.
        {"D8", make([](CellStyle& s) { s.bold = true; s.fontName = QStringLiteral("SimSun"); s.fontSize = 140; })},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.cell);
        int col = 0, row = 0;
        ASSERT_TRUE(parseCellName(QString::fromLatin1(c.cell), &col, &row));
        EXPECT_EQ(book->cellStyle(0, col, row), c.style);
    }
    // B7 uses a format the file defines itself. Such formats are numbered from 164 on, so the test
    // checks the lower bound and the format's code, not an exact number.
    const CellStyle yuan = book->cellStyle(0, 1, 6);
    EXPECT_GE(yuan.numberFormat, 164);
    EXPECT_EQ(book->numberFormatCode(yuan.numberFormat), QStringLiteral("0.000\"元\""));
    EXPECT_EQ(yuan.background, 37);
}

TEST_F(XlsxImportFixture, ReadsMergesHeadersAndNames)
{
    const Sheet& form = book->sheet(0);
    EXPECT_EQ(form.merges(), std::vector<CellRect>({{0, 0, 3, 0}}));
    // At 96 pixels to the inch, 30 points are 30 * 96 / 72 = 40 pixels.
    EXPECT_EQ(form.rowHeight(2), 40);  // 30 points
    EXPECT_FALSE(form.isRowVisible(4));
    EXPECT_TRUE(form.isRowVisible(3));
    // With 7 pixels to a character and 5 of padding, 20 characters take 20 * 7 + 5 = 145 pixels;
    // the 89 below is 12 characters.
    EXPECT_EQ(form.columnWidth(0), 145);  // 20 characters and padding
    EXPECT_EQ(form.columnWidth(2), 89);
    EXPECT_EQ(form.columnWidth(5), 0);  // hidden column
    // The order is part of the comparison: by name, and for LOCAL_RATE the workbook's entry before
    // the sheet's. The fourth field is the sheet a name belongs to, with -1 for the whole
    // workbook. A name for a constant or formula has an empty rectangle and carries its text in
    // the last field.
    const std::vector<DefinedName> names = {
        {QStringLiteral("CR_SHEET_CONTROL"), 2, {0, 1, 14, 2}},
        {QStringLiteral("DR_A"), 0, {1, 2, 2, 3}},
        {QStringLiteral("LOCAL_RATE"), 0, {}, -1, QStringLiteral("0.1")},
        {QStringLiteral("LOCAL_RATE"), 0, {}, 0, QStringLiteral("0.5")},
        {QStringLiteral("RATE"), 0, {}, -1, QStringLiteral("0.25")},
        {QStringLiteral("TWICE"), 0, {}, -1, QStringLiteral("Form!$B$4*2")},
    };
    EXPECT_EQ(book->names(), names);
}

TEST_F(XlsxImportFixture, ListsWhatItLeftOut)
{
    // Only these two lines are required; the list may hold others.
    for (const char* line : {"conditional formatting on sheet 'Form'", "comments on sheet 'Form'"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(dropped->contains(QString::fromUtf8(line))) << dropped->join(u'\n').toStdString();
    }
}

// A file that cannot be opened gives an empty array, just as an empty file does. This is why the
// refusal test first checks that the template has content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray templateBytes()
{
    return readAll(QStringLiteral(TEMPLATE_DIR "/workbook-import.xlsx"));
}

QByteArray fixture(const char* name)
{
    return readAll(QStringLiteral(FIXTURE_DIR "/xlsx/") + QString::fromLatin1(name));
}

// The template with a size its zip directory declares for its first part
// replaced: the packed size (field 20) or the unpacked one (field 24).
constexpr int kPacked = 20, kUnpacked = 24;
// Takes the bytes by value, so the patch goes into a copy and the caller's package stays intact
// for the next case. Without an end record it returns an empty array.
QByteArray withDeclaredSize(QByteArray bytes, int field, quint32 size)
{
    // The search runs from the back because the end record closes a zip file, behind the parts and
    // the directory.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    quint32 directory = 0;
    // The end record holds the start of the directory at offset 16. The first entry lies right
    // there, so the field's offset can be added to it directly. memcpy is used because neither
    // position need be aligned.
    std::memcpy(&directory, bytes.constData() + end + 16, 4);  // little-endian, as the machine
    std::memcpy(bytes.data() + directory + field, &size, 4);
    return bytes;
}

struct RefusalCase {
    const char* what;
    QByteArray bytes;
    const char* message;  // the start of the error
};

TEST(XlsxImportTest, RefusesDamagedAndOversizedPackagesLeavingNothing)
{
    const QByteArray good = templateBytes();
    ASSERT_FALSE(good.isEmpty());
    // An end record without a comment is 22 bytes long: cutting 10 leaves it incomplete, and
    // appending the last 22 again gives two. The shift 65 << 20 is exactly 65 MB, hence the 65.0
    // in the message. The declared sizes are shifted as unsigned values, since 3 << 30 does not
    // fit a signed 32-bit int.
    const RefusalCase cases[] = {
        {"empty", QByteArray(), "The .xlsx workbook is damaged"},
        {"no zip", QByteArray("not a zip"), "The .xlsx workbook is damaged"},
        {"zip header only", QByteArray("PK\x03\x04 damaged", 12), "The .xlsx workbook is damaged"},
        {"cut in the middle", good.left(good.size() / 2), "The .xlsx workbook is damaged"},
        {"cut before the end record", good.left(good.size() - 10), "The .xlsx workbook is damaged"},
        {"a part unpacking to 200 MB", withDeclaredSize(good, kUnpacked, 200u << 20), "The .xlsx workbook is too large: its part"},
        {"a part of 64-bit size", withDeclaredSize(good, kUnpacked, 0xFFFFFFFFu), "The .xlsx workbook is too large"},
        // The reader would allocate 100 MB and pad what the packed bytes give with zeros.
        {"a part declared larger than its packed bytes unpack to", withDeclaredSize(good, kUnpacked, 100u << 20),
         "The .xlsx workbook is damaged"},
        {"a part packed larger than the file", withDeclaredSize(good, kPacked, 3u << 30), "The .xlsx workbook is damaged"},
        {"a file of 65 MB", QByteArray(65 << 20, 'P'), "The .xlsx workbook is too large (65.0 MB"},
        {"two end records", good + good.right(22), "The .xlsx workbook is damaged"},
        // A package whose workbook lists sheets the reader cannot find.
        {"no readable sheet", fixture("no-readable-sheet.xlsx"), "The .xlsx workbook is damaged"},
        // Refused before the reader's XML parser, which stops the program on some such parts.
        {"parts that are no XML", fixture("malformed-styles.xlsx"), "The .xlsx workbook is damaged: its part xl/"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook book;
        // The book starts with a sheet, so the checks after the failed load show that the former
        // content goes as well as whatever had been read.
        book.addSheet(QStringLiteral("old"));
        try {
            XlsxImporter::load(c.bytes, book);
            // Reached only when load() returns normally. An exception of another type passes the
            // handler below and fails the test too.
            ADD_FAILURE() << "loaded";
        } catch (const WorkbookError& e) {
            // Only the start is compared, as a message may go on with details such as the part's
            // name or size.
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(book.sheetCount(), 0);
        EXPECT_TRUE(book.names().empty());
    }
}

// A part whose directory entry is smaller than what it unpacks to is read
// up to the declared size only, which cuts its XML short.
TEST(XlsxImportTest, RefusesAPartCutShortByItsDeclaredSize)
{
    Workbook book;
    // 100 bytes are too few for the first part's XML to be complete. Here the type of the error
    // counts and not its text.
    EXPECT_THROW(XlsxImporter::load(withDeclaredSize(templateBytes(), kUnpacked, 100), book), WorkbookError);
    EXPECT_EQ(book.sheetCount(), 0);
}

TEST(XlsxImportTest, RefusesAFileThatCannotBeOpened)
{
    Workbook book;
    // The importer reports a failure by throwing, unlike the exporter, which returns the error as
    // text.
    EXPECT_THROW(XlsxImporter::loadFile(QStringLiteral("/nonexistent.xlsx"), book), WorkbookError);
}

} // namespace

namespace {

// A workbook written by scripts/make-templates from a JSON description.
QString writeWorkbook(const QTemporaryDir& dir, const QByteArray& description)
{
    // The script names its output after the description, so made.json becomes made.xlsx in the
    // same folder. Every failure on the way returns an empty path, which the caller has to check.
    const QString json = dir.filePath(QStringLiteral("made.json"));
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(description);
    // Closing flushes the buffered text, which the script would otherwise not find in the file.
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_TEMPLATES), QStringLiteral("--out"), dir.path(), json});
    // waitForFinished() is false when the script did not start or ran longer than 60000 ms; a
    // script that ended with an error is caught by its exit code.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return dir.filePath(QStringLiteral("made.xlsx"));
}

TEST(XlsxImportTest, ListsUnknownFunctionsAndFormulasItCannotRead)
{
    // The folder and the files in it are removed with this object, so it has to outlive the load.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The raw string needs its own delimiter, because the text contains a closing parenthesis
    // followed by a quote, which would end a plain one early.
    const QString path = writeWorkbook(dir, R"json({"sheets": [{"name": "S", "cells": {
        "A1": "=NOSUCHTHING(1)+1", "A2": "=nosuchthing(2)", "A3": "=SUM(1,WEBSERVICE(\"x\"))",
        "A4": "=_xlfn.IFNA(NA(),2)", "A5": "=sum(1,2", "A6": "=Vlookup(1,{1,\"one\"},2,FALSE)",
        "A7": "=Later"}}], "names": {"Later": "NOSUCHTHING(3)+ALSONOTHING(4)"}})json");
    ASSERT_FALSE(path.isEmpty());
    Workbook book;
    const QStringList dropped = XlsxImporter::loadFile(path, book);
    EXPECT_TRUE(dropped.contains(QStringLiteral("function NOSUCHTHING (unknown; its cells show #NAME?)")))
        << dropped.join(u'\n').toStdString();
    EXPECT_TRUE(dropped.contains(QStringLiteral("function WEBSERVICE (unknown; its cells show #NAME?)")));
    // A name's formula is looked into as well, and a function is listed once.
    EXPECT_TRUE(dropped.contains(QStringLiteral("function ALSONOTHING (unknown; its cells show #NAME?)")));
    // The function occurs in A1, in lower case in A2 and in the name Later, but takes a single
    // line.
    EXPECT_EQ(dropped.filter(QStringLiteral("NOSUCHTHING")).size(), 1);
    // The prefix _xlfn. in A4 is no obstacle: IFNA is known, and it turns the error of NA() into
    // the 2 checked below.
    EXPECT_EQ(dropped.filter(QStringLiteral("IFNA")).size(), 0);
    // A5 lacks its closing parenthesis. It is the one formula that does not parse, as an unknown
    // function is still readable and is listed separately.
    EXPECT_TRUE(dropped.contains(QStringLiteral("1 formula(s) that could not be read (they show #NAME?), the first 'S'!A5 =sum(1,2")));
    EXPECT_EQ(book.displayText(0, 0, 0), QStringLiteral("#NAME?"));
    // The unknown function is only an argument here, but SUM passes its error on.
    EXPECT_EQ(book.displayText(0, 0, 2), QStringLiteral("#NAME?"));
    EXPECT_EQ(book.displayText(0, 0, 3), QStringLiteral("2"));
    // The lookup finds 1 in the first column of the array and returns the second, and the mixed
    // case of "Vlookup" does not matter.
    EXPECT_EQ(book.displayText(0, 0, 5), QStringLiteral("one"));
    // A7 contains nothing but the name, so the error comes from the formula behind it.
    EXPECT_EQ(book.displayText(0, 0, 6), QStringLiteral("#NAME?"));
}

} // namespace
