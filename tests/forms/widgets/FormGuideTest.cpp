// The form-filling guide over the seeded notes of the demo quarterly return:
// the item-cell reader, the tree, the item and search lists, the sheet filter
// and the consultation page served by the back-end fixture.

#include "BrowserClasses.h"
#include "EditFrameFixture.h"
#include "ModalDriver.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "ServerProcess.h"
#include "SideWindowsShots.h"
#include "SystemConfigKey.h"
#include "TFrmZarnFormGuide.h"
#include "TZarnBrowserFrame.h"
#include "TZarnFormReference.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "WebEngineTestSetup.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Checks the cell-list matcher with a table of cases, then drives the guide window through its
// widgets: the tree's current item fills the note list, and the current note fills the content
// box. Each fixture test gets the window from PrepareGuide and may call it again with another
// sheet, filter or cell. Those calls act on one shared window, so what a later call keeps, moves
// or reloads is part of what is tested. The last two tests reach the guide through the editor's
// link and let its browser page load from a local server.
constexpr int kWaitMs = 30000;
// The form name that the seeded notes carry. The editor test also writes it into FormType, so that
// the installed form finds those notes.
const QString kDemo = QStringLiteral("QYSDS_YJ_A");
// Sheet indexes in the form the guide takes as its filter: decimal numbers with commas between
// them. The editor test expects this same text to be built from the visible pages.
const QString kAllSheets = QStringLiteral("0,1,2,3");

struct CellListCase {
    const char* cells;
    const char* cell;
    bool holds;
};

// googletest finds this by argument lookup, so it has to stay in the namespace of CellListCase. A
// failing case then prints as "C5,C7:C9" / C8 instead of raw bytes.
void PrintTo(const CellListCase& c, std::ostream* os)
{
    *os << '"' << c.cells << "\" / " << c.cell;
}

class CellListTest : public ::testing::TestWithParam<CellListCase> {};

TEST_P(CellListTest, ReadsCellsAndRangesInEitherOrder)
{
    const CellListCase& c = GetParam();
    EXPECT_EQ(IsCellInCellList(QString::fromUtf8(c.cells), QString::fromUtf8(c.cell)), c.holds);
}

// A range is a rectangle whose ends may come in either order: B2:D4 holds C3, while D4:B2 does not
// hold E3 because column E lies past D. Commas and spaces separate entries and empty entries are
// skipped, but a semicolon does not separate, so C5;C7 does not even match C7. A range with an end
// that cannot be read is dropped whole: C5:X does not match C5, and A1:ZZZ9 does not match B2.
// Letter case is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, CellListTest,
                         ::testing::Values(CellListCase{"C5,C7:C9", "C5", true}, CellListCase{"C5,C7:C9", "C8", true},
                                           CellListCase{"C5,C7:C9", "C6", false},
                                           CellListCase{"C5,C7:C9", "D8", false},
                                           CellListCase{"C9:C7", "C8", true}, CellListCase{"C9:C7", "C9", true},
                                           CellListCase{"AB5:AB9", "AB7", true},
                                           CellListCase{"AB5:AB9", "AB10", false},
                                           CellListCase{"AB5", "AB5", true}, CellListCase{"AB5", "AB6", false},
                                           CellListCase{"B2:D4", "C3", true}, CellListCase{"D4:B2", "E3", false},
                                           CellListCase{"C5 C7", "C7", true}, CellListCase{" C5 ,, C7 ", "C7", true},
                                           CellListCase{"c7", "C7", true}, CellListCase{"C5;C7", "C7", false},
                                           CellListCase{"C5:X", "C5", false}, CellListCase{"C5:C7:C9", "C6", false},
                                           CellListCase{"第5行", "C5", false}, CellListCase{"", "C5", false},
                                           CellListCase{"C5", "", false}, CellListCase{"C5:C9", "C", false},
                                           CellListCase{"A1:ZZZ9", "B2", false}));

class FormGuideTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body but still run TearDown, which
        // then deletes a null Instance() if no guide was made. Deleting null does nothing in C++.
        ASSERT_TRUE(WebEngineTestPrepared());
        // Before the guide is made, so that its consultation page has a browser.
        RegisterBrowserClasses();
        FormTablesFixture::SetUp();
    }
    void TearDown() override
    {
        // The guide is the process's: the next test starts from a new one.
        delete TFrmZarnFormGuide::Instance();
        // Runs after the guide is deleted, because the guide works with the fixture's
        // configuration object and must not outlive it.
        EditFrameFixture::TearDown();
    }

    // Returns the shared window, which TearDown deletes, so callers must not delete it. A pointer
    // from an earlier call stays good for the whole test, which is why later calls often ignore
    // the result.
    TFrmZarnFormGuide* prepare(const QString& form, int page, const QString& sheets, const QString& cell)
    {
        return TFrmZarnFormGuide::PrepareGuide(formsDM, config.get(), form, page, sheets, cell);
    }
    // Gives the names in display order, so comparing the list checks the order of the sheets as
    // well as their presence.
    static QStringList topNodes(const TFrmZarnFormGuide* guide)
    {
        QStringList names;
        for (int i = 0; i < guide->TvForms()->topLevelItemCount(); ++i)
            names << guide->TvForms()->topLevelItem(i)->text(0);
        return names;
    }
    // Reads hidden columns too. Column 0 is the running number, 1 the sheet, 2 the item, 3 the
    // title and 4 the category.
    static QStringList listColumn(const TFrmZarnFormGuide* guide, int column)
    {
        QStringList texts;
        for (int i = 0; i < guide->lvGuideList()->topLevelItemCount(); ++i)
            texts << guide->lvGuideList()->topLevelItem(i)->text(column);
        return texts;
    }
    // RowCell is stored empty, which is why items added here show as 【】 followed by their name,
    // where seeded ones show a row such as 【第14行】. The values are bound, so odd cell lists reach
    // the table unchanged.
    void addNote(const QString& form, const QString& sheet, int page, const QString& item, const QString& cells,
                 const QString& title, const QString& content)
    {
        tabledb::Query(dm->Database(),
                       QStringLiteral("insert into FormReference(FormName, FormSheetName, FormSheetIndex, RowCell, "
                                      "FormItemName, FormItemCells, Category, Title, Content) "
                                      "values(:f, :s, :p, '', :i, :c, '说明', :t, :x)"))
            .bind(QStringLiteral("f"), form)
            .bind(QStringLiteral("s"), sheet)
            .bind(QStringLiteral("p"), page)
            .bind(QStringLiteral("i"), item)
            .bind(QStringLiteral("c"), cells)
            .bind(QStringLiteral("t"), title)
            .bind(QStringLiteral("x"), content)
            .exec();
    }
};

