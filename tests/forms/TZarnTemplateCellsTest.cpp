/*
 * Checks how the template engine reads the control tables of a form workbook and applies them to
 * its cells. SetUp builds a two-sheet template, writes it to a temporary form file and has the
 * engine load it into book, parse it and select the main sheet, so several tests just look at what
 * this has already done. Others query the engine, or change cells in book and then call it, since
 * both work on that workbook. Parameterised tests cover the number formats, and the static text
 * helpers are tested without the fixture.
 */
#include "CellStyle.h"
#include "TOTException.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using workbook::CellRect;
using workbook::CellStyle;
using workbook::HorizontalAlignment;
using workbook::Workbook;

namespace {

// Answers each lookup with an empty value, so what the tests see comes from the template file, the
// form and the query rules.
struct NoSources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString&) override { return {}; }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// Answers the balance-fetch query with fixed rules and keeps what it was asked.
struct FetchRuleQueries : TZarnExpQueries {
    std::vector<QVariantMap> rules;
    QStringList statements;
    std::vector<QVariantMap> params;

    std::vector<QVariantMap> Open(const QString& sql, const QVariantMap& p) override
    {
        statements << sql;
        params.push_back(p);
        return sql.contains(QLatin1String("t_KMBalanceList_Rule")) ? rules : std::vector<QVariantMap> {};
    }
    int Execute(const QString&, const QVariantMap&) override { return 0; }
};

constexpr int kMain = 0;
constexpr int kControl = 1;

// Writes cells from column A on. An empty string leaves its cell untouched, so it serves as a gap
// between columns; text with a leading = becomes a formula.
void putRow(Workbook& book, int sheet, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty())
            book.setCellText(sheet, c, row, cells[c]);
}

// Writes a control table and names its range so the engine can find it. row enters as the row
// after the previous table and leaves as the row after this one; adding 2 leaves two blank rows
// between tables. From -2, the six rows of the first table take indexes 0 to 5, and the second
// table starts at 8.
void putTable(Workbook& book, int& row, const QString& name, const QList<QStringList>& rows)
{
    row += 2;
    const int top = row;
    for (const QStringList& r : rows)
        putRow(book, kControl, row++, r);
    // The range is inclusive and goes to column R (index 17) whatever the row lengths, so columns
    // left blank still belong to the table.
    book.appendName({ name, kControl, CellRect { 0, top, 17, row - 1 } });
}

void style(Workbook& book, int col, int row, int format, HorizontalAlignment align, bool locked)
{
    CellStyle s;
    s.numberFormat = std::uint16_t(format);
    s.alignment = align;
    s.locked = locked;
    book.setCellStyle(kMain, col, row, s);
}

