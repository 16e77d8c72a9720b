// The contact list's search bar, recent tab, menus and group dialogs on a
// session whose roster the test sets; chats opened are recorded.
#include "BidiTestSupport.h"
#include "RosterTestSupport.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TFrmMessageManager.h"
#include "TFrmUserSearch.h"
#include "TfrmGrpRemove.h"
#include "ZarnMessageBox.h"
#include "TfrmRiser.h"
#include "TfrmRosterWindow.h"
#include "WindowShot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The windows of the process with the chats they are asked to open.
class RecordingWindows : public TMivoWindows
{
public:
    // Notes the JID as handed over, bare or full, and then opens the chat as the base class does.
    ChatWindow StartChat(const QString& jid, const QString& resource, bool show) override
    {
        chats << jid;
        return TMivoWindows::StartChat(jid, resource, show);
    }
    // One entry per call in call order, repeats kept, so a second opening of the same chat shows
    // up.
    QStringList chats;
};

// Gives an empty string when there is no toast or it is hidden, so a test can compare the text
// without checking for null.
QString Toast()
{
    TfrmRiser* toast = TfrmRiser::Current();
    return toast && toast->isVisible() ? toast->Label1()->text() : QString();
}

// Works without a server: the rig puts contacts and presence straight into the session, and the
// window under test is built on that session. Some tests rely on the missing connection.
class RosterCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMivoWindows::Install();
        // Chats opened from the list now go to the recorder. TearDown puts the shared windows
        // back, because the recorder dies with the fixture.
        TMessagingWindows::Install(&windows);
        r.Contact(QStringLiteral("13912@h"), QStringLiteral("Alice"), {QStringLiteral("同事")});
        r.Contact(QStringLiteral("bob@h"), QStringLiteral("Bob12"), {QStringLiteral("同事")});
        r.Contact(QStringLiteral("carol@h"), QStringLiteral("Carol"), {QStringLiteral("朋友")});
        // The own account as a contact without a group, there to show that the search leaves it
        // out.
        r.Contact(QStringLiteral("demo@localhost"), QStringLiteral("me"), {});
        // Bob alone has presence, which is what sets his menu apart from Alice's.
        r.Online(QStringLiteral("bob@h"));
        r.End();
        window.resize(260, 420);
    }
    void TearDown() override
    {
        // The toast outlives the window that raised it, so it is deleted here to keep the next
        // test from reading an old text. Deleting null does nothing.
        delete TfrmRiser::Current();
        TMessagingWindows::Install(&TMivoWindows::Install());
    }
    // Finds the first row with exactly this text, or -1. Headers have text as well, so use
    // ContactRow where the contact itself is meant.
    int Row(const QString& text) const
    {
        for (int row = 0; row < window.Model().rowCount(); ++row)
            if (window.Model().Text(row) == text)
                return row;
        return -1;
    }
    int ContactRow(const QString& jid) const
    {
        for (int row = 0; row < window.Model().rowCount(); ++row)
            if (window.Model().Item(row) && window.Model().Item(row)->JabberID.Jid() == jid)
                return row;
        return -1;
    }
    // The centre of the row in viewport coordinates, which is what LvUsersContextPopup takes. The
    // window has to be shown first for the rows to have their places.
    QPoint RowPoint(int row) const { return window.LvUsers()->visualRect(window.Model().index(row)).center(); }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < window.LbResult()->count(); ++i)
            lines << window.LbResult()->item(i)->text();
        return lines;
    }

    // The order of these members matters: they are destroyed from the last up, so the window goes
    // before the session it refers to, and the recorder goes last.
    RecordingWindows windows;
    RosterRig r;
    TfrmRosterWindow window{r.session};
};

struct SearchCase
{
    const char* query;
    // The expected contacts in the order the search must give them.
    QStringList jids;
};

