// Functions and coercion as the workbook computes them: what the LibreOffice
// comparison cannot show (recalculation of volatile functions, circles
// through them, formula text, GBK byte counts, text read as numbers).
#include "CellAddress.h"
#include "FunctionTable.h"
#include "GbkBytes.h"
#include "ValueConversion.h"
#include "Workbook.h"
#include "WorkbookStream.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

struct FunctionsTest : ::testing::Test {
    Workbook book;
    int s = book.addSheet(QStringLiteral("S"));

    // Column and row of a cell name such as "B3" on sheet S.
    static std::pair<int, int> at(const char* cell)
    {
        int col = -1, row = -1;
        parseCellName(QString::fromLatin1(cell), &col, &row);
        return {col, row};
    }
    void set(const char* cell, const QString& text)
    {
        const auto [col, row] = at(cell);
        book.setCellText(s, col, row, text);
    }
    QString shown(const char* cell) const
    {
        const auto [col, row] = at(cell);
        return book.displayText(s, col, row);
    }
    // Puts formula into A1 of a second sheet T, outside the ranges of S it reads.
    int other = -1;
    void setOnOtherSheet(const char* formula)
    {
        if (other < 0)
            other = book.addSheet(QStringLiteral("T"));
        book.setCellText(other, 0, 0, QString::fromUtf8(formula));
    }
    bool circular(const char* cell) const
    {
        const auto [col, row] = at(cell);
        const auto& c = book.circularCells();
        return std::find(c.begin(), c.end(), makeCellKey(s, col, row)) != c.end();
    }
};

TEST_F(FunctionsTest, OffsetAndIndirectFollowEveryChange)
{
    set("A1", QStringLiteral("1"));
    set("A2", QStringLiteral("5"));
    set("C1", QStringLiteral("0"));
    set("B1", QStringLiteral("=OFFSET(A1,C1,0)"));
    set("B2", QStringLiteral("=INDIRECT(\"A\"&(C1+1))*10"));
    set("B3", QStringLiteral("=B1+B2"));
    EXPECT_EQ(shown("B1"), QStringLiteral("1"));
    EXPECT_EQ(shown("B2"), QStringLiteral("10"));
    set("C1", QStringLiteral("1"));
    EXPECT_EQ(shown("B1"), QStringLiteral("5"));
    EXPECT_EQ(shown("B2"), QStringLiteral("50"));
    // A2 is no reference of either formula, yet they follow it.
    set("A2", QStringLiteral("7"));
    EXPECT_EQ(shown("B1"), QStringLiteral("7"));
    EXPECT_EQ(shown("B2"), QStringLiteral("70"));
    EXPECT_EQ(shown("B3"), QStringLiteral("77"));
}

TEST_F(FunctionsTest, VolatileFormulasComeAfterTheFormulasTheyRead)
{
    // Every formula is computed at the end of the update, in one order: the
    // INDIRECT learns that it reads D1 and D2 and is computed again after them.
    {
        WorkbookUpdate update(book);
        set("A1", QStringLiteral("2"));
        set("B1", QStringLiteral("=SUM(INDIRECT(\"D1:D2\"))"));
        set("D1", QStringLiteral("=A1*3"));
        set("D2", QStringLiteral("=D1+1"));
    }
    EXPECT_EQ(shown("B1"), QStringLiteral("13"));
    set("A1", QStringLiteral("10"));
    EXPECT_EQ(shown("B1"), QStringLiteral("61"));
    book.recalculate();
    EXPECT_EQ(shown("B1"), QStringLiteral("61"));
}