// "主表": cells the controls change (row 2), rows to hide and show, the
// dynamic region DR_A (rows 12..13), cells of lists, boxes, dates and links
// (row 15). "控制": the control tables.
void buildTemplate(Workbook& book)
{
    book.addSheet(QStringLiteral("主表"));
    book.addSheet(QStringLiteral("控制"));
    putRow(book, kMain, 1,
        { QString(), QStringLiteral("=1+1"), QStringLiteral("5"), QStringLiteral("keep"), QStringLiteral("e") });
    style(book, 1, 1, 4, HorizontalAlignment::Left, true);
    style(book, 2, 1, 2, HorizontalAlignment::Right, true);
    style(book, 4, 1, 0, HorizontalAlignment::General, true);
    book.sheet(kMain).setRowHidden(6, true);
    putRow(book, kMain, 11, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") });
    book.appendName({ QStringLiteral("DR_A"), kMain, CellRect { 0, 11, 3, 12 } });
    book.appendName({ QStringLiteral("DRXML_A"), kControl, CellRect { 0, 200, 3, 201 } });
    int row = -2;
    // Column B is the sheet index, C the cells, D whether they're editable and E the row mode, 0
    // to hide and 1 to show. F picks one of the values from G on: for E2, 1 gives x, while for
    // C2:D2, 3 points past a and b to a blank, so there is no default. M set to 1 asks for the
    // highlight. The last entry names sheet 5, which the book doesn't have.
    putTable(book, row, QStringLiteral("CR_CELL_CONTROL"),
        { { QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("B2"), QStringLiteral("1") },
            { QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("C2:D2"), QStringLiteral("0"), QString(),
                QStringLiteral("3"), QStringLiteral("a"), QStringLiteral("b") },
            { QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("A4:A5"), QStringLiteral("0"),
                QStringLiteral("0") },
            { QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("A7"), QStringLiteral("0"),
                QStringLiteral("1") },
            { QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("E2"), QStringLiteral("1"), QString(),
                QStringLiteral("1"), QStringLiteral("x"), QString(), QString(), QString(), QString(), QString(),
                QStringLiteral("1") },
            { QStringLiteral("d"), QStringLiteral("5"), QStringLiteral("A1"), QStringLiteral("1") } });
    // C12 is covered by the cell range B12:C12 and by column C of DR_A, which lets a test see
    // which of the two hints wins.
    putTable(book, row, QStringLiteral("CR_CELL_HINT"),
        { { QString(), QStringLiteral("0"), QStringLiteral("B12:C12"), QStringLiteral("单元格提示") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_A.C"), QStringLiteral("区域列提示"),
                QStringLiteral("1") },
            { QString(), QStringLiteral("0"), QStringLiteral("A20"), QStringLiteral("区域外") } });
    // Columns D to F are the group, the checked text and the unchecked text. Group g also has a
    // region column, whose entry has no unchecked text.
    putTable(book, row, QStringLiteral("CR_CHECKBOX"),
        { { QString(), QStringLiteral("0"), QStringLiteral("G15"), QStringLiteral("g"), QStringLiteral("√"),
              QStringLiteral("×") },
            { QString(), QStringLiteral("0"), QStringLiteral("F15"), QStringLiteral("g"), QStringLiteral("√"),
                QStringLiteral("否") },
            { QString(), QStringLiteral("0"), QStringLiteral("F16"), QStringLiteral("h"), QStringLiteral("√"),
                QStringLiteral("-") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_A.D"), QStringLiteral("g"), QStringLiteral("√") } });
    putTable(book, row, QStringLiteral("CR_DATE"),
        { { QString(), QStringLiteral("0"), QStringLiteral("H15") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_A.A") } });
    // The last column decides which cells open the list: with 0 only the code cell, with 2 the
    // name column as well.
    putTable(book, row, QStringLiteral("CR_LISTVALUE"),
        { { QString(), QStringLiteral("0"), QStringLiteral("A15"), QStringLiteral("B15"), QStringLiteral("HY"),
              QString(), QStringLiteral("1"), QStringLiteral("0") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_A.A"), QStringLiteral("DR_A.B"), QStringLiteral("DQ"),
                QString(), QString(), QStringLiteral("2") } });
    // Source columns come before target columns. The second entry pairs two with one and the third
    // names a region that doesn't exist, so neither yields a list.
    putTable(book, row, QStringLiteral("CR_DYLISTVALUE"),
        { { QString(), QStringLiteral("0"), QStringLiteral("DR_A"), QStringLiteral("D15"), QStringLiteral("A.B"),
              QStringLiteral("C.D") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_A"), QStringLiteral("D16"), QStringLiteral("A.B"),
                QStringLiteral("C") },
            { QString(), QStringLiteral("0"), QStringLiteral("DR_NONE"), QStringLiteral("D17"), QStringLiteral("A"),
                QStringLiteral("C") } });
    putTable(book, row, QStringLiteral("CR_HYPERLINK"), { { QString(), QStringLiteral("0"), QStringLiteral("I15") } });
    putTable(book, row, QStringLiteral("CR_DRXML"),
        { { QStringLiteral("增加行"), QStringLiteral("DR_A"), QStringLiteral("DRXML_A"), QStringLiteral("<r>"),
            QStringLiteral("</r>"), QStringLiteral("A.B"), QStringLiteral("a.b") } });
    // Column D decides: 1 counts as passed, 0 and blank as findings. C4 has two failing rules, so
    // one cell gives two findings.
    putTable(book, row, QStringLiteral("CR_VALIDATION_RULE"),
        { { QString(), QStringLiteral("0"), QStringLiteral("C3"), QStringLiteral("1"), QStringLiteral("p"),
              QStringLiteral("ok") },
            { QString(), QStringLiteral("0"), QStringLiteral("C4"), QStringLiteral("0"), QStringLiteral("p"),
                QStringLiteral("不平"), QStringLiteral("1") },
            { QString(), QStringLiteral("0"), QStringLiteral("C4"), QStringLiteral("0"), QStringLiteral("p"),
                QStringLiteral("再查"), QStringLiteral("0") },
            { QString(), QStringLiteral("0"), QStringLiteral("B2"), QString(), QStringLiteral("p"),
                QStringLiteral("空") } });
    book.recalculate();
}

class TZarnTemplateCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.FormType = 7;
        // The quote would show up in the SQL text if the account were pasted in rather than passed
        // as a parameter.
        form.AccountID = QStringLiteral("A'1");
        form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        // CellType comes once as a string, and type 3 is one that gets no colour. The rules have
        // to be set before the engine parses, because they are queried during SetUp.
        queries.rules = { { { QStringLiteral("CellXY"), QStringLiteral("A9:B10") }, { QStringLiteral("CellType"), 1 },
                              { QStringLiteral("SheetIndex"), 0 } },
            { { QStringLiteral("CellXY"), QStringLiteral("C9") }, { QStringLiteral("CellType"), QStringLiteral("2") },
                { QStringLiteral("SheetIndex"), 0 } },
            { { QStringLiteral("CellXY"), QStringLiteral("D9") }, { QStringLiteral("CellType"), 3 },
                { QStringLiteral("SheetIndex"), 0 } } };
        Workbook source;
        buildTemplate(source);
        file = dir.path() + QStringLiteral("/cells.zws");
        // The engine gets a path and no key, so the file is written with the current form file
        // key.
        WriteFormFile(file, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        engine = std::make_unique<TZarnTemplate>(book, form, file, sources, queries);
        engine->ParseWorkbook(false);
        engine->SetCurrentSheet(kMain);
    }

    CellStyle styleAt(int col, int row) const { return book.cellStyle(kMain, col, row); }

    QTemporaryDir dir;
    QString file;
    NoSources sources;
    FetchRuleQueries queries;
    TZarnFormMD form;
    Workbook book;
    // Being declared last, it's destroyed first, before the workbook, form, sources and queries it
    // was built on.
    std::unique_ptr<TZarnTemplate> engine;
};

TEST_F(TZarnTemplateCellsTest, UnlockingAFormulaCellOfFormatFourPutsZeroAlignedRight)
{
    // B2 was locked, left-aligned and held =1+1. Unlocking drops the formula for a plain 0, as its
    // control gives no default.
    EXPECT_FALSE(styleAt(1, 1).locked);
    EXPECT_EQ(styleAt(1, 1).background, 1);
    EXPECT_EQ(book.storedText(kMain, 1, 1), QStringLiteral("0"));
    EXPECT_FALSE(book.cell(kMain, 1, 1)->hasFormula());
    EXPECT_EQ(styleAt(1, 1).alignment, HorizontalAlignment::Right);
    EXPECT_TRUE(engine->Modified());
}

TEST_F(TZarnTemplateCellsTest, MissingDefaultWritesZeroIntoNumericCellsAndEmptiesOthers)
{
    // C2 has a right-aligned numeric format, so its 5 becomes 0; D2 has no such style and its text
    // is emptied.
    EXPECT_EQ(book.storedText(kMain, 2, 1), QStringLiteral("0"));
    EXPECT_EQ(book.storedText(kMain, 3, 1), QString());
    // Already locked as asked: no colour.
    EXPECT_TRUE(styleAt(2, 1).locked);
    EXPECT_EQ(styleAt(2, 1).background, -1);
}

TEST_F(TZarnTemplateCellsTest, DefaultAndHighlightOnAnEditableCell)
{
    EXPECT_EQ(book.storedText(kMain, 4, 1), QStringLiteral("x"));
    EXPECT_FALSE(styleAt(4, 1).locked);
    // The highlight colour takes the place of 1, the colour an unlocked cell such as B2 gets
    // without it.
    EXPECT_EQ(styleAt(4, 1).background, 37);
}

TEST_F(TZarnTemplateCellsTest, RowModesHideAndShow)
{
    EXPECT_FALSE(book.sheet(kMain).isRowVisible(3));
    EXPECT_FALSE(book.sheet(kMain).isRowVisible(4));
    EXPECT_TRUE(book.sheet(kMain).isRowVisible(6));
    EXPECT_EQ(book.sheet(kMain).rowHeight(6), 20);
}

TEST_F(TZarnTemplateCellsTest, CellsStayAsTheyAreWhenTheBookIsNotProtected)
{
    Workbook other;
    // ParseWorkbook isn't called on this engine, so no control has been applied when protection
    // goes off. The table is then read and applied by hand, and B2 keeps its lock and its formula.
    TZarnTemplate t(other, form, file, sources, queries);
    other.setProtected(false);
    t.ParseControlTable(QStringLiteral("CR_CELL_CONTROL"), [](int, int, int) {});
    t.ApplyCellControls();
    EXPECT_TRUE(other.cellStyle(kMain, 1, 1).locked);
    EXPECT_TRUE(other.cell(kMain, 1, 1)->hasFormula());
}

TEST_F(TZarnTemplateCellsTest, FetchRuleCellsAreColouredByTypeAndTheQueryTakesParameters)
{
    // A9 and B10 are opposite corners of A9:B10, so the colour reaches the far end of the range,
    // not just its first cell.
    EXPECT_EQ(styleAt(0, 8).background, 37);
    EXPECT_EQ(styleAt(1, 9).background, 37);
    EXPECT_EQ(styleAt(2, 8).background, 39);
    EXPECT_EQ(styleAt(3, 8).background, -1);
    ASSERT_FALSE(queries.statements.isEmpty());
    EXPECT_FALSE(queries.statements.back().contains(QLatin1String("A'1")));
    EXPECT_EQ(queries.params.back().value(QStringLiteral("account")).toString(), QStringLiteral("A'1"));
    EXPECT_EQ(queries.params.back().value(QStringLiteral("year")).toInt(), 2026);
    EXPECT_EQ(queries.params.back().value(QStringLiteral("formType")).toInt(), 7);
    const auto cells = engine->GetFetchRuleCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1].CellXY, QStringLiteral("C9"));
    EXPECT_EQ(cells[1].CellType, 2);
    EXPECT_EQ(cells[1].SheetIndex, 0);
}

TEST_F(TZarnTemplateCellsTest, ValidationFindingsInTableOrderWithCellKeys)
{
    const auto list = engine->GetValidationRules();
    ASSERT_EQ(list.size(), 3u);
    // Keys are sheet, column and row, zero-based: C4 is 0_2_3. A key can repeat, so the result is
    // a list of pairs and both rules for C4 come back. C3 is left out, as its rule passed.
    EXPECT_EQ(list[0].first, QStringLiteral("0_2_3"));
    EXPECT_EQ(list[0].second->Description, QStringLiteral("不平"));
    EXPECT_EQ(list[1].first, QStringLiteral("0_2_3"));
    EXPECT_EQ(list[1].second->Description, QStringLiteral("再查"));
    EXPECT_EQ(list[2].first, QStringLiteral("0_1_1"));
    EXPECT_EQ(engine->GetValidationRules().size(), 3u); // read afresh, not added to
}

TEST_F(TZarnTemplateCellsTest, RegionColumnHintWinsOverTheCellHint)
{
    EXPECT_EQ(engine->GetCellHint(kMain, 2, 11), QStringLiteral("区域列提示"));
    EXPECT_EQ(engine->GetCellHint(kMain, 1, 11), QStringLiteral("单元格提示"));
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 19), QStringLiteral("区域外"));
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 11), QString());
}