TEST_F(RosterCommandsTest, SearchMatchesUserPartThenNameOnce)
{
    window.BuildSearchIndex();
    // The own account never enters the index.
    EXPECT_EQ(window.SearchIndex().keys(),
              (QStringList{QStringLiteral("Alice(13912)"), QStringLiteral("Bob12(bob)"), QStringLiteral("Carol(carol)")}));
    // "12" finds 13912@h by its user part and then bob@h by the name Bob12, in that order. "carol"
    // gives its contact once. "Carol(c" matches across the name and the bracket of "Carol(carol)".
    // "CAROL" finds nothing, since case counts, and blanks alone find nothing either.
    const SearchCase cases[] = {
        {"12", {QStringLiteral("13912@h"), QStringLiteral("bob@h")}},
        {"   ", {}},
        {"carol", {QStringLiteral("carol@h")}},
        {"Carol(c", {QStringLiteral("carol@h")}},
        {"CAROL", {}},
        {"me", {}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(window.Search(QString::fromUtf8(c.query)), c.jids);
    }
}

TEST_F(RosterCommandsTest, ResultLinesKeysAndEnterOpenTheChat)
{
    window.show();
    window.ShowListTabs();
    window.BuildSearchIndex();
    // The query goes straight to Search, because typing it without a connection would only reset
    // the field.
    window.ShowSearchResults(window.Search(QStringLiteral("12")));
    ASSERT_TRUE(window.LbResult()->isVisible());
    // The name is filled up to 30 characters before the bracket: "Alice" and "Bob12" have 5 each,
    // so 25 blanks follow.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Alice") + QString(25, u' ') + QStringLiteral("(13912)"),
                                    QStringLiteral("Bob12") + QString(25, u' ') + QStringLiteral("(bob)")}));
    EXPECT_EQ(window.LbResult()->currentRow(), 0);
    ShootWindow(window, QStringLiteral("search-results.png"));
    window.show();
    // The results are put up again after the picture, so the keys start from a visible list with
    // row 0 current.
    window.ShowSearchResults(window.Search(QStringLiteral("12")));
    // The keys go to the search field, which moves the current row of the result list. The row
    // stops at both ends and does not wrap: Up keeps 0, the first Down gives 1 and the second
    // keeps 1.
    QTest::keyClick(window.EdtFind(), Qt::Key_Up);
    EXPECT_EQ(window.LbResult()->currentRow(), 0);
    QTest::keyClick(window.EdtFind(), Qt::Key_Down);
    EXPECT_EQ(window.LbResult()->currentRow(), 1);
    QTest::keyClick(window.EdtFind(), Qt::Key_Down);
    EXPECT_EQ(window.LbResult()->currentRow(), 1);
    QTest::keyClick(window.EdtFind(), Qt::Key_Return);
    EXPECT_EQ(windows.chats, QStringList{QStringLiteral("bob@h")});
    // The field takes the index's short form, not the padded line. The chosen JID is kept beside
    // it, and that is what a later Enter uses.
    EXPECT_EQ(window.EdtFind()->text(), QStringLiteral("Bob12(bob)"));
    EXPECT_FALSE(window.LbResult()->isVisible());
    EXPECT_EQ(window.FindChosen(), QStringLiteral("bob@h"));
    // Enter again, the list hidden: the chosen contact's chat.
    QTest::keyClick(window.EdtFind(), Qt::Key_Return);
    EXPECT_EQ(windows.chats.size(), 2);
}

// A right-to-left name before a numeric user name: the search's result line
// and the message manager's contact keep the user name right of the name.
TEST_F(RosterCommandsTest, RightToLeftNamesKeepTheUserNameAfterThem)
{
    // Added after SetUp has ended the roster, so the search index has to be built after this line.
    r.Contact(QStringLiteral("10086@h"), QStringLiteral("مريم"), {QStringLiteral("同事")});
    // The expected form of the name: a left-to-right mark, then the name inside a first-strong
    // isolate and its closing mark. The isolate keeps the Arabic letters from reordering the
    // digits and brackets that follow.
    const QString name = QStringLiteral("\u200E\u2068مريم\u2069");
    window.show();
    window.ShowListTabs();
    window.BuildSearchIndex();
    window.ShowSearchResults(window.Search(QStringLiteral("10086")));
    // The three invisible marks do not count towards the 30 characters: the name has 4 letters, so
    // 26 blanks follow.
    ASSERT_EQ(Lines(), QStringList{name + QString(26, u' ') + QStringLiteral("(10086)")});
    TFrmMessageManager* manager = ShowMessageManager(r.session);
    ASSERT_NE(manager, nullptr);
    QStringList nodes;
    // The tree has two levels below the root, groups and then their contacts, so the names are
    // read from the grandchildren.
    for (int i = 0; i < manager->RootNode()->childCount(); ++i)
        for (int j = 0; j < manager->RootNode()->child(i)->childCount(); ++j)
            nodes << manager->RootNode()->child(i)->child(j)->text(0);
    EXPECT_TRUE(nodes.contains(name + QStringLiteral("(10086)"))) << nodes.join(u',').toStdString();
    EXPECT_TRUE(nodes.contains(QStringLiteral("Alice(13912)"))) << nodes.join(u',').toStdString();
    delete manager;

    // Laid out as the lists draw their rows.
    for (const QString& text : {Lines().value(0), name + QStringLiteral("(10086)")}) {
        SCOPED_TRACE(text.toStdString());
        const RowLine row(text, window.LbResult()->font());
        // Splits the line at the bracket: what lies before it is the name with its marks and
        // blanks, the rest is the user name, which must be drawn after it.
        const int open = int(text.indexOf(u'('));
        EXPECT_TRUE(ReadsBefore(row.line, 0, open, int(text.size())));
    }
}

