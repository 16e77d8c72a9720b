// Dynamic row regions over the generated template "dynamic-rows":
// sheet 0 "明细" holds DR_A (row 4, one row) and DR_B (rows 7-8, a hidden
// model row 9 under it); sheet 2 "XML" is the XML template with DRXML_A
// (rows 5-6) above DRXML_B (row 14).

#include "TemplateFixture.h"

#include "WorkbookStream.h"

namespace {

// Drives the template engine through adding, deleting, saving and reloading rows of dynamic
// regions, and checks the workbook after each step. Each test starts from a freshly opened
// template with the page sheet current. Asking for the state of a cell also makes its region the
// current one, and the add and delete calls then act on that region. A change shows in several
// places that must agree: the engine's region bounds, the workbook's named rectangles, the XML
// lines and the added-row records. Column and row arguments count from 0, while formulas and the n
// attribute count rows from 1.
constexpr int kPage = 0;
constexpr int kXml = 2;

class TZarnTemplateDynaRowsTest : public TemplateFixture {
protected:
    void SetUp() override
    {
        openTemplate(QStringLiteral("dynamic-rows"));
        // Regions are looked up on the current sheet only, so the lookups in the tests depend on
        // this call.
        engine->SetCurrentSheet(kPage);
    }
    const TOTRegion& dyn(const char* name) const { return *engine->DynamicRegions().at(QLatin1String(name)); }
    const TOTRegion& xml(const char* name) const { return *engine->XmlRegions().at(QLatin1String(name)); }
    // The workbook's own rectangle for the name, held apart from the engine's Top and Bottom; the
    // tests compare both because a row change has to move the two together.
    workbook::CellRect nameRect(const char* name) const { return book.findName(QLatin1String(name))->rect; }
    // Adds a row to the region of the cell, as the editor's menu does.
    void addAt(int col, int row)
    {
        bool canAdd = false, canDelete = false;
        // This call also selects the region that AddDynamicRow extends. A failed ASSERT leaves
        // only this helper, so the calling test runs on without the added row.
        ASSERT_TRUE(engine->GetDynamicRegionState(kPage, col, row, canAdd, canDelete));
        ASSERT_TRUE(canAdd);
        EXPECT_TRUE(engine->AddDynamicRow(kPage));
    }
    QString xmlText(int col, int row) const { return book.displayText(kXml, col, row); }
};

TEST_F(TZarnTemplateDynaRowsTest, CurrentSheetListsItsRegionsByName)
{
    EXPECT_EQ(engine->CurrentSheetRegions(), (QStringList{QStringLiteral("DR_A"), QStringLiteral("DR_B")}));
    EXPECT_EQ(engine->FindDynamicRegionAt(kPage, 2, 7)->Name, QStringLiteral("DR_B"));
    // Column 3 lies just outside, as the regions span columns 0 to 2.
    EXPECT_EQ(engine->FindDynamicRegionAt(kPage, 3, 3), nullptr);
    EXPECT_EQ(engine->FindDynamicRegionAt(1, 0, 3), nullptr);  // not the current sheet
    TZarnTemplate::RegionCaptions captions;
    engine->GetAddableRegions(kPage, captions);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].first, QStringLiteral("增加明细"));
    EXPECT_EQ(captions[1].second->Name, QStringLiteral("DR_B"));
}

TEST_F(TZarnTemplateDynaRowsTest, StateOfAOneRowRegionAllowsAddingOnly)
{
    // Both flags start true, so the false values below show that the call writes them even when
    // the cell is in no region.
    bool canAdd = true, canDelete = true;
    EXPECT_FALSE(engine->GetDynamicRegionState(kPage, 1, 1, canAdd, canDelete));
    EXPECT_FALSE(canAdd);
    EXPECT_FALSE(canDelete);
    EXPECT_TRUE(engine->GetDynamicRegionState(kPage, 1, 3, canAdd, canDelete));
    EXPECT_TRUE(canAdd);
    EXPECT_FALSE(canDelete);  // the last row of a one-row region stays
    EXPECT_EQ(engine->CurrentRegion(), QStringLiteral("DR_A"));
    // Type 2 (no record kept): the last row of two can go.
    EXPECT_TRUE(engine->GetDynamicRegionState(kPage, 0, 7, canAdd, canDelete));
    EXPECT_TRUE(canDelete);
    // Row 6 is the upper of the two rows; only the bottom row of a region can be deleted.
    EXPECT_TRUE(engine->GetDynamicRegionState(kPage, 0, 6, canAdd, canDelete));
    EXPECT_FALSE(canDelete);
}

