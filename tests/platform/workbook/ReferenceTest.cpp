// Whole-column and whole-row references, sheet captions in any case, and
// defined names that stand for constants and formulas or belong to one sheet.
#include "Workbook.h"
#include "WorkbookStream.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Sheet "Data": A1..A5 = 1..5, B1..B3 = "a", "b", "c", E1..F3 a lookup table
// (10 ten / 20 twenty / 30 thirty), A100000 = 1000. Sheet "Other Sheet":
// A1 = 100, A2 = 200. Names: Rate = 0.13 (a constant), Twice = Data!$A$1*2
// (a formula), Here = Data!A1 for the workbook and Here = 'Other Sheet'!A2
// as that sheet's own, Half = 0.5 on Data alone.
struct ReferenceFixture : ::testing::Test {
    Workbook book;
    int data = book.addSheet(QStringLiteral("Data"));
    int other = book.addSheet(QStringLiteral("Other Sheet"));

    void SetUp() override
    {
        WorkbookUpdate update(book);
        for (int i = 0; i < 5; ++i)
            book.setCellValue(data, 0, i, CellValue::number(i + 1));
        for (int i = 0; i < 3; ++i) {
            book.setCellRawText(data, 1, i, QString(QChar(u'a' + i)));
            book.setCellValue(data, 4, i, CellValue::number(10.0 * (i + 1)));
        }
        book.setCellRawText(data, 5, 0, QStringLiteral("ten"));
        book.setCellRawText(data, 5, 1, QStringLiteral("twenty"));
        book.setCellRawText(data, 5, 2, QStringLiteral("thirty"));
        book.setCellValue(data, 0, 99999, CellValue::number(1000));
        book.setCellValue(other, 0, 0, CellValue::number(100));
        book.setCellValue(other, 0, 1, CellValue::number(200));
        book.appendName({QStringLiteral("Rate"), 0, {}, -1, QStringLiteral("0.13")});
        book.appendName({QStringLiteral("Twice"), 0, {}, -1, QStringLiteral("Data!$A$1*2")});
        book.appendName({QStringLiteral("Here"), data, {0, 0, 0, 0}});
        book.appendName({QStringLiteral("Here"), other, {0, 1, 0, 1}, other});
        book.appendName({QStringLiteral("Half"), 0, {}, data, QStringLiteral("0.5")});
    }

    QString eval(int sheet, const QString& formula)
    {
        book.setCellText(sheet, 10, 10, formula);
        return book.displayText(sheet, 10, 10);
    }
};

struct Case {
    int sheet;  // 0 Data, 1 Other Sheet
    const char* formula;
    const char* expected;
};