// Among many changed formulas, many of them volatile, the volatile ones come
// after those their ranges hold, however narrow, tall or beside other changed
// columns the ranges are, edit after edit.
TEST_F(FunctionsTest, VolatileRangesAmongManyChangedFormulasComeAfterThem)
{
    {
        WorkbookUpdate update(book);
        set("A1", QStringLiteral("1"));
        for (int row = 1; row <= 30; ++row) {
            book.setCellText(s, 1, row - 1, QStringLiteral("=OFFSET($A$1,0,0)*%1").arg(row));  // B, volatile too
            book.setCellText(s, 2, row - 1, QStringLiteral("=$A$1+%1+1000").arg(row));  // C
            book.setCellText(s, 3, row - 1, QStringLiteral("=C%1*0+$A$1").arg(row));  // D
        }
        set("F1", QStringLiteral("=SUM(OFFSET(B1,0,0,30,1))"));
        set("F2", QStringLiteral("=SUM(INDIRECT(\"B5:B6\"))+SUM(OFFSET(C1,2,0,1,1))"));
        set("F3", QStringLiteral("=SUM(INDIRECT(\"B:B\"))"));
        set("F4", QStringLiteral("=SUM(OFFSET(B1,0,0,30,3))"));
    }
    for (int a : {1, 2, 7, -3}) {
        set("A1", QString::number(a));
        EXPECT_EQ(shown("F1"), QString::number(a * 465)) << a;
        EXPECT_EQ(shown("F2"), QString::number(a * 11 + a + 3 + 1000)) << a;
        EXPECT_EQ(shown("F3"), QString::number(a * 465)) << a;
        EXPECT_EQ(shown("F4"), QString::number(a * 525 + 30465)) << a;
    }
}

TEST_F(FunctionsTest, FindsCirclesThroughOffsetAndIndirect)
{
    struct Case {
        const char* cell;
        const char* formula;
    };
    const Case circles[] = {
        {"A1", "=OFFSET(B1,0,-1)+1"},       // itself
        {"A2", "=INDIRECT(\"A2\")"},        // itself by name
        {"A3", "=INDIRECT(\"B3\")+1"},      // through B3
        {"B3", "=A3*2"},
    };
    for (const Case& c : circles)
        set(c.cell, QString::fromLatin1(c.formula));
    for (const char* cell : {"A1", "A2", "A3", "B3"}) {
        SCOPED_TRACE(cell);
        EXPECT_TRUE(circular(cell));
        EXPECT_EQ(shown(cell), QStringLiteral("0"));
    }
    // Broken: B3 no longer reads A3.
    set("B3", QStringLiteral("4"));
    EXPECT_FALSE(circular("A3"));
    EXPECT_EQ(shown("A3"), QStringLiteral("5"));
}

TEST_F(FunctionsTest, PlacesAreNoDependencies)
{
    set("A1", QStringLiteral("=ROW(A1)+COLUMN(A1)"));
    set("B2", QStringLiteral("=ROWS(B2:B4)*10+ROW()"));
    set("C3", QStringLiteral("=COLUMN()"));
    EXPECT_EQ(shown("A1"), QStringLiteral("2"));
    EXPECT_EQ(shown("B2"), QStringLiteral("32"));
    EXPECT_EQ(shown("C3"), QStringLiteral("3"));
    EXPECT_TRUE(book.circularCells().empty());
}

