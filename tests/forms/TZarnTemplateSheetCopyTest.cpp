// Sheet copies over the generated template "structure" (eight pages): page 3
// "附表" is repeatable; it holds the region DR_X whose XML lines DRXML_X lie
// in the block XML_FB of the last page "XML", and it has value-list, check
// box and date rows in the control tables of page 6 "控制".

#include "TemplateFixture.h"

#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "QtPrinters.h"

namespace {

// Sheet, column and row indexes here count from 0, so the eight template pages are 0 to 7 and the
// first copy gets index 8.
constexpr int kSource = 3;
constexpr int kControl = 6;
constexpr int kXml = 7;

// The tests read each result from two sides: the engine's records, and the workbook's names and
// cells that those records have to agree with. The helpers below cover the workbook side.
class TZarnTemplateSheetCopyTest : public TemplateFixture {
protected:
    // Runs before each test on a new fixture object, so every test starts from eight pages and its
    // first copy is page 8 again.
    void SetUp() override { openTemplate(QStringLiteral("structure")); }

    workbook::CellRect nameRect(const QString& name) const
    {
        // An unknown name gives a rectangle of -1 values, so a missing name shows up as a failed
        // comparison instead of a null dereference.
        const workbook::DefinedName* n = book.findName(name);
        return n ? n->rect : workbook::CellRect{-1, -1, -1, -1};
    }
    int nameSheet(const QString& name) const
    {
        const workbook::DefinedName* n = book.findName(name);
        return n ? n->sheet : -1;
    }
    // Column comes first, then row, both counted from 0 on the control page.
    QString control(int col, int row) const { return book.displayText(kControl, col, row); }
    // The engine delivers GBK bytes. They are decoded here so that tags can be counted as text,
    // and encoded again where CheckFormDataXml needs bytes.
    QString formDataXml() const { return gbk::Decode(engine->BuildFormDataXml()->data()); }
};

TEST_F(TZarnTemplateSheetCopyTest, CopyOfPageThreeIsPageEightWithRegionsAndXmlBlock)
{
    ASSERT_EQ(book.sheetCount(), 8);
    const int page = engine->AddSheetCopy(kSource);
    // The index returned here becomes the suffix of the copied names (DR_X_8, XML_FB_8), while the
    // caption suffix counts separately and starts at -1.
    EXPECT_EQ(page, 8);
    EXPECT_EQ(book.sheet(page).caption(), QStringLiteral("附表-1"));
    EXPECT_EQ(book.activeSheet(), page);
    EXPECT_EQ(engine->CurrentSheet(), page);
    EXPECT_TRUE(engine->Modified());
    EXPECT_TRUE(book.isProtected());
    // Copying a page must leave no entry in the workbook's history.
    EXPECT_TRUE(book.history().entries().empty());

    // The page itself: values, formulas, rows.
    EXPECT_EQ(book.displayText(page, 2, 3), QStringLiteral("10"));
    // Column 3, row 4 is cell D5. The relative reference keeps its text and so reads C5 of the
    // copy itself.
    EXPECT_EQ(book.storedText(page, 3, 4), QStringLiteral("=C5*2"));
    EXPECT_EQ(book.displayText(page, 3, 4), QStringLiteral("40"));
    EXPECT_FALSE(book.sheet(page).isRowVisible(6));
    EXPECT_EQ(book.sheet(page).rowHeight(3), book.sheet(kSource).rowHeight(3));

    // The region, its record and its CR_DRXML row.
    EXPECT_EQ(nameSheet(QStringLiteral("DR_X_8")), page);
    // The order is left, top, right, bottom: columns A to D, sheet rows 4 to 6.
    EXPECT_EQ(nameRect(QStringLiteral("DR_X_8")), (workbook::CellRect{0, 3, 3, 5}));
    const TOTRegion& region = *engine->DynamicRegions().at(QStringLiteral("DR_X_8"));
    EXPECT_EQ(region.SheetIndex, page);
    // The copied record must keep the derived type, not just the base fields of TOTRegion.
    EXPECT_NE(dynamic_cast<const TOTDynaRegion*>(&region), nullptr);
    EXPECT_EQ(engine->CurrentSheetRegions(), QStringList{QStringLiteral("DR_X_8")});
    const TOTDRXMLDef& def = *engine->DrXmlDefs().at(QStringLiteral("DR_X_8"));
    EXPECT_EQ(def.XmlRegion, QStringLiteral("DRXML_X_8"));
    EXPECT_EQ(def.Tags, (QStringList{QStringLiteral("xh"), QStringLiteral("mc"), QStringLiteral("je")}));
    // The row is taken from the definition, not written as a number, because the tables on this
    // page shift when one above them grows.
    EXPECT_EQ(control(0, def.Row), QStringLiteral("增加明细"));
    EXPECT_EQ(control(1, def.Row), QStringLiteral("DR_X_8"));
    EXPECT_EQ(control(2, def.Row), QStringLiteral("DRXML_X_8"));
    EXPECT_EQ(control(3, def.Row), QStringLiteral("<row>"));
    // The source's row moved with its table when the sheet controls grew.
    const TOTDRXMLDef& old = *engine->DrXmlDefs().at(QStringLiteral("DR_X"));
    EXPECT_EQ(control(1, old.Row), QStringLiteral("DR_X"));
    // The table's name has to stretch over the new row; a row outside it would not belong to the
    // table.
    EXPECT_EQ(nameRect(QStringLiteral("CR_DRXML")), (workbook::CellRect{0, old.Row, 8, def.Row}));

    // The XML block repeated right under itself, pointing at the copy.
    EXPECT_EQ(nameRect(QStringLiteral("XML_FB_8")), (workbook::CellRect{0, 11, 1, 17}));
    EXPECT_EQ(nameRect(QStringLiteral("DRXML_X_8")), (workbook::CellRect{0, 12, 1, 15}));
    EXPECT_EQ(engine->XmlRegions().at(QStringLiteral("DRXML_X_8"))->Top, 12);
    // The hyphen in the new caption makes quotes necessary around the sheet name. The source's
    // formula below must go on pointing at the source page without them.
    EXPECT_EQ(book.storedText(kXml, 1, 13), QStringLiteral("=\"<je>\"&'附表-1'!$C$4&\"</je>\""));
    EXPECT_EQ(book.storedText(kXml, 1, 6), QStringLiteral("=\"<je>\"&附表!$C$4&\"</je>\""));
    const QString out = formDataXml();
    EXPECT_TRUE(CheckFormDataXml(gbk::Encode(out)).isEmpty()) << out.toStdString();
    // One fb element comes from the source block and one from the copy.
    EXPECT_EQ(out.count(QStringLiteral("<fb>")), 2);
}

TEST_F(TZarnTemplateSheetCopyTest, CopyHasItsSheetControlRowAndIsNotExportedOnItsOwn)
{
    QStringList repeatable;
    engine->GetRepeatableSheets(repeatable);
    EXPECT_EQ(repeatable, QStringList{QStringLiteral("附表=3")});
    const int page = engine->AddSheetCopy(kSource);
    // The copy's record is appended, so it is the last one, just as its row is the last of the
    // table.
    const TOTSheetControl& c = *engine->SheetControls().back();
    EXPECT_EQ(c.SheetIndex, page);
    EXPECT_EQ(c.Caption, QStringLiteral("附表-1"));
    EXPECT_TRUE(c.Visible);
    EXPECT_EQ(c.Landscape, 1);
    EXPECT_EQ(c.Scale, 90);
    EXPECT_EQ(c.Title, QStringLiteral("附表标题"));
    EXPECT_EQ(c.CopySource, kSource);
    // The record holds the source's block name, not XML_FB_8.
    EXPECT_EQ(c.XmlBlockName, QStringLiteral("XML_FB"));
    EXPECT_FALSE(c.SeparateExport);
    EXPECT_TRUE(engine->IsSheetVisible(page));

    const workbook::CellRect table = nameRect(QStringLiteral("CR_SHEET_CONTROL"));
    EXPECT_EQ(table.bottom, 9);
    EXPECT_EQ(control(0, 9), QStringLiteral("附表-1"));
    EXPECT_EQ(control(1, 9), QStringLiteral("8"));
    EXPECT_EQ(control(2, 9), QStringLiteral("1"));
    EXPECT_EQ(control(7, 9), QStringLiteral("3"));
    EXPECT_EQ(control(8, 9), QStringLiteral("XML_FB"));
    EXPECT_EQ(control(9, 9), QString());  // never a separate filing file
    std::vector<std::pair<QString, int>> exports;
    engine->GetXmlExportSheets(exports);
    for (const auto& [pattern, sheet] : exports)
        EXPECT_NE(sheet, page);
    repeatable.clear();
    engine->GetRepeatableSheets(repeatable);
    // The copy must not be offered as repeatable itself, so the list is the same as before the
    // copy.
    EXPECT_EQ(repeatable, QStringList{QStringLiteral("附表=3")});
}

TEST_F(TZarnTemplateSheetCopyTest, ListCheckboxAndDateRowsOfTheSourcePageAreCopied)
{
    const int page = engine->AddSheetCopy(kSource);
    const auto& lists = engine->ListValues();
    // The key joins page and cell, so the same cell text can occur on several pages. The assertion
    // stops the test before at() would throw.
    ASSERT_EQ(lists.count(MakeSheetKey(page, QStringLiteral("DR_X_8.C"))), 1u);
    const TOTListValueDef& list = *lists.at(MakeSheetKey(page, QStringLiteral("DR_X_8.C")));
    EXPECT_EQ(list.NameCell, QStringLiteral("DR_X_8.B"));
    EXPECT_EQ(list.Source, QStringLiteral("CT_CODE"));
    EXPECT_TRUE(list.Flag);
    EXPECT_EQ(lists.count(MakeSheetKey(page, QStringLiteral("C3"))), 0u);  // a row of page 0
    const workbook::CellRect listTable = nameRect(QStringLiteral("CR_LISTVALUE"));
    // A difference of 2 means three rows, with the copied one at the bottom.
    EXPECT_EQ(listTable.bottom - listTable.top, 2);
    EXPECT_EQ(control(1, listTable.bottom), QStringLiteral("8"));
    EXPECT_EQ(control(2, listTable.bottom), QStringLiteral("DR_X_8.C"));
    EXPECT_EQ(control(3, listTable.bottom), QStringLiteral("DR_X_8.B"));
    EXPECT_EQ(control(4, listTable.bottom), QStringLiteral("CT_CODE"));
    EXPECT_EQ(control(5, listTable.bottom), QStringLiteral("1"));
    EXPECT_EQ(control(6, listTable.bottom), QStringLiteral("0"));

    // A check box written as a region column keeps its old text.
    EXPECT_EQ(engine->Checkboxes().count(MakeSheetKey(page, QStringLiteral("E2"))), 1u);
    EXPECT_EQ(engine->Checkboxes().count(MakeSheetKey(page, QStringLiteral("DR_X.A"))), 1u);
    const workbook::CellRect boxes = nameRect(QStringLiteral("CR_CHECKBOX"));
    // Four rows, of which the last two belong to the copy, in the order DR_X.A and then E2.
    EXPECT_EQ(boxes.bottom - boxes.top, 3);
    EXPECT_EQ(control(2, boxes.bottom - 1), QStringLiteral("DR_X.A"));
    EXPECT_EQ(control(2, boxes.bottom), QStringLiteral("E2"));
    EXPECT_EQ(control(4, boxes.bottom), QStringLiteral("是"));

    // Date keys follow the copied region.
    EXPECT_EQ(engine->Dates().count(MakeSheetKey(page, QStringLiteral("E3"))), 1u);
    // A region column is keyed without a page, since DR_X_8 already differs from DR_X; the plain
    // cell E3 needs the page in its key.
    EXPECT_EQ(engine->Dates().count(QStringLiteral("DR_X_8.B")), 1u);
    const workbook::CellRect dates = nameRect(QStringLiteral("CR_DATE"));
    EXPECT_EQ(dates.bottom - dates.top, 3);
    EXPECT_EQ(control(2, dates.bottom), QStringLiteral("DR_X_8.B"));
    EXPECT_EQ(control(1, dates.bottom), QStringLiteral("8"));
}

TEST_F(TZarnTemplateSheetCopyTest, CaptionsTakeTheFirstFreeNumberWithoutRegardToCase)
{
    EXPECT_EQ(book.sheet(engine->AddSheetCopy(kSource)).caption(), QStringLiteral("附表-1"));
    EXPECT_EQ(book.sheet(engine->AddSheetCopy(kSource)).caption(), QStringLiteral("附表-2"));
    book.sheet(kSource).setCaption(QStringLiteral("Fb"));
    // With the source now called Fb, the candidate Fb-1 collides with FB-1 on page 4, so the next
    // free number is 2.
    book.sheet(4).setCaption(QStringLiteral("FB-1"));
    const int page = engine->AddSheetCopy(kSource);
    EXPECT_EQ(book.sheet(page).caption(), QStringLiteral("Fb-2"));
    // Two copies already hold pages 8 and 9, so this one is page 10. The region suffix follows the
    // page, not the caption number.
    EXPECT_EQ(nameSheet(QStringLiteral("DR_X_10")), page);
}

TEST_F(TZarnTemplateSheetCopyTest, CopyTakesRowsLikeItsSource)
{
    const int page = engine->AddSheetCopy(kSource);
    bool canAdd = false, canDelete = false;
    // Row 5 is the last row of the copied region. Both flags start as false, so canAdd passes only
    // if the call sets it.
    ASSERT_TRUE(engine->GetDynamicRegionState(page, 0, 5, canAdd, canDelete));
    ASSERT_TRUE(canAdd);
    ASSERT_TRUE(engine->AddDynamicRow(page));
    EXPECT_EQ(engine->DynamicRegions().at(QStringLiteral("DR_X_8"))->Bottom, 6);
    // Adding a row to the copy must leave the source region at its old bottom.
    EXPECT_EQ(engine->DynamicRegions().at(QStringLiteral("DR_X"))->Bottom, 5);
    // One new row lengthens the XML region by five lines, from 15 to 20.
    EXPECT_EQ(engine->XmlRegions().at(QStringLiteral("DRXML_X_8"))->Bottom, 15 + 5);
    const QString out = formDataXml();
    EXPECT_TRUE(CheckFormDataXml(gbk::Encode(out)).isEmpty()) << out.toStdString();
    // The count covers both blocks, so a row added to the source as well would make it two.
    EXPECT_EQ(out.count(QStringLiteral("<row>")), 1);
}

TEST_F(TZarnTemplateSheetCopyTest, CopyIsReadBackAfterSaving)
{
    const int page = engine->AddSheetCopy(kSource);
    engine->SaveToFile(file);
    workbook::Workbook again;
    // A second engine reads the saved file into an empty workbook, so what follows depends on the
    // file and not on records still in memory.
    const auto reread = reopen(again);
    ASSERT_EQ(again.sheetCount(), page + 1);
    EXPECT_EQ(reread->DynamicRegions().at(QStringLiteral("DR_X_8"))->SheetIndex, page);
    EXPECT_EQ(reread->DrXmlDefs().at(QStringLiteral("DR_X_8"))->XmlRegion, QStringLiteral("DRXML_X_8"));
    EXPECT_EQ(reread->XmlRegions().at(QStringLiteral("DRXML_X_8"))->Top, 12);
    ASSERT_EQ(reread->SheetControls().size(), 9u);
    EXPECT_EQ(reread->SheetControls().back()->SheetIndex, page);
    EXPECT_EQ(reread->SheetControls().back()->CopySource, kSource);
    EXPECT_EQ(reread->ListValues().count(MakeSheetKey(page, QStringLiteral("DR_X_8.C"))), 1u);
}

} // namespace