TEST_F(ReferenceFixture, EvaluatesTheTableOfCases)
{
    const Case cases[] = {
        // whole columns and rows, on this sheet and others
        {0, "=SUM(A:A)", "1015"}, {0, "=SUM($A:$A)", "1015"}, {0, "=SUM(a:a)", "1015"}, {0, "=SUM(A:B)", "1015"},
        {0, "=SUM(B:A)", "1015"}, {0, "=COUNTA(B:B)", "3"}, {0, "=SUM(E:F)", "60"}, {0, "=SUM(1:1)", "11"},
        {0, "=SUM(2:3)", "55"}, {0, "=SUM($3:3)", "33"}, {0, "=SUM(Data!A:A)", "1015"},
        {0, "=SUM('Other Sheet'!A:A)", "300"}, {1, "=SUM(Data!1:1)", "11"}, {1, "=SUM(A:A)", "300"},
        {0, "=VLOOKUP(30,E:F,2,FALSE)", "thirty"}, {0, "=MAX(A:A)", "1000"}, {0, "=COUNT(100000:100000)", "1"},
        // sheet captions without regard to case
        {0, "='other sheet'!A1", "100"}, {0, "=DATA!A2", "2"}, {0, "=SUM(data!A1:A2)", "3"},
        {0, "=SUM('OTHER SHEET'!A:A)", "300"},
        // names for constants and formulas; a sheet's own name before the workbook's
        {0, "=Rate*100", "13"}, {0, "=rate*100", "13"}, {0, "=Twice+1", "3"}, {0, "=Here", "1"},
        {1, "=Here", "200"}, {0, "='Other Sheet'!Here", "200"}, {1, "=Data!Here", "1"}, {0, "=Half*4", "2"},
        {1, "=Half", "#NAME?"}, {1, "=Data!Half*4", "2"}, {0, "=SUM(Here,Twice,Rate)", "3.13"},
        // what some writers save
        {0, "=TRUE()", "TRUE"}, {0, "=NOT(FALSE())", "TRUE"}, {0, "=_xlfn.SUM(1,2)", "3"},
        {0, "=1E+100*1E-100", "1"},
        // no reference
        {0, "=A:A1", "#NAME?"}, {0, "=1:A", "#NAME?"}, {0, "=SUM(A:)", "#NAME?"}, {0, "=SUM(XFE:XFE)", "#NAME?"},
        {0, "=SUM(0:1)", "#NAME?"}, {0, "=SUM(1:1048577)", "#NAME?"}, {0, "=TRUE(1)", "#NAME?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(eval(c.sheet, QString::fromUtf8(c.formula)), QString::fromUtf8(c.expected));
    }
}

// INDIRECT finds a name as a formula on its sheet would: the sheet's own
// name first, "Sheet!Name" for another sheet's, and a name whose formula
// gives a range; a name for a value is no reference.
TEST_F(ReferenceFixture, IndirectReadsNamesAsTheFormulasSheetSeesThem)
{
    book.appendName({QStringLiteral("Block"), 0, {}, -1, QStringLiteral("Data!$A$1:$A$3")});
    book.appendName({QStringLiteral("Moved"), 0, {}, other, QStringLiteral("OFFSET(Here,-1,0)")});
    const Case cases[] = {
        {0, "=INDIRECT(\"Here\")", "1"}, {1, "=INDIRECT(\"here\")", "200"},
        {0, "=INDIRECT(\"'Other Sheet'!Here\")", "200"}, {1, "=INDIRECT(\"Data!Here\")", "1"},
        {0, "=SUM(INDIRECT(\"Block\"))", "6"}, {1, "=INDIRECT(\"Moved\")", "100"},
        {0, "=INDIRECT(\"Moved\")", "#REF!"}, {0, "=INDIRECT(\"Rate\")", "#REF!"},
        {0, "=INDIRECT(\"Twice\")", "#REF!"}, {1, "=INDIRECT(\"Half\")", "#REF!"},
        {0, "=INDIRECT(\"Nowhere\")", "#REF!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(eval(c.sheet, QString::fromUtf8(c.formula)), QString::fromUtf8(c.expected));
    }
    // What the name's formula reads is read again after a change.
    book.setCellText(data, 7, 0, QStringLiteral("=SUM(INDIRECT(\"Block\"))"));  // H1
    book.setCellValue(data, 0, 2, CellValue::number(30));
    EXPECT_EQ(book.displayText(data, 7, 0), QStringLiteral("33"));
}

TEST_F(ReferenceFixture, ReadsTheCellOfItsRowFromAWholeColumn)
{
    book.setCellText(data, 3, 2, QStringLiteral("=A:A*10"));  // D3
    book.setCellText(data, 2, 6, QStringLiteral("=2:2"));     // C7 reads C2, which is empty
    book.setCellText(data, 1, 6, QStringLiteral("=1:1"));     // B7 reads B1
    EXPECT_EQ(book.displayText(data, 3, 2), QStringLiteral("30"));
    EXPECT_EQ(book.displayText(data, 2, 6), QStringLiteral("0"));
    EXPECT_EQ(book.displayText(data, 1, 6), QStringLiteral("a"));
}

TEST_F(ReferenceFixture, WritesWholeLinesBackAndMovesOnlyTheirOpenEdges)
{
    book.setCellText(data, 7, 1, QStringLiteral("=SUM(b:B)+SUM($C:C)+SUM(2:$3)+SUM('Other Sheet'!A:A)"));  // H2
    book.assignCell(data, 8, 2, data, 7, 1);  // one right, one down
    EXPECT_EQ(book.storedText(data, 8, 2), QStringLiteral("=SUM(C:C)+SUM($C:D)+SUM(3:$3)+SUM('Other Sheet'!B:B)"));

    book.setCellText(data, 7, 19, QStringLiteral("=SUM(A:A)+SUM(3:4)"));  // H20
    ASSERT_TRUE(book.insertRows(data, 1, 2));
    EXPECT_EQ(book.storedText(data, 7, 21), QStringLiteral("=SUM(A:A)+SUM(5:6)"));
    ASSERT_TRUE(book.deleteRows(data, 0, 6));
    EXPECT_EQ(book.storedText(data, 7, 15), QStringLiteral("=SUM(A:A)+SUM(#REF!)"));
}

TEST_F(ReferenceFixture, RecalculatesWholeColumnsAndNamedFormulasOnEdit)
{
    book.setCellText(data, 7, 0, QStringLiteral("=SUM(A:A)"));     // H1
    book.setCellText(data, 7, 1, QStringLiteral("=Twice*Rate"));   // H2
    book.setCellText(data, 7, 2, QStringLiteral("=SUM(900000:900000)"));  // H3
    book.setCellValue(data, 0, 500000, CellValue::number(5));
    book.setCellValue(data, 0, 0, CellValue::number(10));
    book.setCellValue(data, 2, 899999, CellValue::number(7));
    EXPECT_EQ(book.displayText(data, 7, 0), QStringLiteral("1029"));
    EXPECT_EQ(book.displayText(data, 7, 1), QStringLiteral("2.6"));
    EXPECT_EQ(book.displayText(data, 7, 2), QStringLiteral("7"));
}

// Many formulas over whole columns of a sheet with a far-away cell: neither
// linking nor recalculating looks at the empty rows between.
TEST_F(ReferenceFixture, ManyWholeColumnFormulasStayCheap)
{
    {
        WorkbookUpdate update(book);
        for (int r = 1; r <= 1000; ++r)  // M2..M1001, each adding the one above
            book.setCellText(data, 12, r, QStringLiteral("=SUM($A:$A)+COUNT($1:$1)+M%1").arg(r));
    }
    book.setCellValue(data, 0, 1, CellValue::number(3));  // A2: the column sums to 1016, row 1 counts 2
    EXPECT_EQ(book.value(data, 12, 1000), CellValue::number(1000 * 1018.0));
    EXPECT_TRUE(book.circularCells().empty());
}

TEST_F(ReferenceFixture, NamesThatUseThemselvesGiveNameErrors)
{
    book.appendName({QStringLiteral("Loop"), 0, {}, -1, QStringLiteral("Loop+1")});
    book.appendName({QStringLiteral("Ping"), 0, {}, -1, QStringLiteral("Pong*2")});
    book.appendName({QStringLiteral("Pong"), 0, {}, -1, QStringLiteral("Ping+Ping")});
    book.appendName({QStringLiteral("Broken"), 0, {}, -1, QStringLiteral("1+")});
    for (const char* f : {"=Loop", "=Ping", "=Pong+1", "=Broken"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(eval(data, QString::fromLatin1(f)), QStringLiteral("#NAME?"));
    }
}

TEST_F(ReferenceFixture, FindsASheetsOwnNameBeforeTheWorkbooks)
{
    ASSERT_NE(book.findName(QStringLiteral("here"), other), nullptr);
    EXPECT_EQ(book.findName(QStringLiteral("here"), other)->scope, other);
    EXPECT_EQ(book.findName(QStringLiteral("here"), data)->scope, -1);
    EXPECT_EQ(book.findName(QStringLiteral("Here"))->scope, -1);
    EXPECT_EQ(book.findName(QStringLiteral("Half"), other), nullptr);
    EXPECT_EQ(book.findName(QStringLiteral("Half"))->scope, data);  // no workbook name: the sheet's
    EXPECT_EQ(book.sheetIndex(QStringLiteral("OTHER sheet")), other);
}

TEST_F(ReferenceFixture, StreamKeepsNameScopesAndExpressions)
{
    book.setCellText(other, 1, 0, QStringLiteral("=Here+Half+Data!Half+Rate"));
    Workbook loaded;
    WorkbookStream::load(WorkbookStream::save(book), loaded);
    EXPECT_EQ(loaded.names(), book.names());
    loaded.recalculate();
    EXPECT_EQ(loaded.displayText(other, 1, 0), QStringLiteral("#NAME?"));  // Half is Data's own
    loaded.setCellText(other, 1, 0, QStringLiteral("=Here+Data!Half+Rate"));
    EXPECT_EQ(loaded.displayText(other, 1, 0), QStringLiteral("200.63"));
}

} // namespace
