// The contact list on a session whose roster and presences the test sets:
// order, texts, group rows, selection, the connect panel and its link, the
// chat request message, and the model checked by QAbstractItemModelTester
// through a long run of changes.
#include "BidiTestSupport.h"
#include "MessageBus.h"
#include "MivoMessages.h"
#include "RosterTestSupport.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TfrmRosterWindow.h"
#include "WindowShot.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

using Kind = TRosterModel::RowKind;

// A snapshot of the whole list from top to bottom, with headers, contacts and placeholders.
// Comparing it checks texts, order and number of rows in one go.
QStringList Texts(const TfrmRosterWindow& window)
{
    QStringList texts;
    for (int row = 0; row < window.Model().rowCount(); ++row)
        texts << window.Model().Text(row);
    return texts;
}

// The fixture puts the real window on a session the tests feed by hand. The window comes up
// without a roster; a test adds contacts and then calls r.End() to have the list shown.
class ContactListTest : public ::testing::Test
{
protected:
    RosterRig r;
    TfrmRosterWindow window{r.session};
    TRosterModel& model = window.Model();
    // In fatal mode a signal that does not fit the model's rows ends the test program at once, at
    // the change that caused it. The tester takes the model from the window and is therefore
    // declared after it.
    QAbstractItemModelTester tester{&window.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Rows are selected through the view's selection model. The default replaces what was
    // selected; passing Select alone adds the row to it.
    void Select(int row, QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect)
    {
        window.LvUsers()->selectionModel()->select(model.index(row), flags);
    }
    // Whether every expanded group lists exactly the contacts the roster
    // counts for it, and every header counts as the roster does.
    void ExpectAgreesWithRoster()
    {
        TJabberRoster& roster = r.session.Roster();
        for (const QString& group : roster.Groups) {
            SCOPED_TRACE(group.toStdString());
            EXPECT_EQ(model.GroupCount(group, false), roster.GroupCount(group, false));
            EXPECT_EQ(model.GroupCount(group, true), roster.GroupCount(group, true));
            const int h = model.HeaderRow(group);
            // A group without a header or with a closed one has no contact rows to compare. Its
            // counts were checked before this point.
            if (h < 0 || !model.IsExpanded(group))
                continue;
            std::set<QString> shown;
            // A group has no end mark: its rows run from below its header to the next header or
            // the end of the list.
            for (int row = h + 1; row < model.rowCount() && model.Kind(row) != Kind::GroupHeader; ++row)
                if (model.Item(row))
                    shown.insert(model.Item(row)->JabberID.Jid());
            std::set<QString> expected;
            // The roster is asked with the model's own online filter, so both sides leave out the
            // same contacts. Sets are compared, so the order of rows is not checked here.
            for (TJabberRosterItem* item : roster.GetGroupItems(group, model.OnlyOnline()))
                expected.insert(item->JabberID.Jid());
            EXPECT_EQ(shown, expected);
        }
    }
};

TEST_F(ContactListTest, ConnectPanelUntilTheRosterArrivesAndAfterALoss)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("TfrmRosterWindow"));
    EXPECT_TRUE(window.ConnectPanelVisible());
    r.session.FireEvent(QStringLiteral("/session/connecting"), nullptr);
    EXPECT_EQ(window.StatusLabelText(), QStringLiteral("正在获取联系人列表..."));
    EXPECT_EQ(window.LoginText(), QStringLiteral("点击取消..."));
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    // The end of the roster takes the panel away and fills the list.
    r.End();
    EXPECT_FALSE(window.ConnectPanelVisible());
    // A header counts online contacts, then all. The group for contacts without one is there even
    // when nobody is in it, and shows the placeholder.
    EXPECT_EQ(Texts(window), (QStringList{QStringLiteral("同事(0/1)"), QStringLiteral("王五"), QStringLiteral("其他联系人(0/0)"),
                                          TRosterModel::PlaceholderText}));
    // Losing the connection empties the roster as well as the rows, so a new login starts from
    // nothing.
    r.session.FireEvent(IMConst::EvDisconnected, nullptr);
    EXPECT_TRUE(window.ConnectPanelVisible());
    EXPECT_EQ(window.StatusLabelText(), QStringLiteral("连接已断开."));
    EXPECT_EQ(window.LoginText(), QStringLiteral("点击这里重试"));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(r.session.Roster().Groups.isEmpty());
}