TEST_F(FunctionsTest, NamesFunctionsWithoutRegardToCaseAndKeepsTheirText)
{
    set("A1", QStringLiteral("3"));
    const char* const formulas[][2] = {
        {"=sUm(a1,{1,2;3,4})", "13"}, {"=_xlfn.ifna(NA(),7)", "7"}, {"=error.type(1/0)", "2"},
        {"=SUMPRODUCT({1,2;3,4},{1,1;1,1})", "10"}, {"=INDEX({1,2;3,4},2,2)", "4"}, {"=TRUE()", "TRUE"},
        {"=SUM({1,2;3})", "#NAME?"}, {"=NOTAFUNCTION(1)", "#NAME?"}, {"=SUM({A1})", "#NAME?"},
        {"=_xlfn..5(1)", "#NAME?"},
    };
    for (const auto& f : formulas) {
        SCOPED_TRACE(f[0]);
        set("B1", QString::fromUtf8(f[0]));
        EXPECT_EQ(shown("B1"), QString::fromUtf8(f[1]));
        EXPECT_EQ(book.storedText(s, 1, 0), QString::fromUtf8(f[0]));
    }
    EXPECT_NE(findFunction(u"vlookup"), nullptr);
    EXPECT_EQ(findFunction(u"vlookup"), findFunction(u"VLOOKUP"));
    // An array constant survives being copied, which writes the formula anew.
    set("C1", QStringLiteral("=SUM({1,-2;\"x\",TRUE})+A1"));
    book.assignCell(s, 2, 1, s, 2, 0);
    EXPECT_EQ(book.storedText(s, 2, 1), QStringLiteral("=SUM({1,-2;\"x\",TRUE})+A2"));
}

TEST_F(FunctionsTest, ARangeWithAComputedEndFollowsTheCellsItSpans)
{
    for (const char* cell : {"A1", "A2", "A3", "A4"})
        set(cell, QStringLiteral("1"));
    set("C1", QStringLiteral("3"));
    set("B1", QStringLiteral("=SUM(A1:INDEX(A1:A4,C1))"));
    set("B2", QStringLiteral("=SUM(INDEX(A1:A4,C1-1):A4)*-1"));
    EXPECT_EQ(shown("B1"), QStringLiteral("3"));
    EXPECT_EQ(shown("B2"), QStringLiteral("-3"));
    EXPECT_EQ(book.storedText(s, 1, 0), QStringLiteral("=SUM(A1:INDEX(A1:A4,C1))"));
    // A2 is named by no reference of B1 other than through the range it spans.
    set("A2", QStringLiteral("10"));
    EXPECT_EQ(shown("B1"), QStringLiteral("12"));
    EXPECT_EQ(shown("B2"), QStringLiteral("-12"));
    set("C1", QStringLiteral("4"));
    EXPECT_EQ(shown("B1"), QStringLiteral("13"));
    // A copy moves both ends as references move.
    book.assignCell(s, 1, 2, s, 1, 0);
    EXPECT_EQ(book.storedText(s, 1, 2), QStringLiteral("=SUM(A3:INDEX(A3:A6,C3))"));

    for (const char* text : {"=SUM(A1:2)", "=A1:", "=SUM(A1:\"A2\")", "=-A1:+A2"}) {
        SCOPED_TRACE(text);
        set("D1", QString::fromLatin1(text));
        EXPECT_FALSE(book.cell(s, 3, 0)->formula->isValid());
    }
    const char* const values[][2] = {
        {"=SUM(A1:INDEX(B9:B9,1,5))", "#REF!"},  // an error on a side is the result
        {"=SUM(A1:ABS(1))", "#VALUE!"},         // a side that is no reference
        {"=SUM(A1:INDIRECT(\"T!A2\"))", "#VALUE!"},  // two sheets span nothing
    };
    book.addSheet(QStringLiteral("T"));
    for (const auto& v : values) {
        SCOPED_TRACE(v[0]);
        set("D2", QString::fromLatin1(v[0]));
        EXPECT_EQ(shown("D2"), QString::fromLatin1(v[1]));
    }
}

