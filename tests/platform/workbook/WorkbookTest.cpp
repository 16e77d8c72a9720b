/*
 * Drives a Workbook through its public calls and checks what the cells then show or store, from
 * recalculation and number formats to names, protection and history; the palette is tested apart
 * at the end. The fixture gives each workbook test a fresh book with one sheet, so nothing carries
 * over between tests. Within a test the order of calls matters, because later expectations build
 * on cells set earlier and the tables of cases reuse one cell. Cells are addressed by column
 * first, then row, both from zero.
 */
#include "Palette.h"
#include "QtPrinters.h"
#include "Workbook.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Members are initialised in order of declaration, so book has to stand before s, whose
// initialiser adds the sheet to it.
struct WorkbookTest : ::testing::Test {
    Workbook book;
    int s = book.addSheet(QStringLiteral("S"));
    QString show(int col, int row) { return book.displayText(s, col, row); }
};

TEST_F(WorkbookTest, RecalculatesWhatAChangeTouches)
{
    // A chain of dependents: A1 = 1 gives B1 = 2, C1 = 1 + 2 = 3 and D1 = "3!".
    book.setCellText(s, 0, 0, QStringLiteral("1"));
    book.setCellText(s, 1, 0, QStringLiteral("=A1*2"));
    book.setCellText(s, 2, 0, QStringLiteral("=SUM(A1:B1)"));
    book.setCellText(s, 3, 0, QStringLiteral("=C1&\"!\""));
    EXPECT_EQ(show(3, 0), QStringLiteral("3!"));
    // Only A1 is set here, yet the change has to reach D1 through B1 and C1: 5 * 2 = 10, then 5 +
    // 10 = 15.
    book.setCellText(s, 0, 0, QStringLiteral("5"));
    EXPECT_EQ(show(1, 0), QStringLiteral("10"));
    EXPECT_EQ(show(2, 0), QStringLiteral("15"));
    EXPECT_EQ(show(3, 0), QStringLiteral("15!"));
    // A replaced formula stops listening to its old cells.
    book.setCellText(s, 1, 0, QStringLiteral("7"));
    // B1 is the constant 7 by now, so the sum is 100 + 7. Were the old formula still run, B1 would
    // be 200 and the sum 300.
    book.setCellText(s, 0, 0, QStringLiteral("100"));
    EXPECT_EQ(show(2, 0), QStringLiteral("107"));
}

TEST_F(WorkbookTest, FollowsLongChainsWithoutRecursion)
{
    // The formula in zero-based row r reads the cell above it, whose one-based name is A followed
    // by r. Each row adds 1, so the last one shows n.
    constexpr int n = 20000;
    // Holds recalculation back until the whole chain is in place.
    book.beginUpdate();
    book.setCellText(s, 0, 0, QStringLiteral("1"));
    for (int r = 1; r < n; ++r)
        book.setCellText(s, 0, r, QStringLiteral("=A%1+1").arg(r));
    book.endUpdate();
    EXPECT_EQ(show(0, n - 1), QString::number(n));
    // Outside a batch a single edit at the head must travel through all 19999 formulas and raise
    // the last from 20000 to 20001.
    book.setCellText(s, 0, 0, QStringLiteral("2"));
    EXPECT_EQ(show(0, n - 1), QString::number(n + 1));
}

TEST_F(WorkbookTest, ReportsCircularReferencesInsteadOfLooping)
{
    book.setCellText(s, 0, 0, QStringLiteral("=B1+1"));
    book.setCellText(s, 1, 0, QStringLiteral("=A1+1"));
    // C1 reads itself, the shortest possible circle, beside the two-cell circle of A1 and B1.
    book.setCellText(s, 2, 0, QStringLiteral("=C1"));
    book.recalculate();
    // The vectors are compared element by element, so the order of the reported cells counts too.
    const std::vector<CellKey> expected = {makeCellKey(s, 0, 0), makeCellKey(s, 1, 0), makeCellKey(s, 2, 0)};
    EXPECT_EQ(book.circularCells(), expected);
    EXPECT_EQ(show(0, 0), QStringLiteral("0"));
    // A constant in B1 opens the circle, and A1 becomes 1 + 1 = 2 without another call to
    // recalculate().
    book.setCellText(s, 1, 0, QStringLiteral("1"));
    book.setCellText(s, 2, 0, QStringLiteral("3"));
    EXPECT_TRUE(book.circularCells().empty());
    EXPECT_EQ(show(0, 0), QStringLiteral("2"));
}