// The fixture never connects, so one typed character is enough to reach the refusal. The field
// must be empty again afterwards, with its hint back and no result list or chosen contact left
// over.
TEST_F(RosterCommandsTest, TypingWithoutSessionToastsAndResets)
{
    window.show();
    window.ShowListTabs();
    QTest::keyClicks(window.EdtFind(), QStringLiteral("1"));
    EXPECT_EQ(Toast(), QStringLiteral("连接已断开，不能进行查找操作"));
    EXPECT_TRUE(window.EdtFind()->text().isEmpty());
    EXPECT_EQ(window.EdtFind()->placeholderText(), QStringLiteral("请输入联系人号码或名称查找..."));
    EXPECT_FALSE(window.LbResult()->isVisible());
    EXPECT_TRUE(window.FindChosen().isEmpty());
}

TEST_F(RosterCommandsTest, RecentTabListsContactsAndPlainJids)
{
    window.show();
    window.ShowListTabs();
    EXPECT_EQ(window.TabUsers()->tabText(0), QStringLiteral("联系人列表"));
    EXPECT_EQ(window.TabUsers()->tabText(1), QStringLiteral("最近联系人"));
    // The list keeps the order given. A JID found in the roster is shown by the contact's name,
    // and one that is not found is shown as it is, resource included.
    window.RecentListCallback({QStringLiteral("bob@h"), QStringLiteral("stranger@x/res"), QStringLiteral("carol@h")});
    // Switching the tab swaps the contact list for the recent list and hides the search bar with
    // it.
    window.TabUsers()->setCurrentIndex(1);
    EXPECT_TRUE(window.LbLastUser()->isVisible());
    EXPECT_FALSE(window.LvUsers()->isVisible());
    EXPECT_FALSE(window.pnfind()->isVisible());
    QStringList texts;
    for (int i = 0; i < window.LbLastUser()->count(); ++i)
        texts << window.LbLastUser()->item(i)->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Bob12"), QStringLiteral("stranger@x/res"), QStringLiteral("Carol")}));
    ShootWindow(window, QStringLiteral("recent-tab.png"));

    // A full JID is no contact: its menu offers chat and properties (history later).
    window.show();
    window.LbLastUser()->setCurrentRow(1);
    // The menu is for the current row, set just above. The point is in screen coordinates and does
    // not pick the row.
    window.PopFindFromRecent(window.mapToGlobal(QPoint(20, 40)));
    QStringList enabled;
    // Collects object names in menu order, leaving out actions that are hidden or off, so the
    // comparison checks both at once.
    for (QAction* action : window.popFind()->actions())
        if (action->isEnabled() && action->isVisible())
            enabled << action->objectName();
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("popFindChat"), QStringLiteral("popFindProperties")}));
    EXPECT_EQ(window.FindHint(), QStringLiteral("stranger@x/res"));
    window.MenuItem(QStringLiteral("popFindChat"))->trigger();
    EXPECT_EQ(windows.chats, QStringList{QStringLiteral("stranger@x/res")});
    window.popFind()->hide();

    // Clearing while the recent tab is open has to lead back to the contact list, because the tabs
    // themselves disappear.
    window.ClearRecentList();
    EXPECT_EQ(window.LbLastUser()->count(), 0);
    EXPECT_FALSE(window.TabUsers()->isVisible());
    EXPECT_TRUE(window.LvUsers()->isVisible());
}

