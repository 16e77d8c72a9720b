// The contact list's commands against Prosody: dragging, renaming and
// removing groups send roster updates and the pushes move the rows;
// blocking; a directed invisible presence; contacts sent to a peer arrive
// as "jabber:x:roster".
#include "ProsodyServer.h"
#include "RosterTestSupport.h"
#include "TRosterModel.h"
#include "TframeTreeRoster.h"
#include "TfrmGrpRemove.h"
#include "TfrmInputPass.h"
#include "TfrmRosterWindow.h"
#include "TfrmSendContact.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Both rigs log in under this domain, and the JIDs below spell it out as "@localhost", so the two
// have to agree.
const QString kDomain = QStringLiteral("localhost");

// Closes the name prompt with result 1, the accepted case. The assertion returns from this helper
// alone: on a widget of another type the failure is recorded and the dialog stays open.
void AnswerInputBox(QWidget* widget)
{
    auto* box = qobject_cast<TfrmInputPass*>(widget);
    ASSERT_NE(box, nullptr);
    box->Done(1);
}

// Two live sessions on one server: wang as a bare session, demo with the main window and the
// contact list under test. The server is shared by the suite, while sessions and windows are built
// anew for each test.
class RosterCommandsProsodyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("demo"), QStringLiteral("pw")},
                                     {QStringLiteral("wang"), QStringLiteral("pw")},
                                     {QStringLiteral("li"), QStringLiteral("pw")}});
        // Wang's side of the contact is seeded once for the suite. The tests change demo's roster,
        // so that one is seeded in SetUp instead.
        prosody->SeedRoster(QStringLiteral("wang"), {{QStringLiteral("demo@localhost"), QStringLiteral("演示"), {QStringLiteral("同事")}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    void SetUp() override
    {
        // A failed assertion in SetUp skips the test body, but TearDown still runs. It copes with
        // a half-built fixture, because list starts as null and the rigs are smart pointers.
        ASSERT_TRUE(prosody->Started());
        // Seeded before demo logs in, because the fetch made on authentication reads it. The tests
        // count on both contacts starting in "同事".
        prosody->SeedRoster(QStringLiteral("demo"), {{QStringLiteral("wang@localhost"), QStringLiteral("王"), {QStringLiteral("同事")}},
                                                     {QStringLiteral("li@localhost"), QStringLiteral("李"), {QStringLiteral("同事")}}});
        wang = std::make_unique<SessionRig>(QStringLiteral("wang"), QStringLiteral("pw"), prosody->C2SPort(), kDomain);
        ASSERT_TRUE(wang->session->Connect());
        // Login goes on after Connect returns, so the presence below has to wait for the event.
        // The limit is 15 seconds, as for the other waits on the server.
        ASSERT_TRUE(wang->events->Wait(IMConst::EvAuthenticated, 15000));
        wang->session->SetPresence(QString(), QString(), 1);

        main = std::make_unique<MivoRig>(prosody->C2SPort(), kDomain);
        TJabberSession& s = main->session();
        main->rig->Profile().Username = QStringLiteral("demo");
        s.SetPassword(QStringLiteral("pw"));
        list = new TfrmRosterWindow(s);
        list->AttachTo(*main->mivo);
        list->resize(240, 400);
        // Collects the raw text demo's stream sends. It is registered before Connect, so login
        // traffic is in there too, and a test that counts stanzas clears the list first.
        s.RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend)
                sent << text;
        });
        s.RegisterCallback(IMConst::EvAuthenticated, [&s](const QString&, TXMLTag*) {
            s.Roster().Fetch();
            s.SetPresence(QString(), QString(), 1);
        });
        ASSERT_TRUE(s.Connect());
        // Row gives -1 while the contact is not listed. The test is for more than 0, since a
        // contact's row comes below the header of its group.
        ASSERT_TRUE(WaitUntil([&] { return !list->ConnectPanelVisible() && Row(QStringLiteral("wang@localhost")) > 0; }, 15000));
    }
    void TearDown() override
    {
        // The list refers to the session that main owns, so it has to go before main does.
        delete list;
        main.reset();
        wang.reset();
    }
    // Searches the rows as they are now. Item is null for a row without a contact, so headers are
    // passed over. The result is good only until the rows next change, which is why the tests look
    // it up again.
    int Row(const QString& jid) const
    {
        for (int row = 0; row < list->Model().rowCount(); ++row)
            if (list->Model().Item(row) && list->Model().Item(row)->JabberID.Jid() == jid)
                return row;
        return -1;
    }
    // Reads the group from the list's model, not from the roster, so a wait on it proves that the
    // row itself moved. A contact without a row gives an empty string and the wait goes on.
    QString GroupOfRow(const QString& jid) const { return Row(jid) < 0 ? QString() : list->Model().SecondSubItem(Row(jid)); }
    void Select(int row) { list->LvUsers()->selectionModel()->select(list->Model().index(row), QItemSelectionModel::ClearAndSelect); }
    // Counts texts, not occurrences: contains() adds 0 or 1, so a text that holds the part twice
    // still counts once.
    int Sent(const QString& part) const
    {
        int n = 0;
        for (const QString& text : sent)
            n += text.contains(part);
        return n;
    }

    static ProsodyServer* prosody;
    std::unique_ptr<SessionRig> wang;
    std::unique_ptr<MivoRig> main;
    TfrmRosterWindow* list = nullptr;
    QStringList sent;
};

