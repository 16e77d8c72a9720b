/*
 * Checks formulas from their text to the text their cell shows, against two small sheets rebuilt
 * for each test. A table of formulas goes through one scratch cell: eval enters a formula there
 * and returns the cell's display text, so parsing, evaluation and number display are tested
 * together. Two further tests use the same cell to look at the stored text instead. The last
 * bypasses cells, parsing and writing formulas directly and needing only the sheet names.
 */
#include "Workbook.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Data every case can read. Sheet "Data":
//   A1..A5 = 1, 2, 3, 4, 5     B1..B5 = "a", "b", "apple", "", TRUE
//   C1 = 0.1  C2 = "3"  C3 = "x"  C4 = #DIV/0! (formula)  D1 empty
//   E1..F4: a lookup table (10 ten / 20 twenty / 30 thirty / 40 forty)
// Sheet "Other Sheet": A1 = 100. Name "Rates" = Data!A1:A5, "One" = Data!A1.
struct FormulaFixture : ::testing::Test {
    // Must stay declared before the two sheet indexes: members are initialised in declaration
    // order, and both call addSheet on this object.
    Workbook book;
    int data = book.addSheet(QStringLiteral("Data"));
    int other = book.addSheet(QStringLiteral("Other Sheet"));

    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            book.setCellText(data, 0, i, QString::number(i + 1));
        const char* b[] = {"a", "b", "apple", "", "TRUE"};
        // The empty string leaves B4 blank, so ISBLANK(B4) is TRUE and COUNTA(A1:C5) is 13: five
        // in A, four in B, four in C.
        for (int i = 0; i < 4; ++i)
            book.setCellRawText(data, 1, i, QString::fromUtf8(b[i]));
        // Set as a value so that B5 holds a real boolean; SUM(B1:B5) is expected to pass over it
        // and give 0.
        book.setCellValue(data, 1, 4, CellValue::boolean(true));
        book.setCellText(data, 2, 0, QStringLiteral("0.1"));
        // Raw text keeps this 3 from becoming a number: ISNUMBER(C2) is FALSE, and COUNT(A1:C5) is
        // 6, the five figures of A and C1.
        book.setCellRawText(data, 2, 1, QStringLiteral("3"));
        book.setCellRawText(data, 2, 2, QStringLiteral("x"));
        book.setCellText(data, 2, 3, QStringLiteral("=1/0"));
        const char* words[] = {"ten", "twenty", "thirty", "forty"};
        for (int i = 0; i < 4; ++i) {
            // The keys must ascend for VLOOKUP without an exact match: 25 falls back to the row of
            // 20, 99 to the last row, and 5, below the first key, gives #N/A.
            book.setCellValue(data, 4, i, CellValue::number(10.0 * (i + 1)));
            book.setCellRawText(data, 5, i, QString::fromLatin1(words[i]));
        }
        book.setCellValue(other, 0, 0, CellValue::number(100));
        // Column before row, first corner then last: column 0, rows 0 to 4.
        book.addName(QStringLiteral("Rates"), data, {0, 0, 0, 4});
        book.addName(QStringLiteral("One"), data, {0, 0, 0, 0});
    }

    // Works in K11, outside the ranges the cases read, so a formula does not feed on itself. The
    // formula stays there until the next call, which lets tests inspect the cell afterwards.
    QString eval(const QString& formula)
    {
        book.setCellText(data, 10, 10, formula);
        return book.displayText(data, 10, 10);
    }
};

// The expected side is display text, so a number and a text that look alike compare equal: 12 from
// =1&2 would pass as either.
struct Case {
    const char* formula;
    const char* expected;
};