TEST_F(FunctionsTest, CriteriaThatTakeEmptyCellsDoNotWalkTheWholeGrid)
{
    set("A1", QStringLiteral("x"));
    set("A3", QStringLiteral("=\"\""));
    set("B2", QStringLiteral("5"));
    set("B4", QStringLiteral("7"));
    set("C1", QStringLiteral("1"));
    const char* const cases[][2] = {
        {"=COUNTIF(S!A1:XFD1048576,\"\")", "17179869180"},  // every cell but the four filled; the empty text counts
        {"=COUNTIF(S!A1:A1048576,\"=\")", "1048574"},     // "=" takes truly empty cells only
        {"=SUMIF(S!A1:A1048576,\"\",S!B1:B1048576)", "12"},
        {"=SUMIF(S!A2:A1048576,\"\",S!B1:B1048575)", "12"},  // sum range a row up: B2 by A3 (""), B4 by A5
        {"=COUNTIFS(S!A1:A1048576,\"\",S!B1:B1048576,\"\")", "1048573"},
        {"=COUNTIFS(S!A1:A1048576,\"\",S!C1:C1048576,\"<>\")", "0"},
        {"=AVERAGEIF(S!A1:A1048576,\"\",S!B1:B1048576)", "6"},
        {"=COUNTBLANK(S!D1:XFD1048576)", "17176723456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        setOnOtherSheet(c[0]);
        const CellValue v = book.value(other, 0, 0);
        ASSERT_TRUE(v.isNumber()) << book.displayText(other, 0, 0).toStdString();
        EXPECT_EQ(v.numberValue(), QString::fromLatin1(c[1]).toDouble());
    }
}

TEST_F(FunctionsTest, WalksRangesOverGapsTextBooleansErrorsAndEmptyRows)
{
    set("A1", QStringLiteral("1"));
    set("B1", QStringLiteral("x"));
    set("C1", QStringLiteral("TRUE"));
    set("D1", QStringLiteral("2"));
    // row 2 stays empty
    set("A3", QStringLiteral("3"));
    set("C3", QStringLiteral("4"));
    set("E3", QStringLiteral("5"));
    set("B4", QStringLiteral("=1/0"));
    set("D5", QStringLiteral("=NA()"));
    set("A6", QStringLiteral("=NA()"));
    set("C6", QStringLiteral("=1/0"));
    set("B10", QStringLiteral("10"));
    set("E130", QStringLiteral("1000"));  // past the first 64 rows
    set("A200", QStringLiteral("100"));
    set("G1", QStringLiteral("9"));  // beside the ranges, in rows they cross
    set("G3", QStringLiteral("9"));
    const char* const cases[][2] = {
        {"=SUM(S!A1:E1)", "3"},  // text and booleans of a range are skipped
        {"=COUNT(S!A1:E1)", "2"},
        {"=COUNTA(S!A1:E1)", "4"},
        {"=AVERAGE(S!A1:E1)", "1.5"},
        {"=SUM(S!A1:E3)", "15"},
        {"=SUM(S!C1:E3)", "11"},  // a row that starts its columns elsewhere than the row before
        {"=MAX(S!A1:E3)", "5"},
        {"=MIN(S!B1:E3)", "2"},
        {"=SUM(S!A2:E2)", "0"},  // an empty row
        {"=COUNTBLANK(S!A2:E2)", "5"},
        {"=SUM(S!A1:E5)", "#DIV/0!"},
        {"=SUM(S!A4:E5)", "#DIV/0!"},  // the first error row by row
        {"=SUM(S!A6:C6)", "#N/A"},     // and left to right
        {"=SUM(S!B6:C6)", "#DIV/0!"},
        {"=SUM(S!D5,S!B4)", "#N/A"},  // and argument by argument
        {"=SUM(S!A1:A300)", "#N/A"},
        {"=SUM(S!A7:A300)", "100"},
        {"=SUM(S!A:A)", "#N/A"},  // whole columns
        {"=SUM(S!E:E)", "1005"},
        {"=SUM(S!C:E)", "#N/A"},
        {"=SUM(S!C7:E300)", "1000"},
        {"=COUNT(S!A:E)", "8"},
        {"=SUM(S!B:B)", "#DIV/0!"},
        {"=SUM(S!B5:B300)", "10"},
        {"=SUM(S!F:F)", "0"},  // a column that holds nothing
        {"=SUM(S!A1000:E2000)", "0"},  // beyond the used area
        {"=SUM(S!8:200)", "1110"},  // whole rows
        {"=SUM(OFFSET(S!A1,6,0,200,1))", "100"},
        {"=SUM(INDIRECT(\"S!E:E\"))", "1005"},
        {"=SUM(S!C1)", "0"},  // a boolean in a reference is skipped
        {"=SUM(TRUE)", "1"},  // but taken given directly
        {"=SUM(S!B1)", "0"},
        {"=SUMIF(S!A:A,\">2\")", "103"},
        {"=COUNTIF(S!A1:E1,\"x\")", "1"},
        {"=SUMIF(S!A1:A3,\">0\",S!A4:A6)", "#N/A"},  // an error where a criterion holds
        {"=SUMIF(S!A1:A3,\">0\",S!D1:D3)", "2"},
        {"=AVERAGEIF(S!A:A,\">2\")", "51.5"},
        {"=COUNTIFS(S!A1:A3,\">0\",S!D1:D3,\">1\")", "1"},
        {"=COUNTIFS(S!A:A,\"<>\",S!B:B,\"\")", "3"},
        {"=AND(S!A1:E1)", "TRUE"},
        {"=SUMPRODUCT((S!A1:A3>0)*S!A1:A3)", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        setOnOtherSheet(c[0]);
        EXPECT_EQ(book.displayText(other, 0, 0), QString::fromLatin1(c[1]));
    }
}

TEST_F(FunctionsTest, ALoadedStreamComputesItsVolatileFormulasAfresh)
{
    QByteArray saved;
    {
        // Saved before the update ends, so the stream holds values not yet computed.
        WorkbookUpdate update(book);
        set("A1", QStringLiteral("4"));
        set("B1", QStringLiteral("=INDIRECT(\"A1\")*2"));
        saved = WorkbookStream::save(book);
    }
    Workbook loaded;
    WorkbookStream::load(saved, loaded);
    EXPECT_EQ(loaded.displayText(0, 1, 0), QStringLiteral("8"));
}

TEST(GbkBytesTest, CountsBytesAsTheCodePageWritesThem)
{
    const struct {
        const char* text;
        int bytes;
    } cases[] = {
        // GBK as the platform encodes it writes the euro sign as the one byte 0x80.
        {"", 0}, {"abc", 3}, {"中文", 4}, {"中文abc", 7}, {"é", 2}, {"€", 1}, {"😀", 1}, {"a😀b", 3}, {"，", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int n = 0;
        for (int b : gbkByteSizes(QString::fromUtf8(c.text)))
            n += b;
        EXPECT_EQ(n, c.bytes);
    }
    EXPECT_EQ(gbkCode(u"A"), 65);
    EXPECT_EQ(gbkCode(u"中"), 0xD6D0);
}

TEST(ValueConversionTest, ReadsTextAsArithmeticDoes)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},          {" 12 ", true, 12},           {"1,234", true, 1234},
        {"-1,234,567.5", true, -1234567.5}, {"1,23", false, 0},    {"12,345,67", false, 0},
        {"1,234.5,6", false, 0},   {"5%", true, 0.05},          {" 12.5 % ", true, 0.125},
        {"(12)", true, -12},       {"(1,000)", true, -1000},     {"(-5)", false, 0},
        {"()", false, 0},          {"%", false, 0},              {"", false, 0},
        {"1e3", true, 1000},       {"2024-02-29", true, 45351},  {"2023-02-29", false, 0},
        {"2024/3/1", true, 45352}, {"12:00", true, 0.5},         {"06:30:30", true, 0.2711805555555556},
        {"25:00", false, 0},       {"2024-02-29 12:00", true, 45351.5}, {"TRUE", false, 0},
        {"$5", false, 0},          {"１２", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = -1;
        EXPECT_EQ(textToValueNumber(QString::fromUtf8(c.text), &x), c.ok);
        if (c.ok) {
            EXPECT_NEAR(x, c.value, 1e-12);
        }
    }
}

} // namespace