TEST_F(TZarnTemplateDynaRowsTest, AddingATypeOneRowInsertsFiveXmlRowsAndMovesWhatIsBelow)
{
    addAt(1, 3);
    EXPECT_EQ(dyn("DR_A").Bottom, 4);
    EXPECT_EQ(nameRect("DR_A"), (workbook::CellRect{0, 3, 2, 4}));
    EXPECT_EQ(dyn("DR_B").Top, 7);  // the lower region moves down one row
    EXPECT_EQ(nameRect("DR_B"), (workbook::CellRect{0, 7, 2, 8}));
    // The model is the region's last row: values and formulas, adjusted.
    EXPECT_EQ(book.displayText(kPage, 1, 4), QStringLiteral("100"));
    // The formula moves with its row: index 4 is row 5, hence B5, and the XML line further down
    // shows 100*2 = 200.
    EXPECT_EQ(book.storedText(kPage, 2, 4), QStringLiteral("=B5*2"));
    EXPECT_EQ(book.sheet(kPage).rowHeight(4), book.sheet(kPage).rowHeight(3));
    EXPECT_TRUE(book.isProtected());
    EXPECT_TRUE(engine->Modified());

    // Head, three tag lines and tail right after DRXML_A's old bottom.
    EXPECT_EQ(xmlText(0, 6), QStringLiteral("<row page=\"明细\" n=\"5\">"));
    EXPECT_EQ(xmlText(1, 8), QStringLiteral("<je>100</je>"));
    EXPECT_EQ(xmlText(1, 9), QStringLiteral("<se>200</se>"));
    EXPECT_EQ(xmlText(0, 10), QStringLiteral("</row>"));
    EXPECT_EQ(xml("DRXML_A").Bottom, 10);
    EXPECT_EQ(nameRect("DRXML_A"), (workbook::CellRect{0, 4, 1, 10}));
    // Five lines go in at 6 to 10, so DRXML_B moves from 13 to 18.
    EXPECT_EQ(xml("DRXML_B").Top, 18);
    EXPECT_EQ(nameRect("DRXML_B"), (workbook::CellRect{0, 18, 0, 18}));
    const auto& record = *engine->DynaRows().at(QStringLiteral("DR_A.1"));
    EXPECT_EQ(record.XmlRegion, QStringLiteral("DRXML_A"));
    EXPECT_EQ(record.Top, 6);
    EXPECT_EQ(record.Bottom, 10);

    // A value with markup characters is escaped by the line's formula.
    book.setCellText(kPage, 0, 4, QStringLiteral("x&y<z>"));
    EXPECT_EQ(xmlText(1, 7), QStringLiteral("<xh>x&amp;y&lt;z&gt;</xh>"));
}

TEST_F(TZarnTemplateDynaRowsTest, DeletingTheAddedRowRemovesItsXmlRowsAndMovesEverythingBack)
{
    // Taken before any row is added, so the comparison at the end proves that add and delete
    // cancel out byte for byte in the exported XML.
    const QByteArray before = engine->BuildFormDataXml()->data();
    addAt(1, 3);
    addAt(1, 4);
    EXPECT_EQ(engine->DynaRows().at(QStringLiteral("DR_A.2"))->Top, 11);
    bool canAdd = false, canDelete = false;
    ASSERT_TRUE(engine->GetDynamicRegionState(kPage, 1, 5, canAdd, canDelete));
    ASSERT_TRUE(canDelete);
    // Row 4 was added too, but row 5 now lies below it, so added rows must be deleted from the
    // bottom up.
    EXPECT_FALSE(engine->GetDynamicRegionState(kPage, 1, 4, canAdd, canDelete) && canDelete);
    engine->SetCurrentRegion(QStringLiteral("DR_A"));
    EXPECT_TRUE(engine->DeleteDynamicRow(kPage, 5));
    EXPECT_EQ(engine->DynaRows().count(QStringLiteral("DR_A.2")), 0u);
    EXPECT_EQ(xml("DRXML_A").Bottom, 10);
    EXPECT_EQ(xml("DRXML_B").Top, 18);
    EXPECT_TRUE(engine->DeleteDynamicRow(kPage, 4));
    EXPECT_TRUE(engine->DynaRows().empty());
    EXPECT_EQ(dyn("DR_A").Bottom, 3);
    EXPECT_EQ(nameRect("DR_B"), (workbook::CellRect{0, 6, 2, 7}));
    EXPECT_EQ(nameRect("DRXML_A"), (workbook::CellRect{0, 4, 1, 5}));
    EXPECT_EQ(nameRect("DRXML_B"), (workbook::CellRect{0, 13, 0, 13}));
    EXPECT_TRUE(book.isProtected());
    EXPECT_EQ(engine->BuildFormDataXml()->data(), before);
}