// Some results differ from common expectations. Powers group from the left, so 2^3^2 is 8^2 = 64,
// and a leading minus binds first, so -2^2 is 4. MOD takes the divisor's sign: MOD(-7,3) is 2.
// DATE carries out-of-range parts over, so day 0 of March 2024 is 29 February, and year 100 means
// 2000. SUMIF with ">=4" over E1:E5 adds E4 and the empty E5, giving 40. Unknown names, unknown
// functions and formulas that do not parse all show #NAME?, so these rows cannot tell them apart.
const Case kCases[] = {
    // literals and operators
    {"=1+2*3", "7"}, {"=(1+2)*3", "9"}, {"=2^3^2", "64"}, {"=-2^2", "4"}, {"=10/4", "2.5"},
    {"=5%", "0.05"}, {"=50%*2", "1"}, {"=1/0", "#DIV/0!"}, {"=\"a\"&\"b\"", "ab"}, {"=1&2", "12"},
    {"=TRUE&\"\"", "TRUE"}, {"=0.1+0.2", "0.3"}, {"=0.1+0.2-0.3", "0"}, {"=1=1", "TRUE"},
    {"=1<>1", "FALSE"}, {"=\"a\"<\"B\"", "TRUE"}, {"=\"A\"=\"a\"", "TRUE"}, {"=1<\"a\"", "TRUE"},
    {"=\"a\"<TRUE", "TRUE"}, {"=2>=2", "TRUE"}, {"=2<=1", "FALSE"}, {"=\"3\"+1", "4"},
    {"=\"x\"+1", "#VALUE!"}, {"=TRUE+1", "2"}, {"=D1+1", "1"}, {"=D1", "0"}, {"=D1=0", "TRUE"},
    {"=D1=\"\"", "TRUE"}, {"=1E3", "1000"}, {"=.5*2", "1"}, {"=\"say \"\"hi\"\"\"", "say \"hi\""},
    {"=#N/A", "#N/A"}, {"=C4+1", "#DIV/0!"}, {"=1/3", "0.333333333333333"},
    {"=123456789012345678", "1.2345678901234568E+17"}, {"=2^-1", "0.5"}, {"=0^-1", "#DIV/0!"},
    // references
    {"=A1+A2", "3"}, {"=$A$3*2", "6"}, {"='Other Sheet'!A1/4", "25"}, {"=Data!A5", "5"},
    {"=One+Rates", "#VALUE!"}, {"=One+1", "2"}, {"=SUM(Rates)", "15"}, {"=Missing", "#NAME?"}, {"=A1:A3", "#VALUE!"},
    {"=NOSUCH(1)", "#NAME?"},
    // aggregates
    {"=SUM(A1:A5)", "15"}, {"=SUM(A1:A5,10)", "25"}, {"=SUM(B1:B5)", "0"}, {"=SUM(\"3\",1)", "4"},
    {"=SUM(\"x\",1)", "#VALUE!"}, {"=SUM(C1:C4)", "#DIV/0!"}, {"=SUM(TRUE,1)", "2"},
    {"=COUNT(A1:C5)", "6"}, {"=COUNT(1,\"2\",\"x\")", "2"}, {"=COUNTA(A1:C5)", "13"},
    {"=COUNTA(1,\"\")", "2"}, {"=AVERAGE(A1:A5)", "3"}, {"=AVERAGE(B1:B3)", "#DIV/0!"},
    {"=MAX(A1:A5)", "5"}, {"=MIN(A1:A5,-1)", "-1"}, {"=MAX(B1:B3)", "0"},
    {"=SUMIF(A1:A5,\">2\")", "12"}, {"=SUMIF(A1:A5,\"<>3\")", "12"}, {"=SUMIF(A1:A5,3)", "3"},
    {"=SUMIF(B1:B3,\"a*\",A1:A3)", "4"}, {"=SUMIF(B1:B3,\"?\",A1:A3)", "3"},
    {"=SUMIF(B1:B4,\"\",A1:A4)", "4"}, {"=SUMIF(A1:A5,\">=4\",E1:E5)", "40"},
    // arithmetic functions
    {"=ABS(-2.5)", "2.5"}, {"=INT(-2.5)", "-3"}, {"=INT(2.9)", "2"}, {"=MOD(7,3)", "1"},
    {"=MOD(-7,3)", "2"}, {"=MOD(7,-3)", "-2"}, {"=MOD(1,0)", "#DIV/0!"}, {"=ROUND(2.675,2)", "2.68"},
    {"=ROUND(-2.5,0)", "-3"}, {"=ROUND(1234.5,-2)", "1200"}, {"=ROUNDUP(1.21,1)", "1.3"},
    {"=ROUNDUP(-1.21,1)", "-1.3"}, {"=ROUNDDOWN(1.29,1)", "1.2"}, {"=ROUNDDOWN(-1.29,0)", "-1"},
    // logic and information
    {"=IF(A1>0,\"pos\",\"neg\")", "pos"}, {"=IF(A1<0,\"pos\")", "FALSE"}, {"=IF(A1,,1)", "0"},
    {"=IF(\"x\",1,2)", "#VALUE!"}, {"=IFERROR(1/0,\"bad\")", "bad"}, {"=IFERROR(5,\"bad\")", "5"},
    {"=AND(TRUE,1)", "TRUE"}, {"=AND(A1:A5)", "TRUE"}, {"=AND(B1:B3)", "#VALUE!"},
    {"=OR(FALSE,0)", "FALSE"}, {"=OR(A1>4,A2>1)", "TRUE"}, {"=NOT(0)", "TRUE"},
    {"=ISBLANK(D1)", "TRUE"}, {"=ISBLANK(B4)", "TRUE"}, {"=ISBLANK(A1)", "FALSE"},
    {"=ISNUMBER(A1)", "TRUE"}, {"=ISNUMBER(C2)", "FALSE"}, {"=ISERROR(C4)", "TRUE"},
    {"=ISERROR(#N/A)", "TRUE"}, {"=ISERROR(1)", "FALSE"},
    // text
    {"=LEN(\"hello\")", "5"}, {"=LEN(\"\u4e2d\u6587\")", "2"}, {"=LEN(12.5)", "4"},
    {"=LEFT(\"hello\",2)", "he"}, {"=LEFT(\"hello\")", "h"}, {"=LEFT(\"hi\",-1)", "#VALUE!"},
    {"=RIGHT(\"hello\",3)", "llo"}, {"=MID(\"hello\",2,3)", "ell"}, {"=MID(\"hello\",9,3)", ""},
    {"=MID(\"hello\",0,1)", "#VALUE!"}, {"=TRIM(\"  a   b  \")", "a b"},
    {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "a+b+c"}, {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "a-b+c"},
    {"=SUBSTITUTE(\"abc\",\"\",\"x\")", "abc"}, {"=CONCATENATE(\"a\",1,TRUE)", "a1TRUE"},
    {"=TEXT(1234.567,\"#,##0.00\")", "1,234.57"}, {"=TEXT(0.125,\"0.0%\")", "12.5%"},
    {"=TEXT(5,\"000\")", "005"}, {"=TEXT(DATE(2024,3,5),\"yyyy-mm-dd\")", "2024-03-05"},
    {"=TEXT(-3,\"0.00\")", "-3.00"}, {"=TEXT(\"abc\",\"0\")", "abc"}, {"=VALUE(\"12.5\")", "12.5"},
    {"=VALUE(\"5%\")", "0.05"}, {"=VALUE(\"1,234\")", "1234"}, {"=VALUE(\"x\")", "#VALUE!"},
    {"=FIXED(1234.567)", "1,234.57"}, {"=FIXED(1234.567,1,TRUE)", "1234.6"}, {"=FIXED(-0.5,0)", "-1"},
    {"=FIXED(1234.5,-2)", "1,200"},
    // dates
    {"=DATE(2024,1,31)", "45322"}, {"=DATE(2024,13,1)", "45658"}, {"=DATE(2024,3,0)", "45351"},
    {"=DATE(100,1,1)", "36526"}, {"=YEAR(45322)", "2024"}, {"=MONTH(45322)", "1"}, {"=DAY(45322)", "31"},
    {"=DAY(60)", "29"}, {"=YEAR(\"2024-05-06\")", "2024"}, {"=\"2024/5/6\"+1", "45419"},
    {"=\"2024-13-01\"+1", "#VALUE!"}, {"=YEAR(-1)", "#NUM!"}, {"=DATE(-1,1,1)", "#NUM!"},
    // lookup
    {"=VLOOKUP(20,E1:F4,2,FALSE)", "twenty"}, {"=VLOOKUP(25,E1:F4,2)", "twenty"},
    {"=VLOOKUP(5,E1:F4,2)", "#N/A"}, {"=VLOOKUP(25,E1:F4,2,FALSE)", "#N/A"},
    {"=VLOOKUP(99,E1:F4,2,TRUE)", "forty"}, {"=VLOOKUP(10,E1:F4,3,FALSE)", "#REF!"},
    {"=VLOOKUP(10,E1:F4,0,FALSE)", "#VALUE!"}, {"=VLOOKUP(\"APP*\",B1:B3,1,FALSE)", "apple"},
    // formulas that do not parse
    {"=1+", "#NAME?"}, {"=SUM(1", "#NAME?"}, {"=\"open", "#NAME?"}, {"=ROUND(1)", "#NAME?"},
    {"=Nowhere!A1", "#NAME?"}, {"=1 2", "#NAME?"}, {"=)", "#NAME?"},
};

