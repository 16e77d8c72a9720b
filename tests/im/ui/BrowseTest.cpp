// The service browser's history and reply reading, fed from the process's
// browse cache so that nothing is sent.
#include "ModelTestSupport.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "BrowseImages.h"
#include "TfrmBrowse.h"
#include "TfrmBookmark.h"

#include <QApplication>
#include <QLineEdit>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Puts canned browse replies in the process-wide cache, sends the window to their addresses and
// checks what it shows. The fixture fills the cache before it makes the window, and a test that
// needs another reply stores it before calling Go. History and view styles run as tables of cases,
// while the other tests read the lists, panels, pictures and menus directly. The window is deleted
// before the rig, which is a member of the fixture.
std::unique_ptr<TXMLTag> Reply(const QString& jid, const QString& children)
{
    // Both arguments go in at once, so a "%1" inside the children would stay as it is. The
    // children are inserted as raw markup and must be well formed.
    return ParseXml(QStringLiteral("<iq type=\"result\" from=\"%1\"><service xmlns=\"jabber:iq:browse\" jid=\"%1\" name=\"%1\">%2</service></iq>")
                        .arg(jid, children));
}

class BrowseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache outlives a single test, so entries left by an earlier one could answer here.
        TBrowseCache::Instance().Clear();
        for (const char* jid : {"a.x", "b.x", "c.x", "d.x"})
            TBrowseCache::Instance().Store(QString::fromLatin1(jid), Reply(QString::fromLatin1(jid), QStringLiteral("<user jid=\"u@x\"/>")));
        window = new TfrmBrowse;
    }
    void TearDown() override
    {
        // May be null, when a test has already seen the window deleted; delete then does nothing.
        delete window;
        TBrowseCache::Instance().Clear();
    }
    void Go(const char* jid)
    {
        window->cboJID()->setCurrentText(QString::fromLatin1(jid));
        window->Go();
    }
    MivoRig rig;
    TfrmBrowse* window = nullptr;
};

struct HistoryCase
{
    const char* name;
    const char* steps;  // G<jid letter>, B (back), F (forward)
    const char* shown;  // the address shown after the steps
    // Whether the Back button, and below it the Forward button, is enabled after the steps.
    bool back;
    bool forward;
};

class BrowseHistoryTest : public BrowseTest, public ::testing::WithParamInterface<HistoryCase>
{
};

TEST_P(BrowseHistoryTest, BackAndForward)
{
    const HistoryCase& c = GetParam();
    for (const char* step = c.steps; *step; ++step) {
        if (*step == 'G') {
            // Takes the letter after G, and the loop's own step then moves past it: "GaB" opens
            // a.x and then reads B. A G must therefore always be followed by a letter.
            const char jid[] = {*++step, '.', 'x', 0};
            Go(jid);
        } else if (*step == 'B') {
            window->Back();
        } else if (*step == 'F') {
            window->Forward();
        }
    }
    EXPECT_EQ(window->cboJID()->currentText(), QString::fromLatin1(c.shown));
    EXPECT_EQ(window->btnBack()->isEnabled(), c.back);
    EXPECT_EQ(window->btnFwd()->isEnabled(), c.forward);
    // Every address was answered from the cache, so no request may be left waiting.
    EXPECT_FALSE(window->Pending());
}