ProsodyServer* RosterCommandsProsodyTest::prosody = nullptr;

// The steps build on each other. Wang's move leaves li alone in "同事", the rename then touches li
// only, and the removal needs "朋友" to exist as the target.
TEST_F(RosterCommandsProsodyTest, DragRenameAndRemoveGroupsThroughPushes)
{
    TJabberSession& s = main->session();
    // A new group first exists only here.
    QTimer::singleShot(0, [] {
        // NewGroup2Click waits in the prompt's own event loop, so the answer is queued before the
        // call and runs when that loop turns. By then the prompt is the active modal widget.
        auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
        edit->setText(QStringLiteral("朋友"));
        AnswerInputBox(QApplication::activeModalWidget());
    });
    main->mivo->NewGroup2Click();
    EXPECT_TRUE(s.Roster().Groups.contains(QStringLiteral("朋友")));
    EXPECT_GE(list->Model().HeaderRow(QStringLiteral("朋友")), 0);
    list->ExpandGroup(QStringLiteral("同事"));

    // Dragging wang onto the header of "朋友".
    Select(Row(QStringLiteral("wang@localhost")));
    // The selected contact is what gets dropped; the call is given just the target row.
    list->DropOnRow(list->Model().HeaderRow(QStringLiteral("朋友")));
    ASSERT_TRUE(WaitUntil([&] { return GroupOfRow(QStringLiteral("wang@localhost")) == QStringLiteral("朋友"); }, 15000));
    // The drop replaces the group and does not add one: wang's list goes from "同事" to exactly
    // "朋友".
    EXPECT_EQ(s.Roster().Find(QStringLiteral("wang@localhost"))->Groups, QStringList{QStringLiteral("朋友")});

    // Renaming "同事": li's group changes on the server.
    list->ClassifySelection(list->Model().HeaderRow(QStringLiteral("同事")));
    QTimer::singleShot(0, [] {
        auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
        // The blanks around the name are typed on purpose: the roster must end up with "伙伴"
        // without them.
        edit->setText(QStringLiteral(" 伙伴 "));
        AnswerInputBox(QApplication::activeModalWidget());
    });
    list->popGrpRenameClick();
    ASSERT_TRUE(WaitUntil([&] { return s.Roster().Find(QStringLiteral("li@localhost"))->Groups == QStringList{QStringLiteral("伙伴")}; }, 15000));
    EXPECT_TRUE(s.Roster().Groups.contains(QStringLiteral("伙伴")));
    EXPECT_FALSE(s.Roster().Groups.contains(QStringLiteral("同事")));

    // Removing "伙伴", moving its contacts to "朋友".
    list->Redraw();
    // Looked up after the redraw, since the rename may have moved the header.
    const int header = list->Model().HeaderRow(QStringLiteral("伙伴"));
    ASSERT_GE(header, 0);
    Select(header);
    list->ClassifySelection(header);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmGrpRemove*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cboNewGroup()->setCurrentText(QStringLiteral("朋友"));
        ShootWindow(*dialog, QStringLiteral("dialog-grpremove.png"));
        dialog->frameButtons1btnOKClick();
    });
    list->popGrpRemoveClick();
    ASSERT_TRUE(WaitUntil([&] { return s.Roster().Find(QStringLiteral("li@localhost"))->Groups == QStringList{QStringLiteral("朋友")}; }, 15000));
    EXPECT_FALSE(s.Roster().Groups.contains(QStringLiteral("伙伴")));
    EXPECT_EQ(list->Model().HeaderRow(QStringLiteral("伙伴")), -1);
}