TEST_F(TZarnTemplateCellsTest, ValueListsOfCellsAndRegionColumns)
{
    TZarnTemplate::ListValueCells cells;
    ASSERT_TRUE(engine->GetListValueDef(kMain, 0, 14, cells));
    EXPECT_EQ(cells.CodeTable, QStringLiteral("HY"));
    EXPECT_TRUE(cells.Multiple);
    EXPECT_EQ(cells.CodeCell, (TCellPoint { 0, 14 }));
    EXPECT_EQ(cells.NameCell, (TCellPoint { 1, 14 }));
    EXPECT_FALSE(engine->IsListValueCell(kMain, 1, 14)); // mode 0: only the code cell

    // Asked through the name column on the second region row. Both cells follow the row asked for,
    // index 12, and Multiple turns false again although the first call had set it in the same
    // struct.
    ASSERT_TRUE(engine->GetListValueDef(kMain, 1, 12, cells));
    EXPECT_EQ(cells.CodeTable, QStringLiteral("DQ"));
    EXPECT_FALSE(cells.Multiple);
    EXPECT_EQ(cells.CodeCell, (TCellPoint { 0, 12 }));
    EXPECT_EQ(cells.NameCell, (TCellPoint { 1, 12 }));
    EXPECT_FALSE(engine->IsListValueCell(kMain, 2, 12));
    EXPECT_FALSE(engine->IsListValueCell(1, 0, 14));
}