TEST_F(RosterCommandsTest, ContextMenusByRowKind)
{
    window.show();
    QListView* list = window.LvUsers();
    // Empty space: everything deselected, the actions menu with its add items.
    const QPoint below(10, list->viewport()->height() - 2);
    // The point lies 2 pixels above the bottom of the viewport, below the last of the few rows.
    // The popup picks its menu by what is under the point and returns it.
    QMenu* menu = window.LvUsersContextPopup(below);
    EXPECT_EQ(menu, window.popActions());
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(window.MenuItem(QStringLiteral("popAddContact"))->isVisible());
    EXPECT_TRUE(window.MenuItem(QStringLiteral("popNewGroup"))->isVisible());
    EXPECT_FALSE(window.MenuItem(QStringLiteral("popActProperties"))->isEnabled());
    ShootWindow(*menu, QStringLiteral("menu-actions.png"));
    menu->hide();

    // A contact without presence: no version or time request; later windows
    // stay off. Sending a file stays on: its window tells an offline contact.
    menu = window.LvUsersContextPopup(RowPoint(Row(QStringLiteral("Alice"))));
    EXPECT_EQ(menu, window.popRoster());
    EXPECT_FALSE(window.MenuItem(QStringLiteral("popVersion"))->isEnabled());
    EXPECT_TRUE(window.MenuItem(QStringLiteral("popSendFile"))->isEnabled());
    EXPECT_TRUE(window.MenuItem(QStringLiteral("popChat"))->isEnabled());
    EXPECT_EQ(window.MenuItem(QStringLiteral("popBlock"))->text(), QStringLiteral("阻止(&K)"));
    ShootWindow(*menu, QStringLiteral("menu-contact.png"));
    menu->hide();
    menu = window.LvUsersContextPopup(RowPoint(Row(QStringLiteral("Bob12"))));
    // Bob is online, so there is a client to ask for its version.
    EXPECT_TRUE(window.MenuItem(QStringLiteral("popVersion"))->isEnabled());
    window.MenuItem(QStringLiteral("popChat"))->trigger();
    EXPECT_EQ(windows.chats, QStringList{QStringLiteral("bob@h")});
    menu->hide();

    // A group whose members are partly blocked: a disabled "阻止".
    r.session.Prefs().SetString(QStringLiteral("blockers"), QString());
    // The test hands the window this event after each change of the preferences, so that
    // Blockers() agrees with the session before a menu is built from it.
    window.SessionCallback(QStringLiteral("/session/prefs"), nullptr);
    r.session.Block(TJabberID(QStringLiteral("bob@h")));
    window.SessionCallback(QStringLiteral("/session/prefs"), nullptr);
    ASSERT_TRUE(window.Blockers().contains(QStringLiteral("bob@h")));
    const int header = window.Model().HeaderRow(QStringLiteral("同事"));
    // "同事" holds Alice and Bob, and Bob alone is blocked. With one of two blocked, neither
    // blocking nor unblocking fits the whole group.
    menu = window.LvUsersContextPopup(RowPoint(header));
    EXPECT_EQ(menu, window.popGroup());
    EXPECT_FALSE(window.MenuItem(QStringLiteral("BroadcastSMS"))->isVisible());
    EXPECT_EQ(window.MenuItem(QStringLiteral("popGroupBlock"))->text(), QStringLiteral("阻止(&K)"));
    EXPECT_FALSE(window.MenuItem(QStringLiteral("popGroupBlock"))->isEnabled());
    ShootWindow(*menu, QStringLiteral("menu-group.png"));
    menu->hide();
    // The blocked contact's own menu unblocks.
    window.ExpandGroup(QStringLiteral("同事"));
    ASSERT_GE(ContactRow(QStringLiteral("bob@h")), 0);
    menu = window.LvUsersContextPopup(RowPoint(ContactRow(QStringLiteral("bob@h"))));
    EXPECT_EQ(menu, window.popRoster());
    EXPECT_TRUE(r.session.IsBlockedID(TJabberID(QStringLiteral("bob@h"))));
    EXPECT_EQ(window.MenuItem(QStringLiteral("popBlock"))->text(), QStringLiteral("取消阻止"));
    menu->hide();
}