TEST_F(WorkbookTest, WaitsForTheOutermostEndOfUpdate)
{
    QSignalSpy contents(&book, &Workbook::contentsChanged);
    book.setCellText(s, 1, 0, QStringLiteral("=A1+1"));
    // A1 is still empty and counts as 0, so B1 shows 1. Clearing the spy drops the signals of this
    // preparation, and the counts below belong to the batch alone.
    contents.clear();
    book.beginUpdate();
    book.beginUpdate();
    book.setCellText(s, 0, 0, QStringLiteral("4"));
    // Closes the inner update of two, so the outer one still holds back both the recalculation and
    // the signal.
    book.endUpdate();
    EXPECT_EQ(show(1, 0), QStringLiteral("1"));  // not yet recalculated
    EXPECT_EQ(contents.count(), 0);
    book.endUpdate();
    EXPECT_EQ(show(1, 0), QStringLiteral("5"));
    EXPECT_EQ(contents.count(), 1);
}

TEST_F(WorkbookTest, AnalysesTextOrKeepsItRaw)
{
    struct Case {
        const char* text;
        bool raw;
        CellValue::Type type;
        const char* stored;
    };
    // Analysed text turns into a number or formula, and "12.50" loses its last zero on the way;
    // raw text stays as typed. A lone "=" has nothing to evaluate and remains text.
    const Case cases[] = {
        {"12.50", false, CellValue::Type::Number, "12.5"}, {"12.50", true, CellValue::Type::Text, "12.50"},
        {"=1+1", false, CellValue::Type::Number, "=1+1"},   {"=1+1", true, CellValue::Type::Text, "=1+1"},
        {"abc", false, CellValue::Type::Text, "abc"},       {"", false, CellValue::Type::Empty, ""},
        {"=", false, CellValue::Type::Text, "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.raw)
            book.setCellRawText(s, 0, 0, QString::fromLatin1(c.text));
        else
            book.setCellText(s, 0, 0, QString::fromLatin1(c.text));
        EXPECT_EQ(book.value(s, 0, 0).type(), c.type);
        EXPECT_EQ(book.storedText(s, 0, 0), QString::fromLatin1(c.stored));
    }
}

TEST_F(WorkbookTest, StoredAndDisplayTextFollowTheNumberFormat)
{
    struct Case {
        double value;
        int format;
        const char* display;
        const char* stored;
    };
    // The display rounds to the format while the stored text keeps the value: 0.256 shows as 26%
    // but is stored as 25.6%. Dates are day numbers with the time as a fraction, so 45322.5 is
    // noon on 2024-01-31.
    const Case cases[] = {
        {0.256, 9, "26%", "25.6%"},          {0.256, 10, "25.60%", "25.6%"},
        {1234.5, 4, "1,234.50", "1234.5"},   {45322, 14, "2024-01-31", "2024-01-31"},
        {0.5, 21, "12:00:00", "12:00:00"},   {45322.5, 22, "2024-01-31 12:00", "2024-01-31 12:00:00"},
        {3, 0, "3", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        book.setCellValue(s, 0, 0, CellValue::number(c.value));
        CellStyle st;
        st.numberFormat = std::uint16_t(c.format);
        book.setCellStyle(s, 0, 0, st);
        EXPECT_EQ(book.displayText(s, 0, 0), QString::fromLatin1(c.display));
        EXPECT_EQ(book.storedText(s, 0, 0), QString::fromLatin1(c.stored));
    }
}

TEST_F(WorkbookTest, RefusesNamesAsTheNameListDoes)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    // The order matters: "dr_a" is refused because "DR_A" is already there and case is ignored.
    // Function names are refused in either case.
    const Case cases[] = {
        {"DR_A", true}, {"dr_a", false}, {"CR_FORM_PROPERTY", true}, {"has blank", false}, {"a.b", false},
        {"a-b", false}, {"x?", false}, {"SUM", false}, {"vlookup", false}, {"DR_A_1", true}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(book.addName(QString::fromLatin1(c.name), s, {0, 0, 1, 1}), c.accepted);
    }
    ASSERT_EQ(book.names().size(), 3u);
    EXPECT_EQ(book.names()[2].name, QStringLiteral("DR_A_1"));
}

TEST_F(WorkbookTest, FormulasFollowANameThatMoves)
{
    book.setCellText(s, 0, 0, QStringLiteral("1"));
    book.setCellText(s, 0, 1, QStringLiteral("2"));
    ASSERT_TRUE(book.addName(QStringLiteral("DR_X"), s, {0, 0, 0, 0}));
    book.setCellText(s, 2, 0, QStringLiteral("=SUM(DR_X)"));
    EXPECT_EQ(show(2, 0), QStringLiteral("1"));
    // The name grows from A1 to A1:A2, and C1 has to follow without being set again: 1 + 2 = 3.
    book.setNameRect(0, {0, 0, 0, 1});
    EXPECT_EQ(show(2, 0), QStringLiteral("3"));
    // A2 came under the name only through the move, so this shows that C1 now listens to it as
    // well.
    book.setCellText(s, 0, 1, QStringLiteral("5"));
    EXPECT_EQ(show(2, 0), QStringLiteral("6"));
}

TEST_F(WorkbookTest, ProtectionGuardsLockedCellsAndStructure)
{
    // Cells are locked unless their style says otherwise, so B2 is the one cell open to input
    // under protection.
    CellStyle open;
    open.locked = false;
    book.setCellStyle(s, 1, 1, open);
    book.setCellText(s, 0, 0, QStringLiteral("x"));
    book.setProtected(true);
    EXPECT_FALSE(book.acceptsInput(s, 0, 0));
    EXPECT_TRUE(book.acceptsInput(s, 1, 1));
    EXPECT_FALSE(book.insertRows(s, 0, 1));
    EXPECT_FALSE(book.deleteRows(s, 0, 1));
    EXPECT_FALSE(book.clearContents(s, {0, 0, 0, 0}));
    EXPECT_TRUE(book.clearContents(s, {1, 1, 1, 1}));
    EXPECT_EQ(book.storedText(s, 0, 0), QStringLiteral("x"));
    book.setProtected(false);
    // Read-only refuses even the unlocked cell, with protection already off.
    book.setReadOnly(true);
    EXPECT_FALSE(book.acceptsInput(s, 1, 1));
    book.setReadOnly(false);
    EXPECT_TRUE(book.insertRows(s, 0, 1));
    EXPECT_EQ(book.storedText(s, 0, 1), QStringLiteral("x"));
}

TEST_F(WorkbookTest, HistoryRecordsUnlessSuspended)
{
    book.setCellText(s, 0, 0, QStringLiteral("1"));
    book.history().suspend();
    book.history().suspend();
    book.setCellText(s, 0, 0, QStringLiteral("2"));
    // Two suspends need two resumes, so the change to "3" still goes unrecorded and the entries
    // are those for "1" and "4".
    book.history().resume();
    book.setCellText(s, 0, 0, QStringLiteral("3"));
    book.history().resume();
    book.setCellText(s, 0, 0, QStringLiteral("4"));
    ASSERT_EQ(book.history().entries().size(), 2u);
    // The text before the change is what the cell held at that moment, not the last recorded "1".
    EXPECT_EQ(book.history().entries()[1].before, QStringLiteral("3"));
    EXPECT_EQ(book.history().entries()[1].after, QStringLiteral("4"));
    book.history().clear();
    EXPECT_TRUE(book.history().entries().empty());
}

TEST(PaletteTest, ListsTheStandardColoursFromZero)
{
    struct Case {
        int index;
        std::uint32_t rgb;
    };
    const Case cases[] = {{0, 0xFF000000}, {1, 0xFFFFFFFF}, {33, 0xFFCCFFFF}, {37, 0xFFFF99CC}, {39, 0xFFFFCC99}, {55, 0xFF333333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::uint32_t rgb = 0;
        ASSERT_TRUE(Palette::colour(c.index, &rgb));
        EXPECT_EQ(rgb, c.rgb);
    }
    std::uint32_t rgb = 0;
    // The valid indexes run from 0 to 55, so 56 and -1 lie just outside either end.
    EXPECT_FALSE(Palette::colour(56, &rgb));
    EXPECT_FALSE(Palette::colour(-1, &rgb));
    // One step of red away from entry 37, 0xFFFF99CC, so there is no exact match to find.
    EXPECT_EQ(Palette::nearestIndex(0xFFFE99CC), 37);
    // Colours the palette holds twice take the index outside the chart colours.
    EXPECT_EQ(Palette::nearestIndex(0xFFCCFFFF), 33);
    EXPECT_EQ(Palette::nearestIndex(0xFF000080), 10);
    EXPECT_EQ(Palette::nearestIndex(0xFF993366), 53);
}

} // namespace