// Counts the paints of the widgets it watches.
class PaintCount : public QObject
{
    Q_OBJECT
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so the bar still paints itself while it is counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The connect panel's busy bar moves while a connect lasts, a few steps a
// second rather than at every frame of the screen.
TEST_F(ContactListTest, BusyBarStepsAFewTimesASecond)
{
    window.resize(240, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    r.session.FireEvent(QStringLiteral("/session/connecting"), nullptr);
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("aniWait"));
    ASSERT_TRUE(bar && bar->isVisible());
    PaintCount count;
    bar->installEventFilter(&count);
    QElapsedTimer watched;
    watched.start();
    // A second of the wait, however loaded the machine is.
    EXPECT_TRUE(WaitUntil([&] { return watched.elapsed() >= 1000; }, 10000));
    // The time is read again because the wait can overrun on a busy machine. The limit grows with
    // what really passed.
    const qint64 ms = watched.elapsed();
    EXPECT_GE(count.paints, 1);
    // After 1000 ms up to 12 paints are allowed, about ten steps a second and a little slack. A
    // bar repainted at each frame of a 60 Hz screen would reach about 60.
    EXPECT_LE(count.paints, ms / 100 + 2) << ms << " ms";
}

TEST_F(ContactListTest, LinkPostsLoginOrCallsTheMainWindow)
{
    QObject main;
    std::vector<quint32> received;
    // A plain object takes the main window's place on the bus and notes the number of each message
    // it gets.
    ipc::MessageBus::Instance().Register(&main, [&](const ipc::BusMessage& m) {
        received.push_back(m.message);
        return qint64(0);
    });
    QStringList calls;
    TfrmRosterWindow::MainWindowLinks links;
    links.MainWindow = &main;
    links.CancelConnect = [&] { calls << QStringLiteral("cancel"); };
    links.StopReconnect = [&] { calls << QStringLiteral("stop"); };
    links.ShowUserRegisterWizard = [&] { calls << QStringLiteral("register"); };
    window.SetMainWindowLinks(links);

    struct LinkCase
    {
        QString caption;
        QString call;
        bool login;
    };
    // The caption on the link decides what a click does: two captions post the login message, the
    // other three each run one of the callbacks.
    const LinkCase cases[] = {
        {QStringLiteral("点击这里开始注册"), QStringLiteral("register"), false},
        {QStringLiteral("点击这里开始连接"), QString(), true},
        {QStringLiteral("点击取消..."), QStringLiteral("cancel"), false},
        {QStringLiteral("点击这里重试"), QString(), true},
        {QStringLiteral("点击这里取消连接"), QStringLiteral("stop"), false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Both records are emptied for each case, so that a click answered in two ways would be
        // noticed.
        calls.clear();
        received.clear();
        window.SetConnectTexts(c.caption, QStringLiteral("x"));
        window.lblLoginClick();
        // The login message is posted, not sent, and arrives once the event loop has run.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        EXPECT_EQ(received, c.login ? std::vector<quint32>{MivoMsg::WM_IMLOGIN} : std::vector<quint32>());
    }
    // Stopping the countdown shows the lost connection.
    EXPECT_EQ(window.StatusLabelText(), QStringLiteral("连接已断开."));
}

TEST_F(ContactListTest, OrderOfGroupsAndContacts)
{
    // "其他联系人" sorts last although "王五组" compares after it; groups
    // without regard to case; online before offline, then by name.
    r.Contact(QStringLiteral("bob@localhost"), QStringLiteral("bob"), {QStringLiteral("alpha")});
    r.Contact(QStringLiteral("alice@localhost"), QStringLiteral("Alice"), {QStringLiteral("alpha")});
    r.Contact(QStringLiteral("carl@localhost"), QStringLiteral("carl"), {QStringLiteral("alpha")});
    r.Contact(QStringLiteral("dave@localhost"), QStringLiteral("Dave"), {QStringLiteral("alpha")});
    r.Contact(QStringLiteral("eve@localhost"), QStringLiteral("Eve"), {QStringLiteral("Beta")});
    r.Contact(QStringLiteral("fay@localhost"), QStringLiteral("Fay"), {QStringLiteral("王五组")});
    r.Contact(QStringLiteral("gus@localhost"), QStringLiteral("Gus"), {});
    r.Online(QStringLiteral("carl@localhost"));
    // Someone away counts as online, which gives alpha 2 of 4.
    r.Online(QStringLiteral("dave@localhost"), QStringLiteral("away"));
    r.End();
    // carl comes before Dave and Alice before bob, which a comparison minding case would turn
    // round. The online pair stands above the offline pair.
    EXPECT_EQ(Texts(window), (QStringList{"alpha(2/4)", "carl", "Dave", "Alice", "bob", "Beta(0/1)", "Eve", "王五组(0/1)", "Fay",
                                          "其他联系人(0/1)", "Gus"}));
    // A presence moves the contact to its place; its going moves it back.
    r.Online(QStringLiteral("bob@localhost"));
    EXPECT_EQ(Texts(window).mid(0, 5), (QStringList{"alpha(3/4)", "bob", "carl", "Dave", "Alice"}));
    r.Offline(QStringLiteral("carl@localhost"));
    // carl now belongs with the offline contacts and sorts after Alice there, at the end of the
    // group.
    EXPECT_EQ(Texts(window).mid(0, 5), (QStringList{"alpha(2/4)", "bob", "Dave", "Alice", "carl"}));
    ExpectAgreesWithRoster();
}

TEST_F(ContactListTest, ContactInTwoGroupsAndAPushThatDropsOne)
{
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事"), QStringLiteral("朋友")});
    r.End();
    // One contact gives two rows and is counted in both headers.
    EXPECT_EQ(Texts(window), (QStringList{"同事(0/1)", "王五", "朋友(0/1)", "王五", "其他联系人(0/0)", TRosterModel::PlaceholderText}));
    // The group its last contact left goes, header and name.
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    EXPECT_EQ(Texts(window), (QStringList{"同事(0/1)", "王五", "其他联系人(0/0)", TRosterModel::PlaceholderText}));
    EXPECT_FALSE(r.session.Roster().Groups.contains(QStringLiteral("朋友")));
    // So does the group a removal empties; the contact is gone from the rows.
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {}, QStringLiteral("remove"));
    EXPECT_EQ(Texts(window), (QStringList{"其他联系人(0/0)", TRosterModel::PlaceholderText}));
    // The group for contacts without one stays when it is empty, unlike 朋友 and 同事.
    EXPECT_EQ(r.session.Roster().Groups, QStringList{QStringLiteral("其他联系人")});
}

// A push into a group the list has no header for: the header comes, open,
// with the contact under it; the same push without a group shows it under
// "其他联系人". Emptied groups go; a group still holding someone (in
// another spelling, which it then takes) or made empty by the user stays.
TEST_F(ContactListTest, APushIntoANewGroupKeepsTheContactShown)
{
    // This group is made by hand and has no contact from the start. It has to survive each push
    // below, while groups that came with a contact go once they are empty.
    r.session.Roster().AddGroup(QStringLiteral("空组"));
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    r.Contact(QStringLiteral("li@localhost"), QStringLiteral("李四"), {QStringLiteral("teamy")});
    r.End();
    // The preference is set after the list was built. The header that the next push brings must
    // still come open, or the contact would vanish from view.
    r.session.Prefs().SetBool(QStringLiteral("roster_collapsed"), true);
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("TeamX")});
    // 同事 lost its one contact with this push and is gone, while 空组 keeps its header and
    // placeholder.
    EXPECT_EQ(Texts(window), (QStringList{"TeamX(0/1)", "王五", "teamy(0/1)", "李四", "空组(0/0)", TRosterModel::PlaceholderText,
                                          "其他联系人(0/0)", TRosterModel::PlaceholderText}));
    EXPECT_EQ(r.session.Roster().Groups.count(QStringLiteral("同事")), 0);
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {});
    EXPECT_EQ(Texts(window), (QStringList{"teamy(0/1)", "李四", "空组(0/0)", TRosterModel::PlaceholderText, "其他联系人(0/1)", "王五"}));
    // Into the group in another spelling: one header lists both, under the
    // spelling given last.
    r.Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("TeamY")});
    // TeamY and teamy are one group for the list, so 李四 appears under the new spelling although
    // his own entry still says teamy. The count of 2 covers both contacts.
    EXPECT_EQ(Texts(window), (QStringList{"TeamY(0/2)", "李四", "王五", "空组(0/0)", TRosterModel::PlaceholderText, "其他联系人(0/0)",
                                          TRosterModel::PlaceholderText}));
    r.Contact(QStringLiteral("li@localhost"), QStringLiteral("李四"), {QStringLiteral("TeamY")});
    EXPECT_TRUE(r.session.Roster().Groups.contains(QStringLiteral("TeamY")));
    // With 李四 moved too, nobody uses the old spelling any more and it must not remain beside the
    // new one.
    EXPECT_FALSE(r.session.Roster().Groups.contains(QStringLiteral("teamy")));
    EXPECT_EQ(Texts(window).mid(0, 3), (QStringList{"TeamY(0/2)", "李四", "王五"}));
    // The gateways' group never gets a header.
    r.Contact(QStringLiteral("li@localhost"), QStringLiteral("李四"), {QStringLiteral("其他服务")});
    EXPECT_EQ(model.HeaderRow(QStringLiteral("其他服务")), -1);
    ExpectAgreesWithRoster();
}