TEST_F(TZarnTemplateDynaRowsTest, HiddenRowUnderTheRegionIsTheModelAndTypeTwoLinesStay)
{
    addAt(0, 7);
    EXPECT_EQ(dyn("DR_B").Bottom, 8);
    EXPECT_EQ(dyn("DR_A").Bottom, 3);  // the upper region stays
    EXPECT_EQ(book.displayText(kPage, 0, 8), QStringLiteral("模型"));
    // The new row takes index 8, where the hidden model was, and pushes the model to 9; B9 is thus
    // the new row's own cell.
    EXPECT_EQ(book.storedText(kPage, 2, 8), QStringLiteral("=B9*3+1"));
    EXPECT_TRUE(book.sheet(kPage).isRowHidden(9));
    EXPECT_FALSE(book.sheet(kPage).isRowHidden(8));
    EXPECT_EQ(xmlText(0, 14), QStringLiteral("<b>"));
    EXPECT_EQ(xmlText(0, 16), QStringLiteral("</b>"));
    // Three lines are added here, 14 to 16: head, one tag line and tail.
    EXPECT_EQ(xml("DRXML_B").Bottom, 16);
    EXPECT_EQ(xml("DRXML_A").Bottom, 5);
    EXPECT_TRUE(engine->DynaRows().empty());  // type 2 keeps no record

    bool canAdd = false, canDelete = false;
    ASSERT_TRUE(engine->GetDynamicRegionState(kPage, 0, 8, canAdd, canDelete));
    ASSERT_TRUE(canDelete);
    EXPECT_TRUE(engine->DeleteDynamicRow(kPage, 8));
    EXPECT_EQ(dyn("DR_B").Bottom, 7);
    // The bottom does not return to 13, unlike a type 1 region, whose record is removed together
    // with its lines.
    EXPECT_EQ(xml("DRXML_B").Bottom, 16);  // its lines remain
}

TEST_F(TZarnTemplateDynaRowsTest, RegionWhoseFirstRowIsHiddenGivesNewRowsHeightTwenty)
{
    // Row 3 is the only row of DR_A, so no visible row is left to give a height.
    book.sheet(kPage).setRowHidden(3, true);
    engine->SetCurrentRegion(QStringLiteral("DR_A"));
    EXPECT_TRUE(engine->AddDynamicRow(kPage));
    EXPECT_EQ(book.sheet(kPage).rowHeight(4), 20);
}

TEST_F(TZarnTemplateDynaRowsTest, AddedRowRecordsSurviveSaveAndLoadInKeyOrder)
{
    // Each pass asks at the current last row, 3 to 13, so the region ends at row 14. Eleven rows
    // are enough to make key order differ from number order.
    for (int i = 0; i < 11; ++i)
        addAt(1, 3 + i);
    const QString saved = dir.path() + QStringLiteral("/saved.zws");
    engine->SaveToFile(saved);
    const auto table = *book.findName(QStringLiteral("CR_DRXML_DYNAROWS"));
    EXPECT_EQ(table.rect.top, 29);
    EXPECT_EQ(table.rect.bottom, 39);
    QStringList offsets;
    for (int row = 29; row <= 39; ++row)
        offsets << book.displayText(table.sheet, 2, row);
    // Keys sort as text, so DR_A.10 and DR_A.11 come before DR_A.2.
    EXPECT_EQ(offsets.join(QLatin1Char(',')), QStringLiteral("1,10,11,2,3,4,5,6,7,8,9"));

    file = saved;
    workbook::Workbook again;
    auto reopened = reopen(again);
    ASSERT_EQ(reopened->DynaRows().size(), 11u);
    // The first engine still holds its records and supplies the expected values for the reloaded
    // ones.
    for (const auto& [key, record] : engine->DynaRows()) {
        const auto& read = *reopened->DynaRows().at(key);
        EXPECT_EQ(read.Region, record->Region);
        EXPECT_EQ(read.Offset, record->Offset);
        EXPECT_EQ(read.Top, record->Top);
        EXPECT_EQ(read.Bottom, record->Bottom);
    }
    // The last added row can still be deleted with its XML lines.
    reopened->SetCurrentSheet(kPage);
    bool canAdd = false, canDelete = false;
    ASSERT_TRUE(reopened->GetDynamicRegionState(kPage, 1, 14, canAdd, canDelete));
    ASSERT_TRUE(canDelete);
    const int xmlBottom = reopened->XmlRegions().at(QStringLiteral("DRXML_A"))->Bottom;
    EXPECT_TRUE(reopened->DeleteDynamicRow(kPage, 14));
    EXPECT_EQ(reopened->XmlRegions().at(QStringLiteral("DRXML_A"))->Bottom, xmlBottom - 5);
    EXPECT_EQ(reopened->DynaRows().count(QStringLiteral("DR_A.11")), 0u);
}

TEST_F(TZarnTemplateDynaRowsTest, SavingWithoutRecordsKeepsOneEmptyRow)
{
    engine->SaveDynaRows();
    const auto table = *book.findName(QStringLiteral("CR_DRXML_DYNAROWS"));
    EXPECT_EQ(table.rect.top, 29);
    // The table keeps its first row, 29, even with nothing to store, so the name still has a
    // rectangle.
    EXPECT_EQ(table.rect.bottom, 29);
    EXPECT_TRUE(book.displayText(table.sheet, 1, 29).isEmpty());
    EXPECT_TRUE(book.isProtected());
}

} // namespace