TEST_F(TZarnTemplateCellsTest, DynamicListsNeedMatchingColumnListsAndASourceRegion)
{
    QStringList target, source;
    const TOTRegion* region = nullptr;
    ASSERT_TRUE(engine->GetDyListDef(kMain, 3, 14, target, source, region));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->Name, QStringLiteral("DR_A"));
    EXPECT_EQ(source, (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    EXPECT_EQ(target, (QStringList { QStringLiteral("C"), QStringLiteral("D") }));
    EXPECT_FALSE(engine->IsDyListCell(kMain, 3, 15));
    EXPECT_FALSE(engine->IsDyListCell(kMain, 3, 16));
    EXPECT_FALSE(engine->IsDyListCell(kMain, 3, 17));
}

TEST_F(TZarnTemplateCellsTest, CheckBoxesByCellAndByRegionColumnAndGroupReset)
{
    const TOTCheckbox* box = engine->FindCheckbox(kMain, 5, 14);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Cell, QStringLiteral("F15"));
    // D13 is found through DR_A.D, and the entry comes back with its region name, not a cell
    // address.
    box = engine->FindCheckbox(kMain, 3, 12);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Cell, QStringLiteral("DR_A.D"));
    EXPECT_EQ(engine->FindCheckbox(kMain, 3, 13), nullptr);
    EXPECT_EQ(engine->FindCheckbox(kMain, 7, 14), nullptr);

    book.setCellRawText(kMain, 5, 15, QStringLiteral("√"));
    // F15 and G15 each get the unchecked text of their own entry, 否 and ×.
    engine->ResetCheckboxGroup(kMain, QStringLiteral("g"));
    EXPECT_EQ(book.storedText(kMain, 5, 14), QStringLiteral("否"));
    EXPECT_EQ(book.storedText(kMain, 6, 14), QStringLiteral("×"));
    EXPECT_EQ(book.storedText(kMain, 5, 15), QStringLiteral("√")); // other group
    EXPECT_EQ(book.storedText(kMain, 3, 12), QString()); // region column: no single cell
}

