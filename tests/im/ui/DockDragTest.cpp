// Docking and floating by the user's own drags, delivered as the window
// system delivers them: a floating window brought to rest over the main
// window's tab strip docks, a tab dragged off the strip floats, and contacts
// dragged from the contact list onto a chat or room tab go to the chat
// partner or the room.
#include "IMConstants.h"
#include "StreamTestSupport.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TabDragDock.h"
#include "TfrmDockable.h"
#include "TfrmRosterWindow.h"
#include "UiTestSupport.h"

#include <QCursor>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The main window in expanded mode, shown away from the screen's edges.
void ShowExpanded(MivoRig& m, bool expanded = true)
{
    // The preference is written before the window is shown and restoreRoster runs, so that both
    // find the wanted mode already in place.
    m.session().Prefs().SetBool(QStringLiteral("expanded"), expanded);
    m.mivo->setGeometry(60, 60, 640, 420);
    m.mivo->show();
    m.mivo->restoreRoster();
    // ASSERT_TRUE returns from this helper and not from the test that called it, and it needs a
    // function returning void. Positions are mapped to the screen after this call, so the window
    // has to be exposed by then.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.mivo));
}

// One row of the docking table. Docking needs all three conditions at once: the tabs showing, the
// pointer on the strip and the moved window under the pointer. The three refusing rows turn off
// exactly one of them, so a failing row names the condition that is no longer checked.
struct DropInCase
{
    const char* name;
    bool expanded;
    bool pointerOnStrip;    // the pointer rests on the tab strip (else on the page below)
    bool windowUnderPointer;  // the moved window lies under the pointer
    bool docks;
};

// GoogleTest finds PrintTo by the argument's namespace and prints the row's name instead of its
// raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const DropInCase& c, std::ostream* os)
{
    *os << c.name;
}

class DragInTest : public ::testing::TestWithParam<DropInCase>
{
};

TEST_P(DragInTest, AWindowComingToRestUnderThePointerOnTheStripDocks)
{
    const DropInCase c = GetParam();
    MivoRig m;
    ShowExpanded(m, c.expanded);
    QTabWidget* tabs = m.mivo->Tabs();
    // Where the strip is while the tabs show; the same height when hidden.
    const QPoint stripPoint = tabs->mapToGlobal(QPoint(tabs->width() * 3 / 4, tabs->tabBar()->height() / 2));
    // Checks the premise of the table: the chosen point counts as strip area exactly when the tabs
    // show. Otherwise the row with hidden tabs could pass merely because the point was wrong.
    ASSERT_EQ(TabStripArea(*tabs).contains(stripPoint), c.expanded);
    const QPoint pointer = c.pointerOnStrip ? stripPoint : tabs->mapToGlobal(QPoint(tabs->width() / 2, tabs->height() / 2));

    auto* window = new TfrmDockable;
    window->setWindowTitle(QStringLiteral("dragged"));
    window->setGeometry(400, 380, 200, 150);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The cursor is placed before the move, so that it already rests at its point when the window
    // system reports the move.
    QCursor::setPos(pointer);
    // The window manager moves the window with the pointer holding it.
    const QPoint to = c.windowUnderPointer ? pointer - QPoint(100, 10) : QPoint(400, 200);
    // move() places the top left corner of the frame. With the pointer at (500, 90) the window
    // goes to (400, 80), which leaves the pointer 100 pixels in from the left and 10 down, near
    // the top edge, where a user would hold it.
    window->move(to);
    auto* settle = window->findChild<QTimer*>(QStringLiteral("tmrDockSettle"));
    // The timer must exist and be running after the move. Without this check the rows that expect
    // no docking would pass even if the move had never been noticed.
    ASSERT_TRUE(settle && settle->isActive()) << c.name;
    if (c.docks) {
        EXPECT_TRUE(WaitUntil([&] { return window->Docked(); }, 5000)) << c.name;
        // Two tabs are the contact list's own at index 0 and the new one at index 1. The next
        // checks follow the link both ways, from page to window and from window to page.
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(TfrmMivo::GetDockedForm(tabs->widget(1)), window);
        EXPECT_EQ(window->TabSheet(), tabs->widget(1));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("dragged"));
    } else {
        // That nothing docked means something only after the decision was due. So the test waits
        // for the timer to stop, then runs the posted work, and looks at the window after that.
        EXPECT_TRUE(WaitUntil([&] { return !settle->isActive(); }, 5000));
        RunPosted();
        EXPECT_FALSE(window->Docked()) << c.name;
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(tabs->count(), 1);
    }
    delete window;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DragInTest,
    ::testing::Values(DropInCase{"held over the strip", true, true, true, true},
                      DropInCase{"moved elsewhere, the pointer resting on the strip", true, true, false, false},
                      DropInCase{"held over the page below the strip", true, false, true, false},
                      DropInCase{"tabs hidden: no strip to drop on", false, true, true, false}));