TEST_F(FormulaFixture, EvaluatesTheTableOfCases)
{
    for (const Case& c : kCases) {
        // All rows share one assertion, so the trace is what names the failing formula.
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(eval(QString::fromUtf8(c.formula)), QString::fromUtf8(c.expected));
    }
}

TEST_F(FormulaFixture, KeepsAFormulaThatDoesNotParseAsItsText)
{
    eval(QStringLiteral("=SUM(1"));
    EXPECT_EQ(book.storedText(data, 10, 10), QStringLiteral("=SUM(1"));
    // The cell counts as holding a formula even though its text has no valid parse.
    EXPECT_TRUE(book.cell(data, 10, 10)->hasFormula());
}

TEST_F(FormulaFixture, KeepsFormulaTextAsEntered)
{
    // Lower case and inner spaces must survive entry, while the formula still computes 1 + 100.
    eval(QStringLiteral("=sum( A1 , 'Other Sheet'!A1 )"));
    EXPECT_EQ(book.storedText(data, 10, 10), QStringLiteral("=sum( A1 , 'Other Sheet'!A1 )"));
    EXPECT_EQ(book.displayText(data, 10, 10), QStringLiteral("101"));
}

// The text the writer makes of a formula reads back as that formula: names
// that are column letters stay names beside ":" (not whole columns), and
// what the writer wrote once it writes again the same.
TEST_F(FormulaFixture, WrittenFormulaReadsBackAsItself)
{
    // Spacing decides the meaning: "CO:V" is a range of whole columns, written in column order as
    // "V:CO", while a blank or line break beside the colon makes both sides names, written "CO
    // :V". In "CO:V1" the right side is a cell, so CO is a name there too.
    struct RoundTrip {
        const char* formula;
        const char* written;
    } const cases[] = {
        {"=CO:\rV", "=CO :V"},
        {"=CO : V", "=CO :V"},
        {"=X :CO :V", "=X :CO :V"},
        {"=Data!CO :V", "=Data!CO :V"},
        {"=SUM(CO :V)", "=SUM(CO :V)"},
        {"=CO:V", "=V:CO"},
        {"=Rates:One", "=Rates:One"},
        {"=A1:CO", "=A1:CO"},
        {"=CO:V1", "=CO :V1"},
        {"=A:B:CO", "=A:B:CO"},
        {"=3:5", "=3:5"},
        {"=SUM( A1 , 'Other Sheet'!A1 )", "=SUM(A1,'Other Sheet'!A1)"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.formula);
        // Nothing is evaluated here, so CO, V and X need not be defined in the workbook.
        const auto formula = Formula::parse(QString::fromUtf8(c.formula), data, book.sheetNames());
        // Stops the test before root() is dereferenced for a formula that did not parse.
        ASSERT_TRUE(formula->isValid());
        const QString written = writeFormula(*formula->root(), book.sheetNames());
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        const auto again = Formula::parse(written, data, book.sheetNames());
        ASSERT_TRUE(again->isValid());
        // Comparing with the first output catches a change of meaning: had names been written as
        // "=CO:V", they would read back as columns and come out as "=V:CO".
        EXPECT_EQ(writeFormula(*again->root(), book.sheetNames()), written);
    }
}

} // namespace
