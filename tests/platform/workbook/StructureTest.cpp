/*
 * Checks what happens to formulas, values, names, styles and merges when rows are inserted or
 * deleted and when cells are copied. Each test writes cells, runs one or more operations on the
 * book and compares the stored formula text, often along with the recalculated display text.
 * References follow the cells they point at when rows move, whereas a pasted or assigned formula
 * shifts its relative references by the distance between source and target. Defined names do
 * neither and keep their rectangle.
 */
#include "QtPrinters.h"
#include "Workbook.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Sheet "S": A1..A6 = 1..6; formulas in column C and on sheet "T" point at
// them. Operations run on rows of "S", and each case names the formula text
// expected afterwards.
struct StructureTest : ::testing::Test {
    Workbook book;
    // Initialized in the order of declaration, so the book exists before its sheets are added, and
    // "S" comes before "T".
    int s = book.addSheet(QStringLiteral("S"));
    int t = book.addSheet(QStringLiteral("T"));

    void SetUp() override
    {
        for (int r = 0; r < 6; ++r)
            book.setCellText(s, 0, r, QString::number(r + 1));
    }
};

// One insertion or deletion on "S". The row is zero-based, so row 2 is the row that formulas call
// 3.
struct RowCase {
    const char* formula;  // in T!A1
    bool insert;
    int row;
    int count;
    const char* expected;
};

// Inserting at a reference's own row pushes it down, inserting below leaves it alone. A2:A4 is
// rows 1 to 3: inserting at 2 falls inside and stretches it, at 1 moves it whole, and at 4 does
// nothing. Deleting part of a range shrinks it: without rows 0 and 1, A3:A4 is left and moves up
// to A1:A2. Only losing the whole target gives #REF!. In the last case T!A3 stays, as the rows
// move on "S".
const RowCase kRowCases[] = {
    {"=S!A3", true, 2, 1, "=S!A4"},
    {"=S!A3", true, 3, 1, "=S!A3"},
    {"=S!$A$3*2", true, 0, 2, "=S!$A$5*2"},
    {"=SUM(S!A2:A4)", true, 2, 1, "=SUM(S!A2:A5)"},
    {"=SUM(S!A2:A4)", true, 4, 1, "=SUM(S!A2:A4)"},
    {"=SUM(S!A2:A4)", true, 1, 1, "=SUM(S!A3:A5)"},
    {"=S!A3", false, 2, 1, "=S!#REF!"},
    {"=S!A3+S!A5", false, 2, 1, "=S!#REF!+S!A4"},
    {"=SUM(S!A2:A4)", false, 2, 1, "=SUM(S!A2:A3)"},
    {"=SUM(S!A2:A4)", false, 1, 3, "=SUM(S!#REF!)"},
    {"=SUM(S!A2:A4)", false, 0, 2, "=SUM(S!A1:A2)"},
    {"=SUM(S!A2:A4)", false, 3, 2, "=SUM(S!A2:A3)"},
    {"=S!A1+T!A3", true, 0, 1, "=S!A2+T!A3"},
};

TEST_F(StructureTest, AdjustsFormulasWhenRowsMove)
{
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.formula);
        // A new book for each case, hiding the fixture's members, so that one case's row changes
        // do not add up with the next.
        Workbook book;
        const int s = book.addSheet(QStringLiteral("S"));
        const int t = book.addSheet(QStringLiteral("T"));
        for (int r = 0; r < 6; ++r)
            book.setCellText(s, 0, r, QString::number(r + 1));
        book.setCellText(t, 0, 0, QString::fromLatin1(c.formula));
        ASSERT_TRUE(c.insert ? book.insertRows(s, c.row, c.count) : book.deleteRows(s, c.row, c.count));
        EXPECT_EQ(book.storedText(t, 0, 0), QString::fromLatin1(c.expected));
    }
}