// "Team" and "team" count as one group with one header, yet a contact can carry either or both.
// The rename has to replace both spellings and leave the new name once: wang's {Team, team}
// becomes {GroupX}.
TEST_F(RosterCommandsProsodyTest, RenamingAGroupOfSeveralSpellingsRenamesEach)
{
    TJabberSession& s = main->session();
    // wang carries both spellings of the group on the server, li the second.
    const auto regroup = [&](const QString& jid, const QStringList& groups) {
        // The change is made on a copy. The roster's own item is what the wait below reads, so it
        // ends when the server's answer has altered that item.
        TJabberRosterItem changed = *s.Roster().Find(jid);
        changed.Groups = groups;
        changed.Update();
        ASSERT_TRUE(WaitUntil([&] { return IndexOfGroup(s.Roster().Find(jid)->Groups, groups.last()) >= 0; }, 15000));
    };
    regroup(QStringLiteral("wang@localhost"), {QStringLiteral("Team"), QStringLiteral("team")});
    regroup(QStringLiteral("li@localhost"), {QStringLiteral("team")});
    // As after the next login: the list is fetched with both spellings.
    s.Roster().Fetch();
    // The header carries the spelling the group was last given.
    const auto header = [&] { return list->Model().HeaderRow(s.Roster().GroupName(QStringLiteral("Team"))); };
    ASSERT_TRUE(WaitUntil([&] {
        list->Redraw();
        return header() >= 0;
    }, 15000));
    // The spelling and the row are asked for again here, because a fetched roster can change both.
    list->ClassifySelection(header());
    QTimer::singleShot(0, [] {
        auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
        edit->setText(QStringLiteral("GroupX"));
        AnswerInputBox(QApplication::activeModalWidget());
    });
    list->popGrpRenameClick();
    // The server's pushes carry the one new name for each.
    ASSERT_TRUE(WaitUntil([&] {
        return s.Roster().Find(QStringLiteral("wang@localhost"))->Groups == QStringList{QStringLiteral("GroupX")} &&
               s.Roster().Find(QStringLiteral("li@localhost"))->Groups == QStringList{QStringLiteral("GroupX")};
    }, 15000)) << s.Roster().Find(QStringLiteral("wang@localhost"))->Groups.join(u',').toStdString();
    EXPECT_EQ(IndexOfGroup(s.Roster().Groups, QStringLiteral("team")), -1);
    list->Redraw();
    EXPECT_EQ(list->Model().HeaderRow(QStringLiteral("Team")), -1);
    EXPECT_EQ(list->Model().HeaderRow(QStringLiteral("team")), -1);
    EXPECT_GE(list->Model().HeaderRow(QStringLiteral("GroupX")), 0);
}