TEST_F(TZarnTemplateCellsTest, DateAndLinkCells)
{
    EXPECT_TRUE(engine->IsDateCell(kMain, 7, 14));
    EXPECT_TRUE(engine->IsDateCell(kMain, 0, 12));
    EXPECT_FALSE(engine->IsDateCell(kMain, 1, 12));
    EXPECT_FALSE(engine->IsDateCell(kMain, 0, 13));
    EXPECT_TRUE(engine->IsHyperLinkCell(kMain, 8, 14));
    EXPECT_FALSE(engine->IsHyperLinkCell(kMain, 8, 15));
}

TEST_F(TZarnTemplateCellsTest, ReloadReadsTheChangedTablesAndAddingARowReloads)
{
    // Borrowed from the engine and used across the reload and both row changes, so this test
    // counts on the region object staying alive and in place.
    const TOTRegion* hintTable = engine->ControlRegions().at(QStringLiteral("CR_CELL_HINT")).get();
    // Top + 2 is the third hint entry, A20, and column D its text. The engine answers from maps
    // built earlier, so the change isn't seen until a reload.
    book.setCellText(kControl, 3, hintTable->Top + 2, QStringLiteral("新提示"));
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 19), QStringLiteral("区域外"));
    engine->ReloadCellMaps();
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 19), QStringLiteral("新提示"));

    book.setCellText(kControl, 3, hintTable->Top + 2, QStringLiteral("再改"));
    ASSERT_TRUE(engine->IsDynamicRegionCell(kMain, 0, 11));
    // Adding a row reloads the maps on its own. A20 in the table is plain text, so the hint stays
    // at row index 19 even though DR_A has grown.
    ASSERT_TRUE(engine->AddDynamicRow(kMain));
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 19), QStringLiteral("再改"));
    book.setCellText(kControl, 3, hintTable->Top + 2, QStringLiteral("删后"));
    // DR_A covers row indexes 11 to 13 once a row has been added, so 13 is its last row.
    ASSERT_TRUE(engine->DeleteDynamicRow(kMain, 13));
    EXPECT_EQ(engine->GetCellHint(kMain, 0, 19), QStringLiteral("删后"));
    // Same numbers as in the tables: reloading replaces the entries instead of adding to them.
    EXPECT_EQ(engine->Checkboxes().size(), 4u);
    EXPECT_EQ(engine->Dates().size(), 2u);
}

struct InputCase {
    const char* name;
    int format;
    HorizontalAlignment align;
    QString raw; // entered as raw text unless empty
    double number; // entered as a number when `raw` is empty
    QString expected; // the correction
    // Null means that the cell keeps the text it had before the check.
    QString storedAfter;
};

class CheckCellInputTest : public TZarnTemplateCellsTest, public ::testing::WithParamInterface<InputCase> { };

TEST_P(CheckCellInputTest, FollowsTheNumberFormat)
{
    const InputCase& c = GetParam();
    constexpr int col = 10, row = 30;
    style(book, col, row, c.format, c.align, false);
    if (c.raw.isEmpty())
        book.setCellValue(kMain, col, row, workbook::CellValue::number(c.number));
    else
        book.setCellRawText(kMain, col, row, c.raw);
    const QString before = book.storedText(kMain, col, row);
    // An accepted input gives an empty correction. A rejected one gives a replacement that is only
    // returned: those cases expect the cell itself unchanged.
    EXPECT_EQ(engine->CheckCellInput(kMain, col, row), c.expected);
    EXPECT_EQ(book.storedText(kMain, col, row), c.storedAfter.isNull() ? before : c.storedAfter);
}

const auto R = HorizontalAlignment::Right;
const auto L = HorizontalAlignment::Left;
const auto G = HorizontalAlignment::General;