TEST_F(StructureTest, MovesCellsAndRecalculates)
{
    book.setCellText(s, 2, 5, QStringLiteral("=SUM(A1:A6)"));
    // Row 3 lies inside A1:A6, so the sum stretches to A1:A8 and its own cell moves from C6 to C8.
    ASSERT_TRUE(book.insertRows(s, 3, 2));
    EXPECT_EQ(book.storedText(s, 2, 7), QStringLiteral("=SUM(A1:A8)"));
    // Fills one of the new empty rows: 1 + 2 + ... + 6 = 21, and 100 more makes 121. Deleting the
    // first row then takes its 1 away, leaving 120.
    book.setCellText(s, 0, 3, QStringLiteral("100"));
    EXPECT_EQ(book.displayText(s, 2, 7), QStringLiteral("121"));
    ASSERT_TRUE(book.deleteRows(s, 0, 1));
    EXPECT_EQ(book.storedText(s, 2, 6), QStringLiteral("=SUM(A1:A7)"));
    EXPECT_EQ(book.displayText(s, 2, 6), QStringLiteral("120"));
}

TEST_F(StructureTest, LeavesDefinedNamesWhereTheyAre)
{
    ASSERT_TRUE(book.addName(QStringLiteral("DR_A"), s, {0, 1, 2, 3}));
    book.setCellText(t, 0, 0, QStringLiteral("=SUM(DR_A)+S!A5"));
    ASSERT_TRUE(book.insertRows(s, 0, 2));
    EXPECT_EQ(book.names()[0].rect, (CellRect{0, 1, 2, 3}));
    // The plain reference moved from A5 to A7 and still finds 5; with the 1 + 2 under the name
    // that makes 8.
    EXPECT_EQ(book.storedText(t, 0, 0), QStringLiteral("=SUM(DR_A)+S!A7"));
    // DR_A still covers rows 2 to 4, which now hold nothing, 1 and 2.
    EXPECT_EQ(book.displayText(t, 0, 0), QStringLiteral("8"));
    ASSERT_TRUE(book.deleteRows(s, 0, 3));
    EXPECT_EQ(book.names()[0].rect, (CellRect{0, 1, 2, 3}));
}

TEST_F(StructureTest, PastesWithFormulasMovedToTheNewPlace)
{
    book.setCellText(s, 1, 0, QStringLiteral("=A1*2"));
    book.setCellText(s, 2, 0, QStringLiteral("=$A$1+B1"));
    CellStyle st;
    st.background = 33;
    book.setCellStyle(s, 2, 0, st);
    book.mergeCells(s, {1, 0, 2, 0});
    book.copy(s, {0, 0, 2, 0});
    // Seven rows down: A1 becomes A8 and B1 becomes B8, while $A$1 stays. C8 is then 1 + 2 = 3.
    ASSERT_TRUE(book.paste(s, 0, 7));
    EXPECT_EQ(book.storedText(s, 1, 7), QStringLiteral("=A8*2"));
    EXPECT_EQ(book.storedText(s, 2, 7), QStringLiteral("=$A$1+B8"));
    EXPECT_EQ(book.displayText(s, 2, 7), QStringLiteral("3"));
    EXPECT_EQ(book.cellStyle(s, 2, 7).background, 33);
    ASSERT_NE(book.sheet(s).mergeAt(1, 7), nullptr);
    // The same copy is pasted a second time, now one column to the right on another sheet, so B1's
    // formula lands in C1 and its A1 becomes B1.
    ASSERT_TRUE(book.paste(t, 1, 0));
    EXPECT_EQ(book.storedText(t, 2, 0), QStringLiteral("=B1*2"));
    // Copying up past the first row leaves #REF!.
    book.copy(s, {1, 7, 1, 7});
    ASSERT_TRUE(book.paste(s, 1, 0));
    book.copy(s, {1, 1, 1, 1});
    book.setCellText(s, 1, 1, QStringLiteral("=A1"));
    book.copy(s, {1, 1, 1, 1});
    // From B2 to F1 is one row up, so the relative A1 would need a row above the first.
    ASSERT_TRUE(book.paste(s, 5, 0));
    EXPECT_EQ(book.storedText(s, 5, 0), QStringLiteral("=#REF!"));
}

TEST_F(StructureTest, AssignsContentsAndStyle)
{
    book.setCellText(s, 1, 0, QStringLiteral("=A1+1"));
    CellStyle st;
    st.bold = true;
    book.setCellStyle(s, 1, 0, st);
    // The target comes first, then the source. From B1 to B3 is two rows down, so A1 becomes A3,
    // and the bold style goes along.
    book.assignCell(t, 1, 2, s, 1, 0);
    EXPECT_EQ(book.storedText(t, 1, 2), QStringLiteral("=A3+1"));
    EXPECT_TRUE(book.cellStyle(t, 1, 2).bold);
}

} // namespace