TEST_F(ContactListTest, OthersGroupIsAddedOnceToAnUnsortedGroupList)
{
    // The list of groups is assigned directly, in this order and with the group for the others
    // already in it. The end of the roster must recognise it there and not add a second.
    r.session.Roster().Groups = {QStringLiteral("同事"), QStringLiteral("客户"), QStringLiteral("其他联系人")};
    r.End();
    EXPECT_EQ(r.session.Roster().Groups.count(QStringLiteral("其他联系人")), 1);
    EXPECT_EQ(Texts(window).count(QStringLiteral("其他联系人(0/0)")), 1);
}

TEST_F(ContactListTest, EmptyGroupShowsThePlaceholder)
{
    r.session.Roster().AddGroup(QStringLiteral("空组"));
    r.End();
    const int h = model.HeaderRow(QStringLiteral("空组"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(model.Text(h), QStringLiteral("空组(0/0)"));
    EXPECT_EQ(model.Kind(h + 1), Kind::Placeholder);
    EXPECT_EQ(model.Text(h + 1), QStringLiteral("将联系人拖到该组中"));
    EXPECT_EQ(model.FirstSubItem(h + 1), QString());
    // The placeholder has no contact to name, but it does know which group it stands in.
    EXPECT_EQ(model.SecondSubItem(h + 1), QStringLiteral("空组"));
    EXPECT_EQ(model.ImageIndex(h + 1), -1);
    // A member arriving takes the placeholder's place.
    r.Contact(QStringLiteral("li@localhost"), QStringLiteral("李四"), {QStringLiteral("空组")});
    EXPECT_EQ(model.Text(h + 1), QStringLiteral("李四"));
    // The rows up to 李四 are h + 2; the header of the last group and its placeholder make the other
    // two. With h at 0 that is 4 rows.
    EXPECT_EQ(model.rowCount(), h + 2 + 2);
}

TEST_F(ContactListTest, HeadersToggleOnAClickAndAPreferenceChangeCollapsesTheFirst)
{
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G1")});
    r.Contact(QStringLiteral("b@localhost"), QStringLiteral("B"), {QStringLiteral("G2")});
    r.End();
    // An open header has picture 36, a closed one 37.
    EXPECT_EQ(model.ImageIndex(0), 36);
    window.RowClicked(0);
    EXPECT_EQ(Texts(window).mid(0, 2), (QStringList{"G1(0/1)", "G2(0/1)"}));
    EXPECT_EQ(model.ImageIndex(0), 37);
    window.RowClicked(0);
    EXPECT_EQ(Texts(window).mid(0, 2), (QStringList{"G1(0/1)", "A"}));
    // All headers are open again at this point, so a closed G1 afterwards can be due to the event
    // alone.
    r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
    EXPECT_FALSE(model.IsExpanded(QStringLiteral("G1")));
    EXPECT_TRUE(model.IsExpanded(QStringLiteral("G2")));
    EXPECT_TRUE(model.IsExpanded(QStringLiteral("其他联系人")));
}

TEST_F(ContactListTest, TextsOfGatewaysAndInlineStatus)
{
    r.session.Prefs().SetBool(QStringLiteral("inline_status"), true);
    // Setting a preference does not reach the list by itself; this event makes the window read the
    // preferences again.
    r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
    r.Contact(QStringLiteral("john%hotmail.com@msn.localhost"), QString(), {QStringLiteral("G")});
    r.Contact(QStringLiteral("mary%live.com@msn.localhost"), QString(), {QStringLiteral("G")});
    r.Contact(QStringLiteral("bob@localhost"), QStringLiteral("Bob"), {QStringLiteral("G")});
    r.Online(QStringLiteral("mary%live.com@msn.localhost"), QString(), QStringLiteral("在线"));
    r.Online(QStringLiteral("bob@localhost"), QStringLiteral("dnd"), QStringLiteral("在开会"));
    r.End();
    // Bob has a nickname and shows the status behind it. mary has none, and her status stands
    // alone in the row. john is offline and comes last, which also gives the count 2 of 3.
    EXPECT_EQ(Texts(window).mid(0, 4), (QStringList{"G(2/3)", "Bob(在开会)", "在线", "john@hotmail.com"}));
    const int bob = 1;
    EXPECT_EQ(model.data(model.index(bob), Qt::ToolTipRole).toString(), QStringLiteral("bob@localhost"));
    EXPECT_EQ(model.ImageIndex(bob), 3);
    EXPECT_EQ(model.ImageIndex(2), 43);
}

TEST_F(ContactListTest, RightToLeftNamesKeepTheCountAndStatusAfterThem)
{
    r.session.Prefs().SetBool(QStringLiteral("inline_status"), true);
    r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
    const QString team = QStringLiteral("فريق العمل");
    r.Contact(QStringLiteral("carol@localhost"), QStringLiteral("كارول"), {team});
    r.Contact(QStringLiteral("dana@localhost"), QStringLiteral("Dana"), {QStringLiteral("Team 2")});
    r.Online(QStringLiteral("carol@localhost"), QString(), QStringLiteral("في اجتماع 3"));
    r.Online(QStringLiteral("dana@localhost"), QString(), QStringLiteral("lunch"));
    r.End();
    const int h = model.HeaderRow(team);
    ASSERT_GE(h, 0);
    const QString header = model.Text(h);
    // U+200E at the front makes the line run left to right. U+2068 and U+2069 isolate the name, so
    // that its direction cannot pull the count or the brackets to the other side.
    EXPECT_EQ(header, QStringLiteral("\u200E\u2068فريق العمل\u2069(1/1)"));
    const QString carol = model.Text(h + 1);
    // The status is isolated on its own within the brackets. Otherwise the Arabic text and its
    // digit could change places with the closing bracket.
    EXPECT_EQ(carol, QStringLiteral("\u200E\u2068كارول\u2069(\u200E\u2068في اجتماع 3\u2069)"));
    // Left-to-right names stay as they were.
    EXPECT_TRUE(Texts(window).contains(QStringLiteral("Team 2(1/1)")));

    // Laid out as the list draws its rows: left to right.
    const QFont font = window.LvUsers()->font();
    // Comparing strings shows that the marks are there; laying the line out shows that they have
    // the wanted effect.
    const RowLine head(header, font);
    const int nameEnd = int(header.indexOf(u'('));
    EXPECT_TRUE(ReadsBefore(head.line, 0, nameEnd, int(header.size())));
    const RowLine row(carol, font);
    const int open = int(carol.indexOf(u'('));
    EXPECT_TRUE(ReadsBefore(row.line, 0, open, int(carol.size())));
    // The opening bracket also has to come before the status itself.
    EXPECT_TRUE(ReadsBefore(row.line, open, open + 1, int(carol.size())));
    window.resize(240, 200);
    ShootWindow(window, QStringLiteral("contactlist-rtl.png"));
}

TEST_F(ContactListTest, PresencesOutsideTheRosterChangeNothing)
{
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G")});
    r.End();
    const QStringList before = Texts(window);
    // The spy starts after the list is filled, so it counts nothing but what the stranger's
    // presences cause.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    r.Online(QStringLiteral("stranger@localhost"));
    r.Offline(QStringLiteral("stranger@localhost"));
    EXPECT_EQ(Texts(window), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ContactListTest, StatusTextIsOfflineWithoutAStream)
{
    EXPECT_EQ(window.GetStatusText(), QStringLiteral("offline"));
    // Neither asking for a status nor the event for a connection counts while the session has no
    // stream.
    window.ShowStatus(QStringLiteral("online"));
    EXPECT_EQ(window.GetStatusText(), QStringLiteral("offline"));
    r.session.FireEvent(IMConst::EvConnected, nullptr);
    EXPECT_EQ(window.GetStatusText(), QStringLiteral("offline"));
}

TEST_F(ContactListTest, ChatRequestMessageOpensAChatEvenOutsideTheRoster)
{
    // The request goes through the message bus to the window's ID, as a message from elsewhere
    // would. It is handled later, so the test waits for the chat to open.
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(&window), ipc::kRosterStartChatMessage, 0,
                                     QStringList{QStringLiteral("stranger@localhost")});
    ASSERT_TRUE(WaitUntil([&] { return !r.rig.im.windows.calls.isEmpty(); }, 5000));
    EXPECT_EQ(r.rig.im.windows.calls, QStringList{QStringLiteral("StartChat stranger@localhost/ shown")});
}

TEST_F(ContactListTest, DoubleClickFollowsTheChatPreference)
{
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G")});
    r.End();
    // The first number is the value of the preference: 0 and 2 open a chat, 1 a single message, 3
    // nothing.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("StartChat a@localhost/ shown")},
        {1, QStringLiteral("StartMsg a@localhost")},
        {2, QStringLiteral("StartChat a@localhost/ shown")},
        {3, QString()},
    };
    for (const auto& [mode, call] : cases) {
        SCOPED_TRACE(mode);
        r.rig.im.windows.calls.clear();
        r.session.Prefs().SetInt(QStringLiteral("roster_chat"), mode);
        // Row 0 is the header of G, so row 1 is the contact.
        window.RowActivated(1);
        EXPECT_EQ(r.rig.im.windows.calls, call.isEmpty() ? QStringList() : QStringList{call});
    }
    r.rig.im.windows.calls.clear();
    window.RowActivated(0);
    EXPECT_TRUE(r.rig.im.windows.calls.isEmpty());
}

TEST_F(ContactListTest, SelectionIsClassifiedAndGivesItsContacts)
{
    // The rig returns the roster's own items, so the selection can be compared by pointer.
    TJabberRosterItem* a = r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G")});
    TJabberRosterItem* b = r.Contact(QStringLiteral("b@localhost"), QStringLiteral("B"), {QStringLiteral("G")});
    r.Online(QStringLiteral("b@localhost"));
    r.End();
    // Rows: G(1/2), B, A, 其他联系人(0/0), placeholder.
    EXPECT_EQ(window.ClassifySelection(), 0);
    EXPECT_TRUE(window.GetSelectedItems(false).isEmpty());

    Select(2);
    EXPECT_EQ(window.ClassifySelection(), 1);
    EXPECT_EQ(window.CurrentContact(), a);
    EXPECT_EQ(window.GetSelectedItems(false), QList<TJabberRosterItem*>{a});
    // The argument true keeps online contacts only, and A is offline.
    EXPECT_TRUE(window.GetSelectedItems(true).isEmpty());

    Select(0);
    EXPECT_EQ(window.ClassifySelection(), 2);
    EXPECT_EQ(window.CurrentGroup(), QStringLiteral("G"));
    EXPECT_EQ(window.CurrentContact(), nullptr);
    // A selected header stands for its whole group, and the same filter then narrows it down to B.
    EXPECT_EQ(window.GetSelectedItems(false).size(), 2);
    EXPECT_EQ(window.GetSelectedItems(true), QList<TJabberRosterItem*>{b});

    Select(4);
    // The placeholder is a row that can be selected but holds no contact, so it counts like an
    // empty selection.
    EXPECT_EQ(window.ClassifySelection(), 0);

    // Of several rows the first counts; an explicit contact row decides alone.
    Select(1);
    // This adds row 2 to the selection, so B and A are both selected now.
    Select(2, QItemSelectionModel::Select);
    EXPECT_EQ(window.GetSelectedItems(false), QList<TJabberRosterItem*>{b});
    EXPECT_EQ(window.ClassifySelection(2), 1);
    // The current contact follows the row that was classified last, although B is still the first
    // one selected.
    EXPECT_EQ(window.CurrentContact(), a);
}

TEST_F(ContactListTest, OnlyOnlineShowsOnlineContacts)
{
    r.session.Prefs().SetBool(QStringLiteral("roster_only_online"), true);
    r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G")});
    r.Contact(QStringLiteral("b@localhost"), QStringLiteral("B"), {QStringLiteral("G")});
    r.End();
    // The filter hides rows but leaves the count alone: the header still says 2 in all, and with
    // nobody online the group shows the placeholder.
    EXPECT_EQ(Texts(window).mid(0, 2), (QStringList{"G(0/2)", TRosterModel::PlaceholderText}));
    r.Online(QStringLiteral("b@localhost"));
    EXPECT_EQ(Texts(window).mid(0, 3), (QStringList{"G(1/2)", "B", "其他联系人(0/0)"}));
    // The last online contact leaves, and the placeholder has to come back in its place.
    r.Offline(QStringLiteral("b@localhost"));
    EXPECT_EQ(Texts(window).mid(0, 2), (QStringList{"G(0/2)", TRosterModel::PlaceholderText}));
    ExpectAgreesWithRoster();
}

TEST_F(ContactListTest, RoomsHeaderStaysFirst)
{
    TXMLTag rooms(QStringLiteral("iq"));
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("AAA")});
    r.End();
    // No rooms: no rooms header.
    EXPECT_EQ(model.RoomsHeaderRow(), -1);
    model.AddRoomsHeader();
    EXPECT_EQ(model.RoomsHeaderRow(), 0);
    EXPECT_EQ(model.Text(0), QStringLiteral("我的群组"));
    // The name starts with a digit and would sort to the very top. It still has to go below the
    // header of the rooms.
    model.AddGroupHeader(QStringLiteral("0first"));
    EXPECT_EQ(model.RoomsHeaderRow(), 0);
    EXPECT_EQ(model.Text(1), QStringLiteral("0first(0/0)"));
}