// Format 1 takes plain digits, so a sign, a fraction or full-width digits are turned down.
// Accepted text under formats 2 and 4 is stored as a number without comma or plus sign and rounded
// to two decimals, halves away from zero: -0.125 becomes -0.13, not -0.12. Format 0 is checked
// when right-aligned but not when left-aligned, and formats 9 and 49 accept abc and <a& unchecked.
// Case names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckCellInputTest,
    ::testing::Values(InputCase { "Integer12", 1, G, {}, 12, {}, {} },
        InputCase { "IntegerNegative", 1, G, {}, -12, QStringLiteral("0"), {} },
        InputCase { "IntegerFraction", 1, G, {}, 12.5, QStringLiteral("0"), {} },
        InputCase { "IntegerFullWidthDigits", 1, G, QStringLiteral("１２"), 0, QStringLiteral("0"), {} },
        InputCase { "ThousandsWithComma", 4, R, QStringLiteral("1,234.5"), 0, {}, QStringLiteral("1234.5") },
        InputCase { "ThousandsNumber", 4, R, {}, 12, {}, {} },
        InputCase { "ThousandsCommaLetter", 4, R, QStringLiteral("1,2a"), 0, QStringLiteral("0.0"), {} },
        InputCase { "ThousandsLetters", 4, R, QStringLiteral("abc"), 0, QStringLiteral("0.0"), {} },
        InputCase { "DecimalSigned", 2, R, QStringLiteral("+3"), 0, {}, QStringLiteral("3") },
        InputCase { "DecimalNegative", 2, R, QStringLiteral("-0.125"), 0, {}, QStringLiteral("-0.13") },
        InputCase { "GeneralRightSigned", 0, R, QStringLiteral("+3.25"), 0, {}, {} },
        InputCase { "GeneralRightLetters", 0, R, QStringLiteral("abc"), 0, QStringLiteral("0.0"), {} },
        InputCase { "GeneralLeftNotChecked", 0, L, QStringLiteral("abc"), 0, {}, {} },
        InputCase { "PercentAccepted", 10, R, {}, 0.125, {}, QStringLiteral("12.5%") },
        InputCase { "PercentWithoutSign", 10, R, QStringLiteral("12.5"), 0, QStringLiteral("0.0"), {} },
        InputCase { "FormatNineNeverChecked", 9, R, QStringLiteral("abc"), 0, {}, {} },
        InputCase { "TextFormatNeverChecked", 49, L, QStringLiteral("<a&"), 0, {}, {} }),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

struct AmountCase {
    const char* name;
    int format;
    QString entered; // raw text, as the editor leaves it
    double amount; // the number kept
    QString shown;
};

class AcceptedAmountTest : public TZarnTemplateCellsTest, public ::testing::WithParamInterface<AmountCase> { };