TEST_F(FormGuideTest, TreeGroupsItemsBySheetAndOpensAtTheActiveCell)
{
    TFrmZarnFormGuide* guide = prepare(kDemo, 0, kAllSheets, QStringLiteral("C21"));
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("填表指南"));
    EXPECT_EQ(guide->pgcMain()->tabText(0), QStringLiteral("填表指南"));
    EXPECT_EQ(guide->pgcMain()->tabText(1), QStringLiteral("在线咨询"));
    EXPECT_EQ(topNodes(guide), (QStringList{QStringLiteral("主表"), QStringLiteral("附表一"), QStringLiteral("附表二")}));
    QTreeWidgetItem* main = guide->TvForms()->topLevelItem(0);
    ASSERT_EQ(main->childCount(), 4);  // two notes share one item
    EXPECT_EQ(main->child(0)->text(0), QStringLiteral("【第1行】营业收入"));
    EXPECT_EQ(main->child(3)->text(0), QStringLiteral("【第14行】本年实际已缴纳所得税额"));
    EXPECT_EQ(guide->TvForms()->currentItem(), main->child(3));
    EXPECT_TRUE(main->isExpanded());
    // The item's notes; sheet and item columns hidden.
    EXPECT_EQ(listColumn(guide, 0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(listColumn(guide, 3), (QStringList{QStringLiteral("已预缴税额"), QStringLiteral("跨地区汇总纳税企业怎样填写")}));
    EXPECT_EQ(listColumn(guide, 4), (QStringList{QStringLiteral("填报说明"), QStringLiteral("常见问题")}));
    EXPECT_TRUE(guide->lvGuideList()->isColumnHidden(1));
    EXPECT_TRUE(guide->lvGuideList()->isColumnHidden(2));
    EXPECT_TRUE(guide->mmContent()->isReadOnly());
    // Nothing has been selected in the list yet, so this shows that the first note is made current
    // when the item opens. Line two below moves to the second note, and the content follows the
    // current item.
    EXPECT_TRUE(guide->mmContent()->toPlainText().startsWith(QStringLiteral("填报纳税人按照税收规定")));
    guide->lvGuideList()->setCurrentItem(guide->lvGuideList()->topLevelItem(1));
    EXPECT_TRUE(guide->mmContent()->toPlainText().startsWith(QStringLiteral("跨地区经营汇总纳税企业")));

    // A second call for the same form and sheets keeps the tree and moves
    // the selection; a range holds the cells between its ends.
    const QTreeWidgetItem* before = guide->TvForms()->topLevelItem(0);
    prepare(kDemo, 0, kAllSheets, QStringLiteral("C13"));
    // Compares addresses, not texts: the tree must keep the very same node object, so the items
    // already held by the test remain usable.
    EXPECT_EQ(guide->TvForms()->topLevelItem(0), before);
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第4-9行】纳税调整项目"));
    // The page argument decides which sheet the cell name is looked up on. The filter is
    // unchanged, so moving from sheet 0 to sheet 1 only moves the selection.
    prepare(kDemo, 1, kAllSheets, QStringLiteral("C4"));
    EXPECT_EQ(guide->TvForms()->topLevelItem(0), before);
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第1-3行】营业收入"));
    EXPECT_EQ(listColumn(guide, 3), QStringList{QStringLiteral("主营业务收入与其他业务收入")});

    // A cell without a note leaves the selection where it was.
    prepare(kDemo, 0, kAllSheets, QStringLiteral("A1"));
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第1-3行】营业收入"));
    // The window is shown only when pictures are asked for through the environment. All checks
    // above work on a guide that was never visible.
    if (!qEnvironmentVariableIsEmpty("ZARN_SIDE_SHOTS")) {
        guide->resize(900, 600);
        guide->show();
        SaveShot(guide, "form-guide");
        guide->hide();
    }
}

TEST_F(FormGuideTest, SheetFilterKeepsTheListedSheetsAndIsNeverSql)
{
    // Index 1 is 附表一, so leaving it out of the filter removes the middle node and keeps the order
    // of the others.
    TFrmZarnFormGuide* guide = prepare(kDemo, 0, QStringLiteral("0,2"), QStringLiteral("C8"));
    EXPECT_EQ(topNodes(guide), (QStringList{QStringLiteral("主表"), QStringLiteral("附表二")}));
    // Another filter reloads; a hostile one is only a list of numbers.
    prepare(kDemo, 1, QStringLiteral("1) or (1=1"), QStringLiteral("C3"));
    EXPECT_TRUE(topNodes(guide).isEmpty());
    // Splits at the comma into 1 and "0) or (1=1". Only the first is a number, so sheet 1 is
    // listed and sheet 0 is not.
    prepare(kDemo, 1, QStringLiteral("1, 0) or (1=1"), QStringLiteral("C3"));
    EXPECT_EQ(topNodes(guide), QStringList{QStringLiteral("附表一")});
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第1-3行】营业收入"));
    // Another form, and a form without notes: an empty tree.
    prepare(QStringLiteral("QYSDS_ND_DEMO"), 0, QString(), QStringLiteral("C3"));
    EXPECT_TRUE(topNodes(guide).isEmpty());
    EXPECT_EQ(guide->lvGuideList()->topLevelItemCount(), 0);
    EXPECT_TRUE(guide->mmContent()->toPlainText().isEmpty());
}

TEST_F(FormGuideTest, SearchListsNotesWhoseTitleOrContentHoldsTheWord)
{
    TFrmZarnFormGuide* guide = prepare(kDemo, 0, kAllSheets, QStringLiteral("C8"));
    const int shown = guide->lvGuideList()->topLevelItemCount();
    // A word of blanks only is no search: the item's notes stay listed, in contrast to a word
    // without hits, which empties the list.
    guide->EdText()->setText(QStringLiteral("   "));
    guide->BtnSearch()->click();
    EXPECT_EQ(guide->lvGuideList()->topLevelItemCount(), shown);

    // The blanks around the word are trimmed before the search, otherwise this would find nothing.
    guide->EdText()->setText(QStringLiteral(" 分摊 "));  // only in a Content
    guide->BtnSearch()->click();
    EXPECT_EQ(listColumn(guide, 3), QStringList{QStringLiteral("跨地区汇总纳税企业怎样填写")});
    EXPECT_EQ(listColumn(guide, 1), QStringList{QStringLiteral("主表")});
    EXPECT_EQ(listColumn(guide, 2), QStringList{QStringLiteral("【第14行】本年实际已缴纳所得税额")});
    // Hits can come from different sheets and items, so the two columns hidden while browsing one
    // item are shown for search results.
    EXPECT_FALSE(guide->lvGuideList()->isColumnHidden(1));
    EXPECT_FALSE(guide->lvGuideList()->isColumnHidden(2));
    // The first hit becomes current by itself and fills the content box.
    EXPECT_TRUE(guide->mmContent()->toPlainText().contains(QStringLiteral("分摊")));

    guide->EdText()->setText(QStringLiteral("填报"));  // titles and contents, in table order
    guide->BtnSearch()->click();
    // The number depends on the seeded notes. Adding or rewording a demo note that holds this word
    // changes it.
    EXPECT_EQ(guide->lvGuideList()->topLevelItemCount(), 7);
    guide->EdText()->setText(QStringLiteral("没有这个词"));
    guide->BtnSearch()->click();
    EXPECT_EQ(guide->lvGuideList()->topLevelItemCount(), 0);
    EXPECT_TRUE(guide->mmContent()->toPlainText().isEmpty());
}

TEST_F(FormGuideTest, SameSheetNameUnderTwoIndexesAndMalformedCellsOnlyFailToMatch)
{
    const QString form = QStringLiteral("T_GUIDE");
    // This sheet name is stored under indexes 1 and 2, yet the tree is expected to show it once,
    // with 甲 as its only child. It also comes before 汇总表, which was added later although its index
    // is 0.
    addNote(form, QStringLiteral("明细表"), 1, QStringLiteral("甲"), QStringLiteral("B2"), QStringLiteral("一"),
            QStringLiteral("内容一"));
    addNote(form, QStringLiteral("明细表"), 2, QStringLiteral("乙"), QStringLiteral("B2"), QStringLiteral("二"),
            QStringLiteral("内容二"));
    // Commas cut this into B2:B::;;9, %% and AAAA1. None of them reads as a usable cell or range,
    // so the item must not match B2 even though its text begins that way.
    addNote(form, QStringLiteral("汇总表"), 0, QStringLiteral("丙"), QStringLiteral("B2:B::;;9,%%,AAAA1"),
            QStringLiteral("三"), QStringLiteral("内容三"));
    addNote(form, QStringLiteral("汇总表"), 0, QStringLiteral("丁"), QStringLiteral("B5:B3"), QStringLiteral("四"),
            QStringLiteral("内容四"));
    // B4 lies between the reversed ends of B5:B3, so 丁 opens.
    TFrmZarnFormGuide* guide = prepare(form, 0, QString(), QStringLiteral("B4"));
    EXPECT_EQ(topNodes(guide), (QStringList{QStringLiteral("明细表"), QStringLiteral("汇总表")}));
    ASSERT_EQ(guide->TvForms()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(guide->TvForms()->topLevelItem(0)->child(0)->text(0), QStringLiteral("【】甲"));
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【】丁"));
    EXPECT_EQ(guide->mmContent()->toPlainText(), QStringLiteral("内容四"));
    // The malformed item is listed and searchable, it only matches no cell.
    prepare(form, 0, QString(), QStringLiteral("B2"));
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【】丁"));
    guide->EdText()->setText(QStringLiteral("内容三"));
    guide->BtnSearch()->click();
    EXPECT_EQ(listColumn(guide, 3), QStringList{QStringLiteral("三")});
}

TEST_F(FormGuideTest, EditorOpensTheGuideAtTheActiveCellOverTheVisibleSheets)
{
    UseAccount();
    installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("1"));
    // The guide finds notes by form name, so the installed type takes the demo's name before the
    // window opens the form.
    tabledb::Query(dm->Database(), QStringLiteral("update FormType set Name=:n where ID=:i"))
        .bind(QStringLiteral("n"), kDemo)
        .bind(QStringLiteral("i"), typeId)
        .exec();
    TZarnEditForm window;
    window.SetEditFrame(new TZarnEditFrame(nullptr, context));
    window.FormID = formId;
    ASSERT_TRUE(window.OpenForm());
    window.SelectSheet(0);
    // Column and row count from zero: column 2 is C and row 20 is the sheet's row 21.
    window.EditFrame()->SetCurrentCell(2, 20);  // C21
    bool shown = false;
    // Has to be set up before the link is activated, because that call does not return until the
    // modal guide closes. An ASSERT inside leaves only this lambda, so the flag checked afterwards
    // tells whether the guide really appeared.
    WhenModal([&](QWidget* modal) {
        auto* guide = qobject_cast<TFrmZarnFormGuide*>(modal);
        ASSERT_TRUE(guide);
        shown = true;
        EXPECT_EQ(guide->FormName(), kDemo);
        EXPECT_EQ(guide->SheetFilter(), kAllSheets);  // 参数 and XML are hidden pages
        EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第14行】本年实际已缴纳所得税额"));
        EXPECT_EQ(guide->pgcMain()->currentIndex(), 0);
        guide->close();
    });
    emit window.findChild<QLabel*>(QStringLiteral("lblFormGuide"))->linkActivated(QStringLiteral("guide"));
    EXPECT_TRUE(shown);
    // Closing only hides the guide; the shared object lives on for the next opening.
    EXPECT_FALSE(TFrmZarnFormGuide::Instance()->isVisible());
}

// Waits for the fixture's n-th GET and gives its path and query.
QString waitForGet(const BackendServer& backend, int n)
{
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop running, which the browser view in this process needs to send its
    // request. Requests are numbered from 1. After the time limit the loop just ends, and the
    // caller's comparison fails.
    while (backend.CapturedGets() < n && clock.elapsed() < kWaitMs)
        QTest::qWait(20);
    return QString::fromUtf8(backend.CapturedFile(QStringLiteral("get-%1.txt").arg(n)));
}

TEST_F(FormGuideTest, ConsultationPageComesFromTheConfiguredServer)
{
    BackendServer backend;
    // No consultation server configured: the tax service's address serves.
    config->Set(ConfigKey::TaxServiceURL, backend.BaseUrl() + QStringLiteral("/zarn/"));
    TFrmZarnFormGuide* guide = prepare(kDemo, 0, kAllSheets, QStringLiteral("C8"));
    EXPECT_EQ(guide->ConsultationURL(),
              backend.BaseUrl()
                  + QStringLiteral("/zarn/webroot/jsp/portal/others/interaction/consultation/zxzxmanager.jsp"
                                   "?siteName=gd&styleName=yellow&childEncode=001001012010001&INFO_SESSION=sj"));
    auto* browser = qobject_cast<TZarnBrowserFrame*>(guide->WebBrowser());
    ASSERT_TRUE(browser);
    // The spy has to exist before the window is shown, since showing it starts the load.
    QSignalSpy loaded(browser->wbMain(), &QWebEngineView::loadFinished);
    guide->resize(900, 600);
    guide->show();
    EXPECT_EQ(guide->pgcMain()->currentIndex(), 0);
    // The request arrives while the first tab is still in front, so the page loads before the user
    // turns to it.
    EXPECT_EQ(waitForGet(backend, 1),
              QStringLiteral("/zarn/webroot/jsp/portal/others/interaction/consultation/zxzxmanager.jsp"
                             "?siteName=gd&styleName=yellow&childEncode=001001012010001&INFO_SESSION=sj"));
    // The load may already have finished while waitForGet ran the event loop. Waiting without
    // looking at the count first would then wait for a second signal that never comes.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kWaitMs));
    EXPECT_TRUE(loaded.last().at(0).toBool());
    // "查看相关讨论" turns to the consultation page.
    emit guide->findChild<QLabel*>(QStringLiteral("lblRelatedDiscuss"))->linkActivated(QStringLiteral("discuss"));
    EXPECT_EQ(guide->pgcMain()->currentIndex(), 1);
    SaveShot(guide, "form-guide-consultation");
    guide->hide();

    // A server of its own, unreachable: the browser's error page, and the
    // guide goes on working.
    config->Set(ConfigKey::ConsultServiceURL, QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    loaded.clear();
    guide->show();
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_FALSE(loaded.last().at(0).toBool());
    EXPECT_TRUE(browser->wbMain()->url().toString().startsWith(QStringLiteral("http://127.0.0.1:")));
    prepare(kDemo, 0, kAllSheets, QStringLiteral("C10"));
    EXPECT_EQ(guide->TvForms()->currentItem()->text(0), QStringLiteral("【第3行】利润总额"));
    guide->hide();
}

} // namespace