// A long run of changes of every kind: the model tester checks every
// signal, and the rows agree with the roster after each step.
TEST_F(ContactListTest, ModelStaysConsistentThroughManyChanges)
{
    // The names differ in case and script, so that the order of groups is exercised too.
    const QStringList groups{QStringLiteral("G0"), QStringLiteral("g1"), QStringLiteral("同事"), QStringLiteral("朋友")};
    QStringList jids;
    for (int i = 0; i < 40; ++i) {
        jids << QStringLiteral("c%1@localhost").arg(i);
        QStringList of;
        // Every fifth contact gets no group here and every seventh gets one below, which mixes
        // contacts with none, one and two. Number 5 has none; number 7 is in 朋友 and G0.
        if (i % 5)
            of << groups[i % groups.size()];
        if (i % 7 == 0)
            of << groups[(i + 1) % groups.size()];
        // Some contacts have no nickname and many share one, such as 1 and 14 with "Name 1", so
        // the order also has to cope with equal names.
        r.Contact(jids.back(), i % 9 == 0 ? QString() : QStringLiteral("Name %1").arg(i % 13), of);
    }
    r.End();
    ExpectAgreesWithRoster();
    // The fixed seed gives the same run of changes each time, so a failure can be repeated.
    QRandomGenerator random(20261213);
    const QStringList shows{QString(), QStringLiteral("away"), QStringLiteral("xa"), QStringLiteral("dnd")};
    for (int step = 0; step < 600; ++step) {
        const QString jid = jids[int(random.bounded(jids.size()))];
        switch (random.bounded(8)) {
        case 0:
        case 1:
        // Two resources are in play, so a contact can be online twice and stay online when one of
        // them goes.
        case 2: r.Online(jid, shows[int(random.bounded(shows.size()))], QString(), QStringLiteral("r%1").arg(random.bounded(2))); break;
        case 3:
        case 4: r.Offline(jid, QStringLiteral("r%1").arg(random.bounded(2))); break;
        // The push replaces the contact's groups with a single one, so it can rename, move and
        // drop a row all at once.
        case 5: r.Contact(jid, QStringLiteral("Renamed %1").arg(random.bounded(5)), {groups[int(random.bounded(groups.size()))]}); break;
        // HeaderRow gives -1 for a group without a header, so the click can also be asked for on
        // no row at all.
        case 6: window.RowClicked(model.HeaderRow(groups[int(random.bounded(groups.size()))])); break;
        case 7:
            // The filter changes in about one of 160 steps, some four times in the run, so that
            // long stretches of other changes lie between.
            if (random.bounded(20) == 0) {
                r.session.Prefs().SetBool(QStringLiteral("roster_only_online"), random.bounded(2));
                r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
            }
            break;
        }
        // A step after a failure would start from rows that are already wrong and report more of
        // the same.
        if (HasFailure())
            return;
        // The full comparison runs at steps 0, 50, 100 and so on and once after the loop. In
        // between the model tester is watching.
        if (step % 50 == 0)
            ExpectAgreesWithRoster();
    }
    ExpectAgreesWithRoster();
}