TEST_P(AcceptedAmountTest, StaysANumberThatSumsCount)
{
    const AmountCase& c = GetParam();
    constexpr int col = 10, row = 30; // K31, summed with K32 in L31
    style(book, col, row, c.format, R, false);
    style(book, col, row + 1, c.format, R, false);
    book.setCellValue(kMain, col, row + 1, workbook::CellValue::number(1));
    // Entered while K31 is still empty, so the sum has to follow the later input. A cell left as
    // text wouldn't count: 1,234.5 and the 1 in K32 have to give 1235.5.
    book.setCellText(kMain, col + 1, row, QStringLiteral("=SUM(K31:K32)"));
    book.setCellRawText(kMain, col, row, c.entered);

    EXPECT_EQ(engine->CheckCellInput(kMain, col, row), QString());
    const workbook::CellValue kept = book.value(kMain, col, row);
    ASSERT_TRUE(kept.isNumber());
    // The kept number is rounded, not only its display: 7.006 becomes 7.01, and the sum is 8.01.
    EXPECT_DOUBLE_EQ(kept.numberValue(), c.amount);
    EXPECT_EQ(book.displayText(kMain, col, row), c.shown);
    const workbook::CellValue sum = book.value(kMain, col + 1, row);
    ASSERT_TRUE(sum.isNumber());
    EXPECT_DOUBLE_EQ(sum.numberValue(), c.amount + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedAmountTest,
    ::testing::Values(AmountCase { "ThousandsWhole", 4, QStringLiteral("1300000"), 1300000, QStringLiteral("1,300,000.00") },
        AmountCase { "ThousandsWithCommas", 4, QStringLiteral("1,234.5"), 1234.5, QStringLiteral("1,234.50") },
        AmountCase { "ThousandsRounded", 4, QStringLiteral("7.006"), 7.01, QStringLiteral("7.01") },
        AmountCase { "DecimalSigned", 2, QStringLiteral("+3"), 3, QStringLiteral("3.00") },
        AmountCase { "DecimalNegativeRounded", 2, QStringLiteral("-0.125"), -0.13, QStringLiteral("-0.13") }),
    [](const ::testing::TestParamInfo<AmountCase>& info) { return std::string(info.param.name); });

// The typed text is checked, not the number the workbook read it as: an
// exponent and a 16th digit no longer show in that number's text.
TEST_F(TZarnTemplateCellsTest, TheTypedTextIsCheckedNotTheNumberMadeOfIt)
{
    style(book, 10, 30, 4, R, false);
    // The workbook reads 1e3 as the number 1000, whose text passes. Given the typed text as well,
    // the check finds the letter and rejects it.
    book.setCellText(kMain, 10, 30, QStringLiteral("1e3"));
    EXPECT_EQ(engine->CheckCellInput(kMain, 10, 30), QString());
    EXPECT_EQ(engine->CheckCellInput(kMain, 10, 30, QStringLiteral("1e3")), QStringLiteral("0.0"));
    book.setCellText(kMain, 10, 30, QStringLiteral("1,234.5"));
    EXPECT_EQ(engine->CheckCellInput(kMain, 10, 30, QStringLiteral("1,234.5")), QString());
    EXPECT_EQ(book.value(kMain, 10, 30).numberValue(), 1234.5);
}

TEST_F(TZarnTemplateCellsTest, LockedCellIsNotChecked)
{
    // Format 1 allows digits only, so abc would be answered with 0 if the cell were editable.
    style(book, 10, 30, 1, G, true);
    book.setCellRawText(kMain, 10, 30, QStringLiteral("abc"));
    EXPECT_EQ(engine->CheckCellInput(kMain, 10, 30), QString());
}

TEST(TZarnTemplateCellsStatic, CheckTextByRegex)
{
    // An empty result means a match; otherwise the third argument comes back. The anchors make the
    // whole text count: the blank in 12 3 fails it, while the bare pattern 1 is found inside a1b.
    const QString digits = QStringLiteral(R"(^\d+$)");
    EXPECT_EQ(TZarnTemplate::CheckTextByRegex(QStringLiteral("123"), digits, QStringLiteral("0")), QString());
    EXPECT_EQ(
        TZarnTemplate::CheckTextByRegex(QStringLiteral("12 3"), digits, QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(TZarnTemplate::CheckTextByRegex(QStringLiteral("a1b"), QStringLiteral("1"), QStringLiteral("r")),
        QString()); // anywhere in the subject
}

TEST(TZarnTemplateCellsStatic, GetNumericText)
{
    // Commas are dropped and the rest is kept as it stands, letters included, provided there's a
    // digit in it. Without one, as in a lone minus, the result is empty.
    EXPECT_EQ(TZarnTemplate::GetNumericText(QStringLiteral("1,234.50")), QStringLiteral("1234.50"));
    EXPECT_EQ(TZarnTemplate::GetNumericText(QStringLiteral("abc")), QString());
    EXPECT_EQ(TZarnTemplate::GetNumericText(QStringLiteral("-")), QString());
    EXPECT_EQ(TZarnTemplate::GetNumericText(QString()), QString());
    EXPECT_EQ(TZarnTemplate::GetNumericText(QStringLiteral("a1,b")), QStringLiteral("a1b"));
}

struct NonZeroCase {
    const char* name;
    int format;
    HorizontalAlignment align;
    double number;
    bool expected;
};

class IsNonZeroCellTest : public TZarnTemplateCellsTest, public ::testing::WithParamInterface<NonZeroCase> { };

TEST_P(IsNonZeroCellTest, ByDisplayText)
{
    const NonZeroCase& c = GetParam();
    style(book, 10, 30, c.format, c.align, false);
    book.setCellValue(kMain, 10, 30, workbook::CellValue::number(c.number));
    EXPECT_EQ(engine->IsNonZeroCell(kMain, 10, 30), c.expected) << book.displayText(kMain, 10, 30).toStdString();
}

// The displayed text decides, not the number: 0.001 shows as 0.00 under format 4 and counts as
// zero, while 0.0001 under format 10 still shows a non-zero percentage. Format 0 gives true
// right-aligned and false left-aligned for the same 3, and format 9 gives false even for 1.
INSTANTIATE_TEST_SUITE_P(Cases, IsNonZeroCellTest,
    ::testing::Values(NonZeroCase { "PercentZero", 10, R, 0.0, false },
        NonZeroCase { "PercentSmall", 10, R, 0.0001, true }, NonZeroCase { "ThousandsLarge", 4, R, 1234.5, true },
        NonZeroCase { "ThousandsRoundsToZero", 4, R, 0.001, false },
        NonZeroCase { "DecimalNegative", 2, G, -0.5, true }, NonZeroCase { "IntegerZero", 1, G, 0, false },
        NonZeroCase { "IntegerSeven", 1, G, 7, true }, NonZeroCase { "GeneralRight", 0, R, 3, true },
        NonZeroCase { "GeneralLeft", 0, L, 3, false }, NonZeroCase { "FormatNine", 9, R, 1, false }),
    [](const ::testing::TestParamInfo<NonZeroCase>& info) { return std::string(info.param.name); });

TEST_F(TZarnTemplateCellsTest, IsNonZeroCellOfTextOrEmptyIsFalse)
{
    style(book, 10, 30, 2, R, false);
    EXPECT_FALSE(engine->IsNonZeroCell(kMain, 10, 30));
    book.setCellRawText(kMain, 10, 30, QStringLiteral("abc"));
    EXPECT_FALSE(engine->IsNonZeroCell(kMain, 10, 30));
}

TEST_F(TZarnTemplateCellsTest, ClearCellToZero)
{
    int events = 0;
    // SetUp leaves the engine modified, so the flag is cleared first; the handler is attached
    // afterwards and counts just the calls below.
    engine->SetModified(false);
    engine->OnModified = [&](TZarnTemplate&) { ++events; };

    style(book, 10, 30, 2, R, false);
    book.setCellValue(kMain, 10, 30, workbook::CellValue::number(5));
    // Format 2 leaves the 5 in place, yet the flag is set and the event fires once.
    engine->ClearCellToZero(kMain, 10, 30);
    EXPECT_EQ(book.storedText(kMain, 10, 30), QStringLiteral("5")); // format 2 keeps its text
    EXPECT_TRUE(engine->Modified());
    EXPECT_EQ(events, 1);

    style(book, 11, 30, 4, R, false);
    book.setCellValue(kMain, 11, 30, workbook::CellValue::number(5));
    engine->ClearCellToZero(kMain, 11, 30);
    EXPECT_EQ(book.storedText(kMain, 11, 30), QStringLiteral("0"));
    EXPECT_EQ(book.value(kMain, 11, 30).numberValue(), 0.0);

    engine->SetModified(false);
    style(book, 12, 30, 1, R, true);
    book.setCellValue(kMain, 12, 30, workbook::CellValue::number(5));
    engine->ClearCellToZero(kMain, 12, 30);
    EXPECT_EQ(book.storedText(kMain, 12, 30), QStringLiteral("5"));
    EXPECT_FALSE(engine->Modified());

    style(book, 13, 30, 1, R, false);
    book.setCellValue(kMain, 13, 30, workbook::CellValue::number(5));
    // This cell is unlocked, so it's the read-only book that stops the call.
    book.setReadOnly(true);
    engine->ClearCellToZero(kMain, 13, 30);
    EXPECT_EQ(book.storedText(kMain, 13, 30), QStringLiteral("5"));
    EXPECT_FALSE(engine->Modified());
}

TEST_F(TZarnTemplateCellsTest, SetCellTextWritesTheBottomRightCellWithAnalysis)
{
    // A range is reduced to its last cell, L32 at column 11, row 31. No cell is created at K31,
    // which is why cell() gives null there.
    engine->SetCellText(kMain, QStringLiteral("K31:L32"), QStringLiteral("=1+2"));
    EXPECT_TRUE(book.cell(kMain, 11, 31)->hasFormula());
    EXPECT_EQ(book.value(kMain, 11, 31).numberValue(), 3.0);
    EXPECT_EQ(book.cell(kMain, 10, 30), nullptr);
    engine->SetCellText(kMain, QStringLiteral("K30"), QStringLiteral("12"));
    EXPECT_TRUE(book.value(kMain, 10, 29).isNumber());
    engine->SetCellText(7, QStringLiteral("K30"), QStringLiteral("x")); // no such page: nothing
}

TEST_F(TZarnTemplateCellsTest, ParseSheetCellRef)
{
    int sheet = 9, col = -1, row = -1;
    engine->ParseSheetCellRef(QStringLiteral("控制!B3"), sheet, col, row);
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    engine->ParseSheetCellRef(QStringLiteral("0!C4"), sheet, col, row);
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 3);
    // The part before ! may be a caption or an index. An unknown caption gives -1 without an
    // exception, and without a sheet part the caller's value, here 5, stays.
    engine->ParseSheetCellRef(QStringLiteral("其他!B3"), sheet, col, row);
    EXPECT_EQ(sheet, -1);
    sheet = 5;
    engine->ParseSheetCellRef(QStringLiteral("B3"), sheet, col, row);
    EXPECT_EQ(sheet, 5);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    try {
        engine->ParseSheetCellRef(QStringLiteral("B"), sheet, col, row);
        FAIL() << "no exception";
    } catch (const TOTException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Invalid cell point string: B"))) << e.Message().toStdString();
    }
    EXPECT_THROW(engine->ParseSheetCellRef(QStringLiteral("控制!"), sheet, col, row), TOTException);
    EXPECT_EQ(engine->FindSheetByCaption(QStringLiteral("主表")), 0);
    // A caption has to match in full; 主 is just the start of 主表.
    EXPECT_EQ(engine->FindSheetByCaption(QStringLiteral("主")), -1);
}

} // namespace