// Ends in the same position as the docking row of the table, with the pointer on the strip and the
// window under it, but the window got there by FloatActiveTab and not by a drag. It must stay
// floating.
TEST(DragIn, FloatingBackFromTheMenuUnderThePointerDoesNotDockAgain)
{
    MivoRig m;
    ShowExpanded(m);
    QTabWidget* tabs = m.mivo->Tabs();
    const QPoint stripPoint = tabs->mapToGlobal(QPoint(tabs->width() * 3 / 4, tabs->tabBar()->height() / 2));
    auto* window = new TfrmDockable;
    // Its floating place covers the strip where the user opens the tab menu.
    window->setGeometry(QRect(stripPoint - QPoint(100, 10), QSize(200, 150)));
    window->DockForm();
    ASSERT_TRUE(window->Docked());
    QCursor::setPos(stripPoint);
    // Docking does not make the new tab the current one, and FloatActiveTab works on the current
    // page, so the tab is selected first.
    tabs->setCurrentIndex(1);
    m.mivo->FloatActiveTab();
    ASSERT_FALSE(window->Docked());
    ASSERT_TRUE(window->frameGeometry().contains(stripPoint));
    auto* settle = window->findChild<QTimer*>(QStringLiteral("tmrDockSettle"));
    // The timer is optional here, unlike in the table test: floating may start no timer at all, or
    // start one that runs out without docking.
    if (settle) {
        EXPECT_TRUE(WaitUntil([&] { return !settle->isActive(); }, 5000));
    }
    RunPosted();
    EXPECT_FALSE(window->Docked());
    delete window;
}

struct DragOutCase
{
    const char* name;
    int tab;
    QPoint offset;  // from the tab's centre to the release
    bool floats;
};

void PrintTo(const DragOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class DragOutTest : public ::testing::TestWithParam<DragOutCase>
{
};

// Plays a whole drag on the tab bar: press at the tab's centre, two moves, release. Positions are
// in the bar's own coordinates, also when they lie outside it, as in the rows that go 200 pixels
// down.
TEST_P(DragOutTest, ATabReleasedOffTheStripFloatsThere)
{
    const DragOutCase c = GetParam();
    MivoRig m;
    ShowExpanded(m);
    QTabWidget* tabs = m.mivo->Tabs();
    auto* window = new TfrmDockable;
    window->setWindowTitle(QStringLiteral("docked"));
    window->setGeometry(300, 300, 200, 150);
    window->DockForm();
    ASSERT_EQ(tabs->count(), 2);
    QTabBar* bar = tabs->tabBar();
    const QPoint press = bar->tabRect(c.tab).center();
    const QPoint release = press + c.offset;
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    // The halfway move makes the drag arrive in steps: for an offset of (0, 200) the bar sees the
    // pointer 100 and then 200 pixels below the press.
    QTest::mouseMove(bar, press + c.offset / 2);
    QTest::mouseMove(bar, release);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, release);
    RunPosted();
    if (c.floats) {
        ASSERT_TRUE(WaitUntil([&] { return !window->Docked(); }, 5000)) << c.name;
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(tabs->count(), 1);
        // The window has to appear under the release point, not at the (300, 300) it had before
        // docking.
        EXPECT_TRUE(window->frameGeometry().contains(bar->mapToGlobal(release)))
            << window->frameGeometry().x() << "," << window->frameGeometry().y();
    } else {
        EXPECT_TRUE(window->Docked()) << c.name;
        EXPECT_EQ(tabs->count(), 2);
    }
    delete window;
}

// The first and last rows use the same offset and differ in the tab alone, which shows that the
// contact list's page cannot be pulled off. The middle row moves 60 pixels sideways and so stays
// level with the strip.
INSTANTIATE_TEST_SUITE_P(Table, DragOutTest,
                         ::testing::Values(DragOutCase{"down into the page", 1, QPoint(0, 200), true},
                                           DragOutCase{"along the strip", 1, QPoint(60, 0), false},
                                           DragOutCase{"the contact list's own tab", 0, QPoint(0, 200), false}));

// One row of the drop table. Accepting and sending are separate results: the room row accepts the
// drop, yet sends no message and shows a toast, because the dragged contact is offline.
struct ContactDropCase
{
    const char* name;
    int tab;          // 1 chat, 2 room, 0 the contact list's own
    bool fromList;    // the contact list's drag, or another one
    bool accepted;
    bool sent;        // a contact list went to the chat partner
    const char* toast;
};