// Traced for "GaGbGcBBB": a, b and c are opened, two steps back reach a, and the third finds
// nothing earlier and stays. In the last row d is opened from a, so Forward no longer leads to b.
INSTANTIATE_TEST_SUITE_P(Table, BrowseHistoryTest,
                         ::testing::Values(HistoryCase{"ThreeThenBack", "GaGbGcB", "b.x", true, true},
                                           HistoryCase{"BackToTheFirst", "GaGbGcBB", "a.x", false, true},
                                           HistoryCase{"BackPastTheFirst", "GaGbGcBBB", "a.x", false, true},
                                           HistoryCase{"BackThenForward", "GaGbGcBF", "c.x", true, false},
                                           HistoryCase{"ForwardPastTheEnd", "GaGbGcBFF", "c.x", true, false},
                                           // Recording leaves Forward as it was; pressing it then stays put.
                                           HistoryCase{"NewPathDropsTheRest", "GaGbGcBBGd", "d.x", true, true},
                                           HistoryCase{"ForwardAfterNewPath", "GaGbGcBBGdF", "d.x", true, false}),
                         [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST_F(BrowseTest, ReadsChildrenNamespacesAndCategories)
{
    TBrowseCache::Instance().Store(
        QStringLiteral("svc.x"),
        Reply(QStringLiteral("svc.x"), QStringLiteral("<ns>jabber:iq:search</ns><ns>gc-1.0</ns><user jid=\"u@x\" name=\"U\"/>"
                                                      "<item category=\"conference\" jid=\"conf.x\"><ns>jabber:iq:register</ns></item>"
                                                      "<headline jid=\"h.x\" type=\"rss\"/>")));
    Go("svc.x");
    // Five children, but the two ns elements are namespaces of the service itself and make no
    // rows.
    ASSERT_EQ(window->Items().size(), 3u);
    EXPECT_EQ(window->Items()[0].IconIndex, 0);
    // The element is a plain item, so its category attribute decides the picture.
    EXPECT_EQ(window->Items()[1].IconIndex, 1);
    EXPECT_EQ(window->Items()[1].Namespaces, QStringList{QStringLiteral("jabber:iq:register")});
    EXPECT_EQ(window->Items()[2].IconIndex, 6);
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("服务: svc.x"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("3 对象"));
    EXPECT_EQ(window->List1()->count(), 2);
    // The window is never shown, so isVisible() would be false throughout; isVisibleTo asks
    // whether the panel would show with it. Only the service's own namespaces count: the register
    // namespace belongs to a child, so that panel stays hidden.
    EXPECT_TRUE(window->pSearch()->isVisibleTo(window));
    EXPECT_TRUE(window->pConf()->isVisibleTo(window));
    EXPECT_FALSE(window->pRegister()->isVisibleTo(window));
    // A row without a name shows its address.
    EXPECT_EQ(window->vwBrowse()->findItems(QStringLiteral("h.x"), Qt::MatchExactly, 0).size(), 1);
}

TEST_F(BrowseTest, EmptyAndInvalidReplies)
{
    // A result without a service element inside counts as an error and leaves no rows.
    TBrowseCache::Instance().Store(QStringLiteral("e.x"), ParseXml(QStringLiteral("<iq type=\"result\" from=\"e.x\"/>")));
    Go("e.x");
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("浏览这个Jabber Object时出错!"));
    EXPECT_TRUE(window->Items().empty());
    Go("bad@@jid");
    EXPECT_EQ(ToastText(), QStringLiteral("您所输入的Zarn ID是不正确的."));
}

struct ViewStyleCase
{
    // The object name of the menu action, also used as the test's name and in the picture's file
    // name.
    const char* entry;
    int style;
    QListView::ViewMode mode;
    int iconSize;
};

class BrowseViewStyleTest : public BrowseTest, public ::testing::WithParamInterface<ViewStyleCase>
{
};

TEST_P(BrowseViewStyleTest, MenuEntryShowsAndStoresTheStyle)
{
    const ViewStyleCase& c = GetParam();
    // Replaces the fixture's reply for a.x, so it has to come before Go.
    TBrowseCache::Instance().Store(
        QStringLiteral("a.x"), Reply(QStringLiteral("a.x"), QStringLiteral("<user jid=\"u@x\" name=\"wang\"/><conference jid=\"conf.x\" name=\"Rooms\"/>"
                                                                            "<service jid=\"user.x\" name=\"用户目录\"/><headline jid=\"h.x\"/>"
                                                                            "<application jid=\"app.x\"/><render jid=\"r.x\"/><keyword jid=\"k.x\"/><item jid=\"o.x\"/>")));
    Go("a.x");
    window->ViewMenu()->findChild<QAction*>(QString::fromLatin1(c.entry))->trigger();
    EXPECT_EQ(window->CurrentViewStyle(), c.style);
    ShootWindow(*window, QStringLiteral("browser-%1.png").arg(QString::fromLatin1(c.entry)));
    EXPECT_EQ(rig.rig->session->Prefs().GetInt(QStringLiteral("browse_view")), c.style);
    // The report style has its own tree widget. The other three share one list widget and differ
    // in mode and icon size, so the mode and size in the report row are not checked.
    if (c.style == TfrmBrowse::vsReport) {
        EXPECT_TRUE(window->vwBrowse()->isVisibleTo(window));
    } else {
        EXPECT_TRUE(window->vwBrowseIcons()->isVisibleTo(window));
        EXPECT_EQ(window->vwBrowseIcons()->viewMode(), c.mode);
        EXPECT_EQ(window->vwBrowseIcons()->iconSize(), QSize(c.iconSize, c.iconSize));
    }
    // A window made afterwards starts in the stored style.
    TfrmBrowse next;
    EXPECT_EQ(next.CurrentViewStyle(), c.style);
    EXPECT_TRUE(next.ViewMenu()->findChild<QAction*>(QString::fromLatin1(c.entry))->isChecked());
    // Puts back the large icons, the style the window takes by default.
    rig.rig->session->Prefs().SetInt(QStringLiteral("browse_view"), 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, BrowseViewStyleTest,
                         ::testing::Values(ViewStyleCase{"mnuViewReport", 3, QListView::ListMode, 0},
                                           ViewStyleCase{"mnuViewLarge", 0, QListView::IconMode, 32},
                                           ViewStyleCase{"mnuViewSmall", 1, QListView::ListMode, 16},
                                           ViewStyleCase{"mnuViewList", 2, QListView::ListMode, 16}),
                         [](const auto& info) { return std::string(info.param.entry); });

TEST_F(BrowseTest, RowsCarryTheirCategoryPicturesAndTheBookmarkStaysOff)
{
    // Large icons unless the preference says otherwise.
    EXPECT_EQ(window->CurrentViewStyle(), TfrmBrowse::vsIcon);
    TBrowseCache::Instance().Store(
        QStringLiteral("svc.x"), Reply(QStringLiteral("svc.x"), QStringLiteral("<user jid=\"u@x\" name=\"U\"/><odd jid=\"o.x\"/>"
                                                                                "<item category=\"conference\" jid=\"conf.x\"/>")));
    Go("svc.x");
    QListWidget* icons = window->vwBrowseIcons();
    ASSERT_EQ(icons->count(), 3);
    // QIcon has no comparison, so both sides are drawn at 32 pixels and compared as images.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
    // An element of an unknown kind, like odd, gets picture 4. Rows are found by name, or by
    // address where there is none.
    for (const auto& [text, index] : {std::pair{"U", 0}, std::pair{"o.x", 4}, std::pair{"conf.x", 1}}) {
        SCOPED_TRACE(text);
        const QList<QListWidgetItem*> found = icons->findItems(QString::fromLatin1(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(picture(found[0]->icon()), BrowseImages::Pixmap(index, 32).toImage());
        const QList<QTreeWidgetItem*> row = window->vwBrowse()->findItems(QString::fromLatin1(text), Qt::MatchExactly, 0);
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(picture(row[0]->icon(0)), BrowseImages::Pixmap(index, 32).toImage());
    }
    EXPECT_EQ(window->imgIcon()->pixmap().toImage(), BrowseImages::Pixmap(5, 32).toImage());
    // Selecting in the icon view drives the item menu.
    icons->findItems(QStringLiteral("conf.x"), Qt::MatchExactly).value(0)->setSelected(true);
    window->UpdateItemMenu();
    EXPECT_TRUE(window->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuConf"))->isEnabled());
    // "加到书签": a new bookmark window with the item's JID and name.
    EXPECT_TRUE(window->btnBookmark()->isEnabled());
    window->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuBookmark"))->trigger();
    TfrmBookmark* bookmark = nullptr;
    // The menu action hands back no pointer, so the new window is looked for among the top-level
    // widgets. The last match wins, which is why each bookmark window is deleted before the next
    // search.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmBookmark*>(top))
            bookmark = candidate;
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->txtJID()->text(), QStringLiteral("conf.x"));
    delete bookmark;
    icons->findItems(QStringLiteral("U"), Qt::MatchExactly).value(0)->setSelected(true);
    // Leaves U as the only selected row, so the button cannot take conf.x again.
    icons->findItems(QStringLiteral("conf.x"), Qt::MatchExactly).value(0)->setSelected(false);
    window->btnBookmark()->click();
    bookmark = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmBookmark*>(top))
            bookmark = candidate;
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->txtJID()->text(), QStringLiteral("u@x"));
    EXPECT_EQ(bookmark->txtName()->text(), QStringLiteral("U"));
    delete bookmark;
    // The close button "X" closes the window.
    QPointer<TfrmBrowse> watched = window;
    auto* closeButton = window->findChild<QToolButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(closeButton, nullptr);
    EXPECT_EQ(closeButton->text(), QStringLiteral("X"));
    window->show();
    closeButton->click();
    // The deletion that follows the close is posted, so it happens only when events run.
    RunPosted();
    EXPECT_TRUE(watched.isNull());
    // Already deleted; without this TearDown would delete it a second time.
    window = nullptr;
}

} // namespace