// A flood of presences moves single rows: no reset and no group rebuilt.
TEST_F(ContactListTest, PresenceFloodMovesSingleRows)
{
    constexpr int kContacts = 500;
    for (int i = 0; i < kContacts; ++i)
        r.Contact(QStringLiteral("c%1@localhost").arg(i), QStringLiteral("Contact %1").arg(i), {QStringLiteral("G%1").arg(i % 5)});
    r.End();
    // The spies are set up once the list is filled, so the rows inserted for the roster itself are
    // not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    for (int i = 0; i < kContacts; ++i)
        r.Online(QStringLiteral("c%1@localhost").arg(i));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // A presence needs one move at most, and none when the contact already stands where it
    // belongs.
    EXPECT_LE(moved.count(), kContacts);
    // The 500 contacts are spread evenly over five groups, so each header has to end at 100 of
    // 100.
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(model.Text(model.HeaderRow(QStringLiteral("G%1").arg(g))), QStringLiteral("G%1(100/100)").arg(g));
    ExpectAgreesWithRoster();
}

TEST_F(ContactListTest, BlockingRefreshesThePicture)
{
    r.Contact(QStringLiteral("a@localhost"), QStringLiteral("A"), {QStringLiteral("G")});
    r.End();
    EXPECT_EQ(model.ImageIndex(1), 0);
    r.session.Block(TJabberID(QStringLiteral("a@localhost")));
    // Blocking changes the picture at once, without the event for preferences.
    EXPECT_EQ(model.ImageIndex(1), 15);
    EXPECT_EQ(window.Blockers(), QStringList());
    r.session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
    // The window's own list of blocked contacts is different: it stays empty after Block and is
    // filled when the preferences are read again.
    EXPECT_EQ(window.Blockers(), QStringList{QStringLiteral("a@localhost")});
}

} // namespace

#include "TfrmRosterWindowTest.moc"