void PrintTo(const ContactDropCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContactDropTest : public ::testing::TestWithParam<ContactDropCase>
{
};

TEST_P(ContactDropTest, ContactsFromTheListDropOnChatAndRoomTabs)
{
    const ContactDropCase c = GetParam();
    ScriptedServer server([](QTcpSocket&) {});
    MivoRig m(server.Port());
    QStringList sent;
    // Keeps just the outgoing data that begins with a message stanza, so the stream's opening and
    // other traffic do not count towards the single message expected below.
    m.session().RegisterDataCallback([&sent](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend && text.startsWith(u"<message"))
            sent << text;
    });
    ASSERT_TRUE(m.session().Connect());
    ShowExpanded(m);
    TfrmRosterWindow roster(m.session());
    roster.AttachTo(*m.mivo);

    // Wang, offline, in the contact list and selected.
    TXMLTag tag(QStringLiteral("item"));
    tag.SetAttribute(QStringLiteral("jid"), QStringLiteral("wang@localhost"));
    tag.SetAttribute(QStringLiteral("name"), QStringLiteral("王五"));
    tag.SetAttribute(QStringLiteral("subscription"), QStringLiteral("both"));
    tag.AddBasicTag(QStringLiteral("group"), QStringLiteral("同事"));
    auto created = std::make_unique<TJabberRosterItem>(&m.session());
    created->Parse(tag);
    // StoreItem takes over the item, and the returned pointer is used from here on. The group and
    // the item are both stored before the events are fired by hand, so whoever handles them finds
    // the roster complete.
    TJabberRosterItem* wang = m.session().Roster().StoreItem(std::move(created));
    m.session().Roster().AddGroup(QStringLiteral("同事"));
    m.session().FireRosterEvent(QStringLiteral("/roster/item"), &tag, wang);
    m.session().FireEvent(QStringLiteral("/roster/start"), nullptr);
    m.session().FireEvent(QStringLiteral("/roster/end"), nullptr);
    const TRosterModel& model = roster.Model();
    // The row is found by comparing item pointers, so the test does not depend on what else the
    // list shows, such as group rows. The -1 stays if the contact is missing, and the assertion
    // below stops the test.
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.Item(r) == wang)
            row = r;
    ASSERT_GE(row, 0);
    roster.LvUsers()->selectionModel()->select(model.index(row), QItemSelectionModel::ClearAndSelect);

    // The order of docking fixes the tab numbers used in the table: the contact list is 0, the
    // chat 1 and the room 2.
    auto* chat = new Conversation(false, QStringLiteral("li@localhost"));
    chat->setWindowTitle(QStringLiteral("li"));
    chat->DockForm();
    auto* room = new Conversation(true, QStringLiteral("team@conference.localhost"));
    room->setWindowTitle(QStringLiteral("team"));
    room->DockForm();
    ASSERT_EQ(m.mivo->Tabs()->count(), 3);

    // What the list view hands to its drag, or the text of another program.
    std::unique_ptr<QMimeData> data;
    if (c.fromList) {
        // mimeData() returns a new object that belongs to the caller. No QDrag takes it over here,
        // so the unique_ptr holds it, and it must outlive the three events that point to it.
        data.reset(model.mimeData(roster.LvUsers()->selectionModel()->selectedIndexes()));
    } else {
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("wang@localhost"));
        // The foreign drag carries the list's own MIME type and a valid contact address as text.
        // Neither may be enough for the tab to accept it.
        data->setData(TRosterModel::ContactsMimeType, QByteArray("not the list's"));
    }
    ASSERT_TRUE(data);
    QTabBar* bar = m.mivo->Tabs()->tabBar();
    const QPoint at = bar->tabRect(c.tab).center();
    // Enter, move and drop are sent in the order Qt delivers them. The order matters, because Qt
    // directs the later events to the widget that accepted the enter.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drop);
    EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
    EXPECT_EQ(drop.isAccepted(), c.accepted) << c.name;
    RunPosted();
    if (c.sent) {
        // Exactly one message may leave: addressed to the chat partner, with the dragged contact
        // inside the roster extension.
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_TRUE(sent[0].contains(u"to=\"li@localhost\"")) << sent[0].toStdString();
        EXPECT_TRUE(sent[0].contains(u"jabber:x:roster")) << sent[0].toStdString();
        EXPECT_TRUE(sent[0].contains(u"wang@localhost")) << sent[0].toStdString();
    } else {
        EXPECT_TRUE(sent.isEmpty()) << c.name;
    }
    EXPECT_EQ(ToastText(), QString::fromUtf8(c.toast)) << c.name;
    delete chat;
    delete room;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContactDropTest,
    ::testing::Values(ContactDropCase{"chat tab: the contact goes to the partner", 1, true, true, true, ""},
                      ContactDropCase{"room tab: only online contacts are invited", 2, true, true, false,
                                      "您必须选择一个以上的联系人."},
                      ContactDropCase{"another drag on a chat tab", 1, false, false, false, ""},
                      ContactDropCase{"the contact list's own tab", 0, true, false, false, ""}));

} // namespace