// "开始语音对话"/"开始视频对话" in the contact's menu and in the search's
// menu start a call with the bare JID through the media part; without one
// they are there but off.
TEST_F(RosterCommandsTest, CallItemsStartCallsThroughTheMediaPart)
{
    // The fixture's window was built before any media hooks were set, so these actions exist but
    // are disabled.
    const char* items[] = {"A1", "V1", "FindA1", "FindV1"};
    for (const char* name : items) {
        QAction* item = window.MenuItem(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(item->isEnabled()) << name;
    }

    QStringList started;
    // The hooks write to a local list by reference, so they are taken out again before the test
    // ends.
    TMivoWindows::TMediaHooks hooks;
    hooks.StartAudioChat = [&](const QString& jid) { started << QStringLiteral("audio ") + jid; };
    hooks.StartVideoChat = [&](const QString& jid) { started << QStringLiteral("video ") + jid; };
    windows.SetMediaHooks(hooks);
    // A second window is needed because the fixture's own was built without the hooks. The roster
    // is ended once more so that the new window fills its list.
    TfrmRosterWindow withCalls{r.session};
    r.End();
    withCalls.resize(260, 420);
    withCalls.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&withCalls));
    // The fixture's helpers look at the fixture's window, so this one has its own lookup. A
    // missing text gives a point outside the list, and the check for the contact's menu then
    // fails.
    const auto row = [&](const QString& text) {
        for (int i = 0; i < withCalls.Model().rowCount(); ++i)
            if (withCalls.Model().Text(i) == text)
                return withCalls.LvUsers()->visualRect(withCalls.Model().index(i)).center();
        return QPoint(-1, -1);
    };
    QMenu* menu = withCalls.LvUsersContextPopup(row(QStringLiteral("Bob12")));
    ASSERT_EQ(menu, withCalls.popRoster());
    withCalls.MenuItem(QStringLiteral("A1"))->trigger();
    withCalls.MenuItem(QStringLiteral("V1"))->trigger();
    menu->hide();

    // The search's menu, opened on a recent contact.
    withCalls.ShowListTabs();
    withCalls.RecentListCallback({QStringLiteral("carol@h")});
    withCalls.LbLastUser()->setCurrentRow(0);
    withCalls.PopFindFromRecent(withCalls.mapToGlobal(QPoint(20, 40)));
    ASSERT_EQ(withCalls.FindTarget(), QStringLiteral("carol@h"));
    withCalls.MenuItem(QStringLiteral("FindA1"))->trigger();
    withCalls.MenuItem(QStringLiteral("FindV1"))->trigger();
    withCalls.popFind()->hide();
    windows.SetMediaHooks({});

    // Each item starts one call with the bare JID, in the order triggered: audio before video, the
    // contact's menu before the search's.
    EXPECT_EQ(started, (QStringList{QStringLiteral("audio bob@h"), QStringLiteral("video bob@h"),
                                    QStringLiteral("audio carol@h"), QStringLiteral("video carol@h")}));
}

TEST_F(RosterCommandsTest, HistoryRemoveAndMessageManagerItems)
{
    QStringList histories;
    // With a viewer set, the history item is on; the recent tab's test sets none and finds it
    // missing from the enabled items. The viewer is cleared at the end because it writes to a
    // local list.
    windows.SetMsgHistoryViewer([&](const QString& jid) { histories << jid; });
    window.show();
    QMenu* menu = window.LvUsersContextPopup(RowPoint(Row(QStringLiteral("Alice"))));
    ASSERT_EQ(menu, window.popRoster());
    ASSERT_TRUE(window.MenuItem(QStringLiteral("popHistory"))->isEnabled());
    window.MenuItem(QStringLiteral("popHistory"))->trigger();
    EXPECT_EQ(histories, QStringList{QStringLiteral("13912@h")});
    // Removing asks first; "No" leaves the contact alone.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    // The answer was set beforehand, so the question is settled without a click and trigger
    // returns at once.
    window.MenuItem(QStringLiteral("popRemove"))->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您确认要把该联系人从联系人列表中删除吗？"));
    menu->hide();

    menu = window.LvUsersContextPopup(QPoint(10, window.LvUsers()->viewport()->height() - 2));
    ASSERT_EQ(menu, window.popActions());
    window.MenuItem(QStringLiteral("popMsgManager"))->trigger();
    ASSERT_NE(TFrmMessageManager::Instance(), nullptr);
    EXPECT_TRUE(TFrmMessageManager::Instance()->isVisible());
    menu->hide();
    // The manager is one shared instance that would outlive the test, so it is deleted here.
    delete TFrmMessageManager::Instance();
    windows.SetMsgHistoryViewer({});
}