TEST_F(RosterCommandsProsodyTest, BlockAndDirectedInvisiblePresence)
{
    TJabberSession& s = main->session();
    list->ExpandGroup(QStringLiteral("同事"));
    // Presence comes after the roster, so wang has a row before he counts as online.
    ASSERT_TRUE(WaitUntil([&] { return s.Roster().Find(QStringLiteral("wang@localhost"))->IsOnline(); }, 15000));
    // Online contacts sort first: the row is known only once wang is online.
    const int row = Row(QStringLiteral("wang@localhost"));
    list->show();
    // The popup takes a point in the list's viewport. The list is shown first so that visualRect
    // has a laid-out row to measure.
    QMenu* menu = list->LvUsersContextPopup(list->LvUsers()->visualRect(list->Model().index(row)).center());
    ASSERT_EQ(menu, list->popRoster());
    list->MenuItem(QStringLiteral("popBlock"))->trigger();
    menu->hide();
    EXPECT_TRUE(s.IsBlocked(QStringLiteral("wang@localhost")));

    // A directed invisible presence to wang's resource.
    s.SetInvisible();
    // The full JID goes on the visible list first, so that the invisible presence has an entry to
    // take off and the later visible one an entry to put back.
    s.AddVisibleJID(QStringLiteral("wang@localhost/Zarn"));
    Select(Row(QStringLiteral("wang@localhost")));
    // Drops the earlier traffic, so the counts below cover this one command.
    sent.clear();
    list->SendDirectedPresence(true);
    ASSERT_EQ(Sent(QStringLiteral("type=\"invisible\"")), 1) << sent.join(u'\n').toStdString();
    EXPECT_EQ(Sent(QStringLiteral("to=\"wang@localhost/Zarn\"")), 1);
    EXPECT_FALSE(s.VisibleList().contains(QStringLiteral("wang@localhost/Zarn")));
    list->SendDirectedPresence(false);
    EXPECT_TRUE(s.VisibleList().contains(QStringLiteral("wang@localhost/Zarn")));
    s.LeaveInvisible();
}

TEST_F(RosterCommandsProsodyTest, SentContactsArriveAsRosterX)
{
    // Declared before the callback that fills it, so it is destroyed after that callback.
    QStringList received;
    // What wang's stream reads.
    const ScopedCallback reading(*wang->session, [&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataRecv && text.contains(QStringLiteral("jabber:x:roster")))
            received << text;
    });
    list->ExpandGroup(QStringLiteral("同事"));
    Select(Row(QStringLiteral("wang@localhost")));
    // Nothing chosen to send: the toast and the dialog stays; then send.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmSendContact*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ShootWindow(*dialog, QStringLiteral("dialog-sendcontact.png"));
        // The press on the root node leaves no contact chosen, which the toast below depends on.
        dialog->frameTreeRosterSelect()->PressAt(
            dialog->frameTreeRosterSelect()->treeRoster()->visualItemRect(dialog->frameTreeRosterSelect()->RootNode()).center());
        dialog->btnSendClick();
        EXPECT_EQ(ToastText(), QStringLiteral("请选择要发送的联系人名单"));
        EXPECT_TRUE(dialog->isVisible());
        dialog->frameTreeRosterSelect()->CheckAll();
        // The second send goes through, which ends the modal dialog and lets SendContactsClick
        // return.
        dialog->btnSendClick();
    });
    list->SendContactsClick();
    ASSERT_TRUE(WaitUntil([&] { return !received.isEmpty(); }, 15000)) << sent.filter(QStringLiteral("message")).join(u'\n').toStdString();
    EXPECT_TRUE(received.first().contains(QStringLiteral("这是我的联系人名单，请接收。")));
    EXPECT_TRUE(received.first().contains(QStringLiteral("li@localhost")));
}

} // namespace