TEST_F(RosterCommandsTest, ReservedGroupsAreNeitherRenamedNorRemoved)
{
    window.show();
    // Opening the menu on the header makes this group the one that the commands act on. They are
    // then called directly, and no answer is queued, because a reserved group must give a toast
    // and no dialog.
    QMenu* menu = window.LvUsersContextPopup(RowPoint(window.Model().HeaderRow(QStringLiteral("其他联系人"))));
    menu->hide();
    window.popGrpRenameClick();
    EXPECT_EQ(Toast(), QStringLiteral("保留组不允许重命名!"));
    window.popGrpRemoveClick();
    EXPECT_EQ(Toast(), QStringLiteral("保留组不允许删除!"));
}

TEST_F(RosterCommandsTest, GroupRemovalDialog)
{
    // Removing "其他联系人" offers every group, reserved ones too.
    {
        // Given a group name and no contacts, the dialog removes the group. The inner block
        // destroys it before the next one is built.
        TfrmGrpRemove dialog(r.session, QStringLiteral("其他联系人"), {});
        QStringList offered;
        for (int i = 0; i < dialog.cboNewGroup()->count(); ++i)
            offered << dialog.cboNewGroup()->itemText(i);
        EXPECT_TRUE(offered.contains(QStringLiteral("其他联系人")));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("移除 其他联系人 组"));
    }
    TfrmGrpRemove dialog(r.session, QStringLiteral("同事"), {});
    QStringList offered;
    for (int i = 0; i < dialog.cboNewGroup()->count(); ++i)
        offered << dialog.cboNewGroup()->itemText(i);
    // For an ordinary group the choice is narrower: the group itself and the reserved ones are
    // left out, so "朋友" alone remains.
    EXPECT_EQ(offered, QStringList{QStringLiteral("朋友")});
    EXPECT_TRUE(dialog.optMove()->isChecked());
    ShootWindow(dialog, QStringLiteral("dialog-grpremove.png"));
    // Delete without either box: contacts stay, the group goes from the list.
    dialog.optNuke()->setChecked(true);
    // The two boxes add unsubscribing to the deletion. With both off, the contacts must not be
    // touched.
    dialog.chkUnsub()->setChecked(false);
    dialog.chkUnsubed()->setChecked(false);
    dialog.frameButtons1btnOKClick();
    EXPECT_EQ(dialog.result(), 1);
    // Checked straight after the click: the group leaves the session's own list at once, with no
    // server to answer.
    EXPECT_FALSE(r.session.Roster().Groups.contains(QStringLiteral("同事")));
    EXPECT_NE(r.session.Roster().Find(QStringLiteral("bob@h")), nullptr);

    std::vector<TJabberRosterItem*> items{r.session.Roster().Find(QStringLiteral("bob@h"))};
    // With an empty group name and a list of contacts, the dialog removes those contacts instead.
    // The title then gives their number, moving is off and deleting is preselected. The pointers
    // still belong to the roster.
    TfrmGrpRemove several(r.session, QString(), {items.begin(), items.end()});
    EXPECT_EQ(several.windowTitle(), QStringLiteral("移除 1 联系人"));
    EXPECT_FALSE(several.optMove()->isEnabled());
    EXPECT_TRUE(several.optNuke()->isChecked());
}

TEST_F(RosterCommandsTest, FindUserOpensTheUserSearchOnTheOwnDirectory)
{
    QString service;
    // Queued before the trigger, because service is compared right after it returns. The search
    // window is found among the visible top-level windows, its service is noted, and closing it
    // lets the command finish.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* search = qobject_cast<TFrmUserSearch*>(widget); search && search->isVisible()) {
                service = search->ServiceJid();
                search->close();
            }
    });
    QAction* find = window.MenuItem(QStringLiteral("popSearch"));
    ASSERT_TRUE(find->isEnabled());
    find->trigger();
    // The expected directory is "user." before the server name. The windows' own server name comes
    // first, and the session's server stands in when that is empty.
    QString server = TMessagingWindows::Current().IMServerName();
    if (server.isEmpty())
        server = r.session.Server();
    EXPECT_EQ(service, QStringLiteral("user.") + server);
}

} // namespace
