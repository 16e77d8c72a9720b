// The room window against Prosody's rooms: this process's user "alice"
// has the window; "bob" and "carol" are sessions of the same process that
// speak raw stanzas to the room.
#include "ModalSteps.h"
#include "ProsodyTestSupport.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "IMConstants.h"
#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TJabberIQ.h"
#include "TJabberRoom.h"
#include "TMessageLog.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "StanzaErrors.h"
#include "TfrmRiser.h"
#include "TfrmRoom.h"
#include "TfrmXData.h"
#include "TfrmRoomAdminList.h"
#include "ZarnMessageBox.h"
#include "ZarnFileDialog.h"
#include "JabberUtils.h"
#include "TfrmChat.h"
#include "TGUIFactory.h"
#include "TJabberChatList.h"
#include "TfrmCustomNotify.h"
#include <QFile>
#include <QTemporaryDir>
#include <QMimeData>
#include <QDropEvent>
#include <QMenu>
#include "TRosterModel.h"
#include "RoomMenu.h"
#include "TJabberBookmark.h"
#include "TJabberRosterItem.h"
#include <QTimer>
#include "TfrmBookmark.h"
#include "TfrmMivo.h"
#include <QTabWidget>
#include "TfmNewRoom.h"
#include "TfrmInvite.h"
#include "TfrmJoinRoom.h"
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QPushButton>
#include "TJabberEvent.h"
#include "TJabberRoster.h"
#include "TframeTreeRoster.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <QAction>
#include <QListWidget>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// A raw occupant: joins, talks, changes its presence.
void Send(TJabberSession& session, const QString& xml)
{
    // The text is parsed into a tag and goes out through the session's own SendTag, so it must
    // hold one complete stanza: a single tag is popped. Nothing here escapes values; callers that
    // build the text must pass names and bodies that are valid XML as they stand.
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    session.SendTag(parser.PopTag());
}
// An empty type leaves the attribute out, which makes the presence an available one: to a room it
// is a join, a nick change or a new status. With type "unavailable" and no inner text, "r@c/bob"
// gives <presence to='r@c/bob' type='unavailable'></presence>. The three values go in with one
// arg() call, so a percent sign inside one of them is not taken for a place marker.
void Presence(TJabberSession& session, const QString& to, const QString& inner = QString(), const QString& type = QString())
{
    Send(session, QStringLiteral("<presence to='%1'%2>%3</presence>")
                      .arg(to, type.isEmpty() ? QString() : QStringLiteral(" type='%1'").arg(type), inner));
}
// Returns as soon as the presence is sent; the room's answer comes later, so callers wait for the
// nick, the entry line or an error before they go on. An empty password leaves the password
// element out altogether, which is what the tests of refused joins rely on.
void JoinRaw(TJabberSession& session, const QString& room, const QString& nick, const QString& password = QString())
{
    Presence(session, room + u'/' + nick,
             QStringLiteral("<x xmlns='http://jabber.org/protocol/muc'>%1</x>")
                 .arg(password.isEmpty() ? QString() : QStringLiteral("<password>%1</password>").arg(password)));
}
// The room sends a groupchat message back to its occupants, the sender included, so the text
// reaches alice's window as a message from the room. It goes in unescaped.
void Say(TJabberSession& session, const QString& room, const QString& body)
{
    Send(session, QStringLiteral("<message to='%1' type='groupchat'><body>%2</body></message>").arg(room, body));
}
// The change is asked for but its result is not awaited; tests watch the window for the effect. It
// works only for a session with the needed rights in that room: alice where she opened it, bob in
// rooms he made with CreateRaw.
void Admin(TJabberSession& session, const QString& room, const QString& item)
{
    Send(session, QStringLiteral("<iq type='set' to='%1' id='%2'><query xmlns='http://jabber.org/protocol/muc#admin'>%3</query></iq>")
                      .arg(room, session.GenerateID(), item));
}
// A room made and unlocked by a raw occupant, with extra configuration fields.
bool CreateRaw(TJabberSession& session, const QString& room, const QString& nick, const QString& fields = QString())
{
    // Two answers are needed in turn: the presence of the own nick, which shows that the room let
    // the session in, then the result of the configuration. Without the second step the room would
    // stay locked to others. The return value is false if either wait runs out.
    bool inRoom = false;
    bool done = false;
    const QString id = session.GenerateID();
    // Both callbacks are registered before the join, so that an answer cannot arrive unheard. They
    // hold references to the two flags above.
    const int presences = session.RegisterCallback(QStringLiteral("/packet/presence"), [&](const QString&, TXMLTag* tag) {
        inRoom = inRoom || (tag && tag->GetAttribute(QStringLiteral("from")) == room + u'/' + nick);
    });
    const int replies = session.RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag* tag) {
        // The flag latches: once the result with our id was seen, later stanzas cannot clear it.
        // An error reply does not count, so a refused configuration ends in the time limit and a
        // false return.
        done = done || (tag && tag->GetAttribute(QStringLiteral("id")) == id && tag->GetAttribute(QStringLiteral("type")) == u"result");
    });
    JoinRaw(session, room, nick);
    bool ok = WaitUntil([&] { return inRoom; });
    if (ok) {
        // Submitting the form is what unlocks the room. Extra fields are placed after FORM_TYPE;
        // with none given, the form holds nothing more and the room keeps its defaults.
        Send(session, QStringLiteral("<iq type='set' to='%1' id='%2'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                                     "<x xmlns='jabber:x:data' type='submit'>"
                                     "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>%3"
                                     "</x></query></iq>")
                          .arg(room, id, fields));
        ok = WaitUntil([&] { return done; });
    }
    // Reached on success and on failure alike: the lambdas refer to locals of this function and
    // must not be called after it returned.
    session.UnRegisterCallback(presences);
    session.UnRegisterCallback(replies);
    return ok;
}

// Four users of one server, of whom alice is the one with windows; the others act by raw stanzas.
// Account and room names carry the suite's suffix, nicks given by a test do not. A nick taken over
// from the account therefore reads "alice" + suffix, while one passed to Open reads "alice".
class RoomProsodyTest : public ProsodySuite
{
protected:
    // The order matters: the accounts must exist before the roster is seeded and before the
    // logins, and alice's session must exist before MainSession can point to it.
    void SetUp() override
    {
        AddUsers({"alice", "bob", "carol", "dave"});
        prosody->SeedRoster(QStringLiteral("alice") + suffix, {{jid("bob"), QStringLiteral("Bob"), {QStringLiteral("G")}},
                                                               {jid("carol"), QStringLiteral("Carol"), {QStringLiteral("G")}},
                                                               {jid("dave"), QStringLiteral("Dave"), {QStringLiteral("G")}}});
        a = Login("alice");
        b = Login("bob");
        c = Login("carol");
        d = Login("dave");
        // The rig in `a` keeps owning the session; TearDown clears this pointer before it lets the
        // rig go.
        MainSession = a->session.get();
        TMivoWindows::Install();
        // Collects what alice's session sends, in order. Joins, form answers and fetches land here
        // as well, so a test that counts stanzas clears the list right before the action it looks
        // at.
        a->session->RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend)
                sentByA << text;
        });
        // Set before a room is opened; the tests that count message bodies in XMLLogFile read what
        // is written from then on.
        a->session->Prefs().SetBool(QStringLiteral("log_rooms"), true);
        a->session->Prefs().SetBool(IMConst::PrefLog, true);
    }
    // Windows go first, then the deletions they posted, then the sessions: the windows were made
    // on alice's session and must not outlive it. MainSession is cleared before the rig that owns
    // its session is destroyed.
    void TearDown() override
    {
        CloseAllRooms();
        // The dialogs are gathered before the first is deleted, as guarded pointers: deleting one
        // may take child dialogs with it, and their entries then turn null, on which delete does
        // nothing.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialogs << dialog;
        for (const QPointer<QDialog>& dialog : dialogs)
            delete dialog.data();
        delete TfrmRiser::Current();
        // Lets deferred deletions run while the four sessions still exist.
        RunPosted();
        MainSession = nullptr;
        d.reset();
        c.reset();
        b.reset();
        a.reset();
    }
    // Presence is sent right after the login because an XMPP server delivers messages for a bare
    // address to available resources; without it, invitations sent to bob or carol would not come
    // in on these sessions.
    std::unique_ptr<SessionRig> Login(const char* name)
    {
        auto rig = TlsLogin(*prosody, QString::fromLatin1(name) + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        rig->session->SetPresence(QString(), QString(), 0);
        return rig;
    }
    QString Room(const char* name) const { return QString::fromLatin1(name) + suffix + QStringLiteral("@conference.") + prosody->Domain(); }

    // The window after the room made alice its owner.
    TfrmRoom* Open(const QString& room, const QString& nick = QStringLiteral("alice"))
    {
        // Joining a room that nobody has creates it, which is why alice becomes its owner. The
        // window is returned even when the wait below failed, so callers check the pointer
        // themselves.
        TfrmRoom* window = StartRoom(room, nick, QString());
        EXPECT_NE(window, nullptr);
        // The room stays locked to others until it took its configuration.
        bool configured = false;
        // Connected right after StartRoom returned and before events are processed in the wait, so
        // the signal is not missed.
        QObject::connect(window, &TfrmRoom::Configured, [&] { configured = true; });
        // Both conditions are polled together, because the test does not depend on which comes
        // first, the signal or the presence with the affiliation. EXPECT is used since gtest's
        // ASSERT macros return without a value and do not compile in a function that returns one.
        EXPECT_TRUE(WaitUntil([&] {
            const TRoomMember* own = window->FindMember(room + u'/' + nick);
            return configured && own && own->Affiliation == u"owner";
        }));
        return window;
    }
    // The nicks stand in the order the list shows them, so comparisons check the sorting too. A
    // null window gives an empty list, which lets a wait poll a window that may already be gone.
    static QStringList Nicks(const TfrmRoom* window)
    {
        QStringList nicks;
        for (int i = 0; window && i < window->lstRoster()->count(); ++i)
            nicks << window->lstRoster()->item(i)->text();
        return nicks;
    }
    // Reads the image index kept with the list item. The result -1 means that the nick is not
    // listed, whereas 0 is the image of an offline member, so the two must not be mixed up.
    static int ImageOf(const TfrmRoom& window, const QString& nick)
    {
        for (int i = 0; i < window.lstRoster()->count(); ++i)
            if (window.lstRoster()->item(i)->text() == nick)
                return window.lstRoster()->item(i)->data(Qt::UserRole + 1).toInt();
        return -1;
    }
    // False for a null window, so it can be polled through a guarded pointer while the window may
    // close.
    static bool Shows(const TfrmRoom* window, const QString& text) { return window && window->MsgList()->toPlainText().contains(text); }

    std::unique_ptr<SessionRig> a;
    std::unique_ptr<SessionRig> b;
    std::unique_ptr<SessionRig> c;
    std::unique_ptr<SessionRig> d;
    QStringList sentByA;
};


TEST_F(RoomProsodyTest, OwnerJoinsAndGetsTheAdministrationMenus)
{
    const QString room = Room("own");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsRoom(room));
    // Rooms are looked up regardless of letter case.
    EXPECT_TRUE(IsRoom(room.toUpper()));
    EXPECT_EQ(FindRoomWindow(room), window.data());
    // The title takes the part before the "@" only. The space at its end stays while the room has
    // no subject; with the subject "plans" the title goes on with a second space and "主题:plans".
    EXPECT_EQ(window->windowTitle(), QStringLiteral("会议室:own%1 ").arg(suffix));
    EXPECT_TRUE(window->MUC);
    EXPECT_TRUE(window->Item(QStringLiteral("mnuConfig"))->isEnabled());
    // The item can report itself visible only if its window is shown, so the check passes when the
    // window itself is not.
    EXPECT_TRUE(window->Item(QStringLiteral("btnAdmin"))->isVisible() || !window->isVisible());
    EXPECT_EQ(GetOccupantNick(room + QStringLiteral("/alice")), QStringLiteral("alice"));
    // The configuration form comes up in the data-form window.
    window->Item(QStringLiteral("mnuConfig"))->trigger();
    // The form is asked of the server first, so the window appears some time after the trigger;
    // the top-level windows are searched anew at each poll.
    TfrmXData* form = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<TfrmXData*>(top))
                form = candidate;
        return form != nullptr;
    }));
    // Fields in the window show that the server's form was read, not merely that an empty window
    // came up.
    EXPECT_FALSE(form->Fields().empty());
    delete form;
    // An address that belongs to no occupant gives an empty nick instead of its resource part.
    EXPECT_EQ(GetOccupantNick(room + QStringLiteral("/nobody")), QString());
    ShootWindow(*window, QStringLiteral("room-floating.png"));
}

TEST_F(RoomProsodyTest, DockedWindowShowsItsCloseButtonAndFloatsBack)
{
    a->session->Prefs().SetBool(QStringLiteral("expanded"), true);
    // The main window must exist and be shown before the room is opened: the room then docks into
    // its tabs, which the checks below depend on.
    auto mivo = std::make_unique<TfrmMivo>();
    mivo->restoreRoster();
    mivo->resize(640, 460);
    mivo->show();
    const QString room = Room("docked");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    Say(*b->session, room, QStringLiteral("hello from bob :)"));
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("hello from bob")); }));
    ASSERT_TRUE(window->Docked());
    EXPECT_EQ(mivo->Tabs()->currentWidget(), window->TabSheet());
    // isVisibleTo asks whether the button would show if the room window were shown, so the answer
    // does not hang on the visibility of the windows around it.
    EXPECT_TRUE(window->btnClose()->isVisibleTo(window));
    ShootWindow(*mivo, QStringLiteral("room-docked.png"));
    window->FloatForm();
    EXPECT_FALSE(window->Docked());
    EXPECT_FALSE(window->btnClose()->isVisibleTo(window));
    // The room closes before the main window is destroyed, and the posted deletions run last,
    // before TearDown takes the sessions away.
    CloseAllRooms();
    mivo.reset();
    RunPosted();
}

// What bob does in the room, and what alice's window then shows.
struct OccupantCase
{
    // Also used as the room's name and as the name of the gtest case, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    // Runs once bob is in the room. Some actions are bob's own; others need alice, who as the
    // owner may kick, ban, change roles and destroy the room.
    std::function<void(RoomProsodyTest&, TJabberSession& bob, TJabberSession& alice, const QString& room)> act;
    // UTF-8 text that must appear in the view, or in the toast where the window closes.
    const char* line;
    // Compared as a whole with the list as shown, order included.
    QStringList nicks;
    int bobImage;  // -1: bob is not listed
    // Null leaves the role unchecked. The "voice" case needs it: its line, its nicks and its image
    // are the same before and after the change, so the role alone shows that the action arrived.
    const char* bobRole = nullptr;
    // The room went away: the window closes after the line as a toast.
    bool closes = false;
};

// The parameter is an index into Cases(), from 0 to its size less one.
class OccupantCases : public RoomProsodyTest, public ::testing::WithParamInterface<int>
{
};

const std::vector<OccupantCase>& Cases()
{
    // Built at the first call. The instantiation below asks for the size while the program's
    // static objects are still being set up, and a static inside a function does not depend on
    // their order.
    static const std::vector<OccupantCase> cases{
        {"enter", [](RoomProsodyTest&, TJabberSession&, TJabberSession&, const QString&) {}, "bob 进入了会议室.",
         {QStringLiteral("alice"), QStringLiteral("bob")}, 1},
        {"dnd", [](RoomProsodyTest&, TJabberSession& bob, TJabberSession&, const QString& room) {
             // A presence to the nick bob already has changes only his status. The view gets no
             // new line, so the case repeats the entry line and is told apart by image 3.
             Send(bob, QStringLiteral("<presence to='%1/bob'><show>dnd</show><status>busy</status></presence>").arg(room));
         }, "bob 进入了会议室.", {QStringLiteral("alice"), QStringLiteral("bob")}, 3},
         {"leave", [](RoomProsodyTest&, TJabberSession& bob, TJabberSession&, const QString& room) {
             Presence(bob, room + QStringLiteral("/bob"), QString(), QStringLiteral("unavailable"));
         }, "bob 离开的会议室.", {QStringLiteral("alice")}, -1},
        {"nick", [](RoomProsodyTest&, TJabberSession& bob, TJabberSession&, const QString& room) {
             // In a room a presence to another nick is a request to change the nick. "Aaron" sorts
             // before "alice", so the list order changes as well, and the old nick is no longer
             // found: image -1.
             Presence(bob, room + QStringLiteral("/Aaron"));
         }, "bob 改名为 Aaron。", {QStringLiteral("Aaron"), QStringLiteral("alice")}, -1},
        {"kick", [](RoomProsodyTest&, TJabberSession&, TJabberSession& alice, const QString& room) {
             // Taking the role away is a kick. The reason follows the line, so "noise" must show
             // after the full stop.
             Admin(alice, room, QStringLiteral("<item nick='bob' role='none'><reason>noise</reason></item>"));
         }, "bob 被请出这个会议。 noise", {QStringLiteral("alice")}, -1},
        {"ban", [](RoomProsodyTest&, TJabberSession&, TJabberSession& alice, const QString& room) {
             // The affiliation "outcast" is a ban: it lasts beyond this visit, unlike the kick
             // above, and gives a line of its own.
             Admin(alice, room, QStringLiteral("<item nick='bob' affiliation='outcast'><reason>spam</reason></item>"));
         }, "bob 被禁止加入该会议室。 spam", {QStringLiteral("alice")}, -1},
        {"voice", [](RoomProsodyTest&, TJabberSession&, TJabberSession& alice, const QString& room) {
             // Only the role changes here; bob stays in the room with the same image.
             Admin(alice, room, QStringLiteral("<item nick='bob' role='visitor'/>"));
         }, "bob 进入了会议室.", {QStringLiteral("alice"), QStringLiteral("bob")}, 1, "visitor"},
        {"destroy", [](RoomProsodyTest&, TJabberSession&, TJabberSession& alice, const QString& room) {
             // The row's nicks are not looked at, because the test returns from the closing branch
             // before it compares the list.
             Send(alice, QStringLiteral("<iq type='set' to='%1' id='d1'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                                        "<destroy><reason>done</reason></destroy></query></iq>").arg(room));
         }, "这个会议室已经被关闭了。", {}, -1, nullptr, true},
    };
    return cases;
}

TEST_P(OccupantCases, LinesListAndImages)
{
    const OccupantCase& c = Cases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    const QString room = Room(c.name);
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    // The action must wait for this line. Bob and alice send over different connections, so
    // without the wait a kick could reach the room before bob's join did.
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("bob 进入了会议室.")); }));
    c.act(*this, *b->session, *a->session, room);
    // Nothing is left of the window to query here: the line is read from the toast, and the room
    // must have been taken out of the list of open rooms.
    if (c.closes) {
        ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
        EXPECT_EQ(ToastText(), QString::fromUtf8(c.line));
        EXPECT_FALSE(IsRoom(room));
        return;
    }
    // Line, list, image and role are polled as one condition, as they need not change with the
    // same event; checking them one after the other could catch a state in between.
    ASSERT_TRUE(WaitUntil([&] {
        const TRoomMember* bob = window->FindMember(room + QStringLiteral("/bob"));
        return Shows(window, QString::fromUtf8(c.line)) && Nicks(window) == c.nicks && ImageOf(*window, QStringLiteral("bob")) == c.bobImage &&
               (!c.bobRole || (bob && bob->Role == QString::fromLatin1(c.bobRole)));
    })) << window->MsgList()->toPlainText().toStdString() << "\n" << Nicks(window).join(u',').toStdString();
    // True for the "dnd" case alone. The tip joins show and status with a colon: "dnd" and "busy"
    // give "dnd: busy".
    if (c.bobImage == 3) {
        EXPECT_EQ(TfrmRoom::MemberTip(*window->FindMember(room + QStringLiteral("/bob"))), QStringLiteral("dnd: busy"));
        window->resize(560, 380);
        ShootWindow(*window, QStringLiteral("room-occupants.png"));
    }
}

// Range stops before its end value, so the indices run from 0 to the last case. The names come
// from the table, which makes a failing case readable without counting rows.
INSTANTIATE_TEST_SUITE_P(Room, OccupantCases, ::testing::Range(0, int(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(Cases()[size_t(info.param)].name); });

// One of the room window's own boxes is open when the room ends it: the
// room is destroyed, or the session ends. The event comes from the socket
// while the real box runs its own event loop; the window outlives its box
// and closes, its text shown, once the box is answered.
struct BoxCase
{
    // Names the room and the gtest case, like the name in OccupantCase.
    const char* name;
    // The call returns only after its box has been answered, so the test must arrange event and
    // answer beforehand.
    void (TfrmRoom::*open)();
    bool destroyed; // else the session ends
    // For a destroyed room this is the toast after the close; for an ended session it is the line
    // the view shows while the box is still open.
    const char* text;
};

const std::vector<BoxCase>& BoxCases()
{
    // Each row opens another kind of box; the two ways in which the room can end are both covered.
    static const std::vector<BoxCase> cases{
        {"topic_box_room_destroyed", &TfrmRoom::SubjectClick, true, "这个会议室已经被关闭了。"},
        {"save_dialog_session_ends", &TfrmRoom::SaveClick, false, "连接已断开."},
        {"notify_options_room_destroyed", &TfrmRoom::NotificationOptionsClick, true, "这个会议室已经被关闭了。"},
    };
    return cases;
}

class RoomBoxCases : public RoomProsodyTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(RoomBoxCases, ClosesOnceItsOpenBoxIsAnswered)
{
    const BoxCase& c = BoxCases()[size_t(GetParam())];
    const QString room = Room(c.name);
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    // Destroying goes through the server and comes back as a stanza, while Disconnect ends alice's
    // session from this side.
    const auto event = [&] {
        if (c.destroyed)
            Send(*a->session, QStringLiteral("<iq type='set' to='%1' id='d1'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                                             "<destroy/></query></iq>").arg(room));
        else
            a->session->Disconnect();
    };
    // Whatever kind of box it is, closing it answers it as a cancel.
    const ModalSteps::Answer cancel = [](QWidget* box) { box->close(); };
    // The window heard it (the session's end shows its line at once); its
    // close waits for the box.
    const auto heard = [&] {
        // For a destroyed room the text is not asked for yet, since it appears with the toast
        // after the window closed. For an ended session the line must already stand in the view.
        return window && TModalGuard::Closing(window) && (c.destroyed || Shows(window, QString::fromUtf8(c.text)));
    };
    // One step of three parts: what happens while the box is open, what must hold before the box
    // is answered, and the answer. It is set up before the call below because that call does not
    // return until the box has closed.
    ModalSteps boxes({{event, heard, cancel}});
    (window.data()->*c.open)();
    // The failure text lists the kinds of boxes met, which shows whether the expected one opened
    // at all.
    ASSERT_TRUE(WaitUntil([&] { return boxes.Done(); }, 30000)) << boxes.Kinds().join(u',').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    // Without the toast to compare, the session's own state shows that it was really the end of
    // the connection that closed the window.
    if (c.destroyed)
        EXPECT_EQ(ToastText(), QString::fromUtf8(c.text));
    else
        EXPECT_FALSE(a->session->Active());
}

INSTANTIATE_TEST_SUITE_P(Room, RoomBoxCases, ::testing::Range(0, int(BoxCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(BoxCases()[size_t(info.param)].name); });

// What an occupant that reads no rich text finds in the body of Alice's
// messages with pictures: an emoticon's code, a mark for a pasted picture,
// never the placeholder character. A message of a picture alone has a body
// too, so the room's echo shows it in her window, the picture itself.
TEST_F(RoomProsodyTest, PicturesReadAsCodesAndMarksInTheBody)
{
    const QString room = Room("pictures");
    QPointer<TfrmRoom> window = Open(room);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    QStringList bodies;
    // The room's copies of alice's messages come from room/alice, so the nick at the end of the
    // sender filters out bob's own echoes. Bodies are kept in the order in which they arrive.
    const int listener = b->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        if (tag->GetAttribute(QStringLiteral("from")).endsWith(QStringLiteral("/alice")))
            bodies << tag->GetBasicText(QStringLiteral("body"));
    });
    // Called before the lookup of a code: FindEmoticonImageCode is expected to find one for the
    // same pair, true and 3, that InsertEmoticon gets below.
    ConfigEmoticons();
    const QString code = FindEmoticonImageCode(true, 3);
    ASSERT_FALSE(code.isEmpty());
    QImage pasted(12, 9, QImage::Format_RGB32);
    pasted.fill(Qt::darkCyan);
    // Counts pictures by the length of the image fragments, not by their number: an image takes
    // one character of the document, and neighbouring images of the same format share a fragment.
    // Two equal emoticons side by side form one fragment of length 2.
    const auto pictures = [&] {
        int count = 0;
        for (QTextBlock block = window->MsgList()->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    count += it.fragment().length();
        return count;
    };
    // In the input, '#' is the picked emoticon and '@' a pasted picture; in
    // the body, '#' is the emoticon's code.
    struct Row
    {
        QString input;
        QString body;
    };
    // In the second row the code is set off from the character before it by a space that was not
    // typed, while the mark for the pasted picture follows without one: "看#@" becomes "看 ", then
    // the code, then "[图片]".
    const Row rows[] = {{QStringLiteral("@"), QStringLiteral("[图片]")},
                        {QStringLiteral("看#@"), QStringLiteral("看 #[图片]")}};
    // Runs on over the rows, because the view keeps the pictures of earlier messages.
    int shown = 0;
    for (const Row& row : rows) {
        // The input is put together piece by piece, as a user would do it. The cursor goes to the
        // end before each piece, so that the pieces keep the order of the row.
        for (const QChar piece : row.input) {
            window->MsgOut()->moveCursor(QTextCursor::End);
            if (piece == u'#')
                window->InsertEmoticon(true, 3);
            else if (piece == u'@')
                window->MsgOut()->InsertBitmap(pasted);
            else
                window->MsgOut()->insertPlainText(QString(piece));
        }
        // The code is filled in here since it comes from the loaded emoticons and is not known
        // when the table is written.
        QString expected = row.body;
        expected.replace(u'#', code);
        window->SendInput();
        ASSERT_TRUE(WaitUntil([&] { return bodies.contains(expected); })) << bodies.join(u'|').toStdString();
        // What is not the character 看 is a picture: the first row adds 1, the second 3 - 1 = 2, so
        // 3 pictures must show in the end.
        shown += int(row.input.size() - row.input.count(u'看'));
        EXPECT_TRUE(WaitUntil([&] { return pictures() >= shown; })) << pictures();
    }
    // Qt puts this character into a document's plain text wherever an image stands, so finding it
    // would mean that the text was sent without replacing the pictures.
    for (const QString& body : std::as_const(bodies))
        EXPECT_FALSE(body.contains(QChar::ObjectReplacementCharacter));
    b->session->UnRegisterCallback(listener);
}

TEST_F(RoomProsodyTest, NickConflictAtJoinClosesTheWindow)
{
    const QString room = Room("clash");
    // Bob holds the nick "bob" before alice asks for the same one, so the conflict is certain.
    ASSERT_TRUE(CreateRaw(*b->session, room, QStringLiteral("bob")));
    QPointer<TfrmRoom> probe = StartRoom(room, QStringLiteral("bob"), QString());
    ASSERT_TRUE(probe);
    // At the join there is no earlier nick to go back to, so the window closes; compare the next
    // test, where alice is already inside.
    ASSERT_TRUE(WaitUntil([&] { return probe.isNull(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("您的昵称已经被使用了，请另外选择一个。"));
    EXPECT_FALSE(IsRoom(room));
}

TEST_F(RoomProsodyTest, NickConflictAfterAChangeKeepsTheWindow)
{
    const QString room = Room("rename");
    QPointer<TfrmRoom> window = Open(room);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    window->ChangeNick(QStringLiteral("bob"));
    // The toast is the sign that the room's refusal has been handled; only then does it make sense
    // to ask whether the window is still there.
    ASSERT_TRUE(WaitUntil([&] { return ToastText() == QStringLiteral("您的昵称已经被使用了，请另外选择一个。"); }));
    // Had the refusal scheduled a close, it would run here, before the window is checked.
    RunPosted();
    ASSERT_TRUE(window);
    // The refused nick must not stay behind as the own nick, or the room's messages and presences
    // for "alice" would no longer match it.
    EXPECT_EQ(window->MyNick, QStringLiteral("alice"));
    // A change the room accepts keeps the window too.
    window->MsgOut()->setPlainText(QStringLiteral("/nick alicia"));
    // Typed as a command, the change takes the way through the input, unlike the direct ChangeNick
    // call above; the text must not remain there afterwards.
    window->SendInput();
    EXPECT_TRUE(window->MsgOut()->toPlainText().isEmpty());
    // The list is compared complete, so it also shows that "alice" is gone and was not left beside
    // "alicia".
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window) == QStringList{QStringLiteral("alicia"), QStringLiteral("bob")}; }))
        << Nicks(window).join(u',').toStdString();
    EXPECT_TRUE(Shows(window, QStringLiteral("alice 改名为 alicia。")));
    EXPECT_EQ(window->MyNick, QStringLiteral("alicia"));
}

TEST_F(RoomProsodyTest, RejoinShowsNoReplayedMessageTwiceAndLogsEachOnce)
{
    const QString room = Room("replay");
    QPointer<TfrmRoom> window = Open(room);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    Say(*b->session, room, QStringLiteral("first words"));
    window->MsgOut()->setPlainText(QStringLiteral("an answer"));
    window->SendInput();
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("first words")) && Shows(window, QStringLiteral("an answer")); }));
    // Sent by alice and echoed by the room, the message must still stand in the view only once.
    EXPECT_EQ(window->MsgList()->toPlainText().count(QStringLiteral("an answer")), 1);
    // The occupant has to be out of the room for the second join to be a new one that makes the
    // room replay its history; bob stays inside, which keeps the room in existence.
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    EXPECT_FALSE(IsRoom(room));
    // The room replays its history at the rejoin.
    window = StartRoom(room, QStringLiteral("alice"), QString());
    // Alice's own presence shows that she is in, so bob's next message comes to her live and not
    // as history.
    ASSERT_TRUE(WaitUntil([&] { return window->FindMember(room + QStringLiteral("/alice")) != nullptr; }));
    Say(*b->session, room, QStringLiteral("second words"));
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("second words")); }));
    // "second words" was said after the join, and the room sends the history before live messages.
    // Once it shows, the replay is over, so the absence of "first words" is certain and not a
    // matter of timing.
    EXPECT_FALSE(Shows(window, QStringLiteral("first words"))) << window->MsgList()->toPlainText().toStdString();
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    QFile log(XMLLogFile(*a->session, room));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each message must be in the log exactly once: the replay adds no second copy of the first
    // two, and what came after the rejoin is still written.
    EXPECT_EQ(text.count(QStringLiteral("<body>first words</body>")), 1);
    EXPECT_EQ(text.count(QStringLiteral("<body>an answer</body>")), 1);
    EXPECT_EQ(text.count(QStringLiteral("<body>second words</body>")), 1);
}

TEST_F(RoomProsodyTest, NewRoomIsConfiguredWithPasswordAndSubject)
{
    const QString room = Room("secret");
    QPointer<TfrmRoom> window = StartNewRoom(room, QStringLiteral("plans"), QStringLiteral("alice"), QStringLiteral("pw1"), false);
    ASSERT_TRUE(window);
    bool configured = false;
    QObject::connect(window, &TfrmRoom::Configured, [&] { configured = true; });
    // The room has taken the password by the time this signal came, so bob's attempt below meets a
    // room that is already protected.
    ASSERT_TRUE(WaitUntil([&] { return configured; }));
    ASSERT_TRUE(WaitUntil([&] { return window->lblSubject()->text() == u"plans"; }));
    // Same pattern as for a room without a subject, with the subject after the second space.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("会议室:secret%1  主题:plans").arg(suffix));
    // Without the password the room refuses; with it bob comes in.
    bool refused = false;
    const int listener = b->session->RegisterCallback(QStringLiteral("/packet/presence"), [&](const QString&, TXMLTag* tag) {
        // Presences without an error are passed over. The code 401 is the one for a password that
        // is absent or wrong, so a refusal for another reason does not satisfy the test.
        if (tag && tag->GetAttribute(QStringLiteral("type")) == u"error")
            refused = StanzaErrorCode(*tag) == 401;
    });
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    // The result is kept so that the callback is removed before the assertion can leave the
    // function; it refers to the local flag.
    const bool wasRefused = WaitUntil([&] { return refused; });
    b->session->UnRegisterCallback(listener);
    ASSERT_TRUE(wasRefused);
    JoinRaw(*b->session, room, QStringLiteral("bob"), QStringLiteral("pw1"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
}

TEST_F(RoomProsodyTest, WrongPasswordToastsAndCloses)
{
    const QString room = Room("locked");
    // carol makes a password room; alice comes without the password.
    ASSERT_TRUE(CreateRaw(*c->session, room, QStringLiteral("carol"),
                          QStringLiteral("<field var='muc#roomconfig_passwordprotectedroom'><value>1</value></field>"
                                         "<field var='muc#roomconfig_roomsecret'><value>pw2</value></field>")));
    QPointer<TfrmRoom> window = StartRoom(room, QStringLiteral("alice"), QString());
    // The window closes by itself after the refusal; the toast and the join window are then what
    // the user has left.
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("您所输入的密码是错误的，无法进入该会议室。"));
    // The join window opens for the room with the nick.
    TfrmJoinRoom* join = nullptr;
    // The join window was not returned by a call but opened by the refusal, so it is looked for
    // among the top-level windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmJoinRoom*>(top))
            join = candidate;
    ASSERT_NE(join, nullptr);
    // The address is split at the "@": the name goes into one field and the server into the other,
    // so that the user needs to add the password only.
    EXPECT_EQ(join->txtRoom()->text(), QStringLiteral("locked") + suffix);
    EXPECT_EQ(join->txtServer()->currentText(), QStringLiteral("conference.") + prosody->Domain());
    EXPECT_EQ(join->txtNick()->text(), QStringLiteral("alice"));
    ShootWindow(*join, QStringLiteral("join-room.png"));
    delete join;
    window = StartRoom(room, QStringLiteral("alice"), QStringLiteral("pw2"));
    // A room shows its occupants to those it let in, so finding carol proves that the password was
    // accepted.
    ASSERT_TRUE(WaitUntil([&] { return window && window->FindMember(room + QStringLiteral("/carol")) != nullptr; }));
}

TEST_F(RoomProsodyTest, SessionLossClosesTheWindowAfterItsLine)
{
    const QString room = Room("lost");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    // The event is handed straight to the window while alice's session stays connected, so this
    // tests the window's reaction alone. The table of open boxes above covers a real disconnect.
    window->SessionEvent(QStringLiteral("/session/disconnected"));
    RunPosted();
    EXPECT_TRUE(window.isNull());
}

// Messages a session received, as copies.
struct Inbox
{
    // Listens from its construction on, so it must be made before the message it waits for is
    // sent. The callback refers to this object.
    explicit Inbox(TJabberSession& session) : m_session(session)
    {
        m_id = session.RegisterCallback(QStringLiteral("/packet/message"), [this](const QString&, TXMLTag* tag) {
            // The copy belongs to the inbox, so the message can be read after the callback has
            // returned.
            if (tag)
                tags.push_back(TXMLTag::CreateCopy(*tag));
        });
    }
    // The first invitation received, or null while there is none, which makes it usable as a wait
    // condition. The pointer stays valid as long as the inbox lives: tags are only added, and a
    // growing vector moves the owners and not the tags.
    const TXMLTag* Invitation() const
    {
        for (const auto& tag : tags) {
            std::unique_ptr<TJabberEvent> event = CreateJabberEvent(*tag);
            if (event->EventKind == TJabberEvent::Invitation)
                return tag.get();
        }
        return nullptr;
    }
    // Ends the callback before the members go away, so the session must outlive the inbox. Here it
    // does: inboxes are locals of a test, the sessions belong to the fixture.
    ~Inbox() { m_session.UnRegisterCallback(m_id); }
    std::vector<std::unique_ptr<TXMLTag>> tags;
    TJabberSession& m_session;
    int m_id = -1;
};

int JoinCode(TJabberSession& session, const QString& room, const QString& nick, const QString& password)
{
    // -1 stands for no answer yet and is also the result when the time limit runs out; 0 means let
    // in, a positive number is the room's error code.
    int code = -1;
    const int id = session.RegisterCallback(QStringLiteral("/packet/presence"), [&](const QString&, TXMLTag* tag) {
        // While joining, the session also gets the presences of the others in the room. Only the
        // one for the nick asked for decides, be it an acceptance or an error.
        if (!tag || tag->GetAttribute(QStringLiteral("from")) != room + u'/' + nick)
            return;
        code = tag->GetAttribute(QStringLiteral("type")) == u"error" ? StanzaErrorCode(*tag) : 0;
    });
    JoinRaw(session, room, nick, password);
    WaitUntil([&] { return code >= 0; });
    session.UnRegisterCallback(id);
    return code;
}

TEST_F(RoomProsodyTest, CreatedRoomWithPasswordInviteOnlyAndTwoContacts)
{
    a->session->Roster().Fetch();
    // The contacts checked further down are the roster's own items, so the roster has to be there
    // first.
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Fetched(); }));
    // Both inboxes listen before the dialog is confirmed, as the invitations may follow at once.
    Inbox bobInbox(*b->session);
    Inbox carolInbox(*c->session);
    TfmNewRoom* dialog = ShowNewRoom();
    ASSERT_NE(dialog, nullptr);
    dialog->lbledtRoom()->setText(QStringLiteral("made") + suffix);
    // Confirmed without a subject, the dialog only toasts and stays open, and the fields filled so
    // far are kept for the second try.
    dialog->OKClick();
    EXPECT_EQ(ToastText(), QStringLiteral("请务必输入会议主题。"));
    dialog->lbledtSubject()->setText(QStringLiteral("agenda"));
    // The spaces are there on purpose: bob gets in with "pw3", so the dialog trims the password
    // before it goes to the room.
    dialog->lbledtPass()->setText(QStringLiteral(" pw3 "));
    dialog->chkInviteOnly()->setChecked(true);
    dialog->frameTreeRoster()->CheckItems({a->session->Roster().Find(jid("bob")), a->session->Roster().Find(jid("carol"))});
    dialog->resize(340, 480);
    ShootWindow(*dialog, QStringLiteral("new-room.png"));
    QPointer<TfmNewRoom> guard(dialog);
    // This time the input is complete. The dialog goes away, as the guard shows, and the room
    // window takes over.
    dialog->OKClick();
    RunPosted();
    EXPECT_TRUE(guard.isNull());
    const QString room = Room("made");
    QPointer<TfrmRoom> window = FindRoomWindow(room);
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitUntil([&] { return window && window->lblSubject()->text() == u"agenda"; }));
    // The invitations are waited for before the join attempts, because it is the invitation
    // through the room that admits bob and carol to a room for members only.
    ASSERT_TRUE(WaitUntil([&] { return bobInbox.Invitation() && carolInbox.Invitation(); }));
    // Through the room: it makes them members.
    EXPECT_EQ(TJabberID(bobInbox.Invitation()->GetAttribute(QStringLiteral("from"))).Jid(), room);
    // The event's text carries the address of the room, which is what an invitation window needs
    // for joining.
    EXPECT_EQ(CreateJabberEvent(*bobInbox.Invitation())->Text, room);
    // Three outcomes tell the two locks apart. Bob is invited and has the password: 0. Carol is
    // invited but gives no password: 401. Dave knows the password but was not invited: 407.
    EXPECT_EQ(JoinCode(*b->session, room, QStringLiteral("bob"), QStringLiteral("pw3")), 0);
    EXPECT_EQ(JoinCode(*c->session, room, QStringLiteral("carol"), QString()), 401);
    EXPECT_EQ(JoinCode(*d->session, room, QStringLiteral("dave"), QStringLiteral("pw3")), 407);
    // The dialog was given no nick, so alice appears under her account name with the suffix. Carol
    // and dave are absent since both were refused.
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window) == QStringList{QStringLiteral("alice") + suffix, QStringLiteral("bob")}; }));
}

TEST_F(RoomProsodyTest, InvitationDialogGoesThroughAJoinedRoomAndDirectlyToANewOne)
{
    const QString joined = Room("joined");
    QPointer<TfrmRoom> window = Open(joined);
    Inbox bobInbox(*b->session);
    // The same contact given twice makes one row.
    TfrmInvite* dialog = ShowInvite(joined, {jid("bob"), jid("bob")});
    EXPECT_EQ(dialog->lstJIDS()->topLevelItemCount(), 1);
    ShootWindow(*dialog, QStringLiteral("invite.png"));
    dialog->OKClick();
    ASSERT_TRUE(WaitUntil([&] { return bobInbox.Invitation() != nullptr; }));
    const TXMLTag* mediated = bobInbox.Invitation();
    // The sender tells the two kinds of invitation apart: from the room here, as alice is in it;
    // from alice herself further down.
    EXPECT_EQ(TJabberID(mediated->GetAttribute(QStringLiteral("from"))).Jid(), joined);
    EXPECT_TRUE(mediated->GetBasicText(QStringLiteral("body")).isEmpty() ||
                mediated->XML().contains(QStringLiteral("会议室: ") + joined)) << mediated->XML().toStdString();

    // A bare room name: completed, joined by the dialog, invited directly.
    Inbox carolInbox(*c->session);
    // The name has no "@", so the dialog must add the conference server before it can join and
    // invite.
    dialog = ShowInvite(QStringLiteral("fresh") + suffix, {jid("carol")});
    dialog->OKClick();
    const QString fresh = Room("fresh");
    // The room window exists as soon as OKClick returns, without waiting for the server.
    EXPECT_TRUE(IsRoom(fresh));
    ASSERT_TRUE(WaitUntil([&] { return carolInbox.Invitation() != nullptr; }));
    const TXMLTag* direct = carolInbox.Invitation();
    EXPECT_EQ(TJabberID(direct->GetAttribute(QStringLiteral("from"))).Jid(), jid("alice"));
    // A direct invitation carries the room in this element, and the event made from it must give
    // the same address as one that came through a room.
    EXPECT_TRUE(direct->XML().contains(QStringLiteral("jabber:x:conference"))) << direct->XML().toStdString();
    EXPECT_EQ(CreateJabberEvent(*direct)->Text, fresh);

    // Bad room texts send nothing.
    struct Bad
    {
        QString room;
        QString toast;
    };
    // The first text is blank, the second has spaces in both parts of the address; they must be
    // told apart by their toasts.
    for (const Bad& bad : {Bad{QStringLiteral("  "), QStringLiteral("会议主题不能为空.")},
                           Bad{QStringLiteral("a b@c d"), QStringLiteral("您所输入的会议地址不合法. 请输入合法的会议地址.")}}) {
        QPointer<TfrmInvite> invalid = ShowInvite(bad.room, {jid("carol")});
        invalid->OKClick();
        EXPECT_EQ(ToastText(), bad.toast);
        // The dialog stays open after a refusal, so that the user can correct the text.
        EXPECT_TRUE(invalid);
        invalid->close();
    }
}

// Prosody marks an occupant's private message with an empty muc#user
// element; the chat takes it, both ways, and keeps it in its own log.
TEST_F(RoomProsodyTest, PrivateMessagesOfOccupantsReachTheirChatBothWaysAndAreLogged)
{
    TGUIFactory factory(*a->session);
    const QString room = Room("aside");
    QPointer<TfrmRoom> window = Open(room);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    JoinRaw(*c->session, room, QStringLiteral("carol"));
    // All three must be inside: a private message goes through the room to an occupant and needs
    // both ends to be there.
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 3; }));
    QStringList atBob;
    const int listener = b->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        // Bob also receives the room's ordinary messages and presences of others; only those of
        // type "chat" are private. Sender and body are joined by a bar so that one entry checks
        // both.
        if (tag->GetAttribute(QStringLiteral("type")) == u"chat")
            atBob << tag->GetAttribute(QStringLiteral("from")) + u'|' + tag->GetBasicText(QStringLiteral("body"));
    });
    // Addressed to an occupant, room/nick, and not to the person's account; the room passes it on
    // under the sender's own nick.
    const auto whisper = [&](TJabberSession& from, const QString& to, const QString& body) {
        Send(from, QStringLiteral("<message to='%1' type='chat'><body>%2</body></message>").arg(to, body));
    };
    // Usable with a chat window that does not exist yet or has closed: the answer is then false.
    const auto shows = [](const QPointer<TfrmChat>& chat, const QString& text) {
        return chat && chat->MsgList()->toPlainText().contains(text);
    };

    // The user opens the private chat from the occupant list and writes;
    // the occupant's reply comes back into the same window.
    window->lstRoster()->clearSelection();
    for (int i = 0; i < window->lstRoster()->count(); ++i)
        window->lstRoster()->item(i)->setSelected(window->lstRoster()->item(i)->text() == u"bob");
    // The loop above selected bob and deselected everyone else, so the item opens exactly one
    // chat.
    window->Item(QStringLiteral("popRosterChat1"))->trigger();
    QPointer<TfrmChat> withBob = FindChatWindow(room, QStringLiteral("bob"));
    ASSERT_TRUE(withBob);
    // The partner is the occupant's address with the nick. With the room's bare address, private
    // chats with different occupants could not be told apart.
    EXPECT_EQ(withBob->PartnerJid(), room + QStringLiteral("/bob"));
    withBob->MsgOut()->setPlainText(QStringLiteral("hello bob"));
    withBob->SendInput();
    // What bob sees as the sender is alice's address in the room, which is also where his reply
    // must go.
    ASSERT_TRUE(WaitUntil([&] { return atBob.contains(room + QStringLiteral("/alice|hello bob")); })) << atBob.join(u' ').toStdString();
    whisper(*b->session, room + QStringLiteral("/alice"), QStringLiteral("hi alice"));
    ASSERT_TRUE(WaitUntil([&] { return shows(withBob, QStringLiteral("hi alice")); }));

    // An occupant who writes first opens a window of its own.
    whisper(*c->session, room + QStringLiteral("/alice"), QStringLiteral("psst from carol"));
    QPointer<TfrmChat> withCarol;
    // The lookup is repeated inside the wait, because the window opens only when the message has
    // arrived.
    ASSERT_TRUE(WaitUntil([&] {
        withCarol = FindChatWindow(room, QStringLiteral("carol"));
        return shows(withCarol, QStringLiteral("psst from carol"));
    }));
    // Same room, two nicks: the chats must be separate windows, with no text of one in the other
    // and none in the room's view.
    EXPECT_NE(withCarol.data(), withBob.data());
    EXPECT_FALSE(shows(withBob, QStringLiteral("psst from carol")));
    EXPECT_FALSE(Shows(window, QStringLiteral("hi alice")));
    EXPECT_FALSE(Shows(window, QStringLiteral("psst from carol")));

    // Each conversation is logged apart from the room's log.
    withBob->WarnCloseBusy = false;
    withCarol->WarnCloseBusy = false;
    withBob->close();
    withCarol->close();
    // The logs are read only once both windows are gone.
    ASSERT_TRUE(WaitUntil([&] { return withBob.isNull() && withCarol.isNull(); }));
    const auto logged = [&](const QString& jid) {
        QFile log(XMLLogFile(*a->session, jid));
        // A log that cannot be opened reads as empty text, so the counts below fail with 0 instead
        // of the test stopping here.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const QString bobLog = logged(room + QStringLiteral("/bob"));
    EXPECT_EQ(bobLog.count(QStringLiteral("<body>hello bob</body>")), 1) << bobLog.toStdString();
    EXPECT_EQ(bobLog.count(QStringLiteral("<body>hi alice</body>")), 1) << bobLog.toStdString();
    EXPECT_EQ(logged(room + QStringLiteral("/carol")).count(QStringLiteral("<body>psst from carol</body>")), 1);
    // The private text must not be found in the log of the room as well.
    EXPECT_FALSE(logged(room).contains(QStringLiteral("hi alice")));

    // An invitation that comes through a room opens no chat.
    const QString other = Room("elsewhere");
    ASSERT_TRUE(CreateRaw(*b->session, other, QStringLiteral("bob")));
    // Taken right before the invitation is sent; comparing with it later shows whether a chat was
    // added.
    const int chats = a->session->ChatList().Count();
    bool invited = false;
    int kind = TJabberEvent::None;
    const int invitations = a->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        // Matches the form an invitation has when the room forwards it: an "invite" inside the "x"
        // element. Other messages are ignored.
        if (!tag->QueryXPTag(QStringLiteral("/message/x/invite")))
            return;
        invited = true;
        kind = CreateJabberEvent(*tag)->EventKind;
    });
    // Bob sends this to the room, naming alice in "to" of the inner element; the room turns it
    // round and delivers it to her.
    Send(*b->session, QStringLiteral("<message to='%1'><x xmlns='http://jabber.org/protocol/muc#user'><invite to='%2'><reason>come</reason></invite></x></message>")
                          .arg(other, jid("alice")));
    ASSERT_TRUE(WaitUntil([&] { return invited; }));
    // A chat window opened by a posted event would come up here, before the count is compared.
    RunPosted();
    EXPECT_EQ(a->session->ChatList().Count(), chats);
    EXPECT_EQ(FindChatWindow(other, QString()), nullptr);
    EXPECT_EQ(kind, TJabberEvent::Invitation);
    a->session->UnRegisterCallback(invitations);
    b->session->UnRegisterCallback(listener);
}

TEST_F(RoomProsodyTest, IncomingInvitationsByTreatment)
{
    const QString room = Room("asked");
    ASSERT_TRUE(CreateRaw(*b->session, room, QStringLiteral("bob")));
    // Builds the message locally instead of sending it, so the handling can be tried repeatedly
    // without the server. Each call returns a new tag that the caller owns.
    const auto invitation = [&] {
        TXMLTagParser parser;
        parser.ParseString(QStringLiteral("<message from='%1' to='%2'><body>come</body><x xmlns='jabber:x:conference' jid='%3'/></message>")
                               .arg(jid("bob"), jid("alice"), room),
                           QString());
        return parser.PopTag();
    };
    // The notice: accepting joins.
    std::unique_ptr<TJabberEvent> event = CreateJabberEvent(*invitation());
    auto* notice = new TfrmInviteMsg(*a->session);
    notice->ShowInvitation(*event);
    EXPECT_EQ(notice->RoomJID, room);
    // The notice shows the room's name without its server, followed by the invitation's own text.
    EXPECT_TRUE(notice->txtMsg()->toPlainText().startsWith(QStringLiteral("会议室:\nasked%1\n邀请信息:\n").arg(suffix)))
        << notice->txtMsg()->toPlainText().toStdString();
    notice->show();
    ShootWindow(*notice, QStringLiteral("invite-notice.png"));
    // With this button chosen, OK turns the invitation down: the room must not be open afterwards.
    notice->RadioButton2()->setChecked(true);
    notice->OKClick();
    RunPosted();
    EXPECT_FALSE(IsRoom(room));
    // "invite_treatment" 2 joins at once; an open room ignores the invitation.
    a->session->Prefs().SetInt(IMConst::PrefInviteTreatment, 2);
    HandleInvite(*a->session, *invitation());
    QPointer<TfrmRoom> window = FindRoomWindow(room);
    ASSERT_TRUE(window);
    // Bob in the member list shows that the join really took place on the server and not only that
    // a window opened.
    ASSERT_TRUE(WaitUntil([&] { return window->FindMember(room + QStringLiteral("/bob")) != nullptr; }));
    HandleInvite(*a->session, *invitation());
    // The second invitation must neither replace the window nor open another one.
    EXPECT_EQ(FindRoomWindow(room), window.data());
}

TEST_F(RoomProsodyTest, FindAndJoinThroughTheBrowseAnswer)
{
    const QString room = Room("browse");
    ASSERT_TRUE(CreateRaw(*b->session, room, QStringLiteral("bob")));
    TfmFindRoom* find = ShowFindRoom(false);
    find->lbledtRoomName()->setText(QStringLiteral("browse") + suffix);
    find->FindClick();
    // "查找" is off while a request is on its way and comes back with the answer, also when that
    // answer holds no room.
    EXPECT_FALSE(find->btnFind()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !find->Pending(); }));
    ASSERT_EQ(find->lvResult()->topLevelItemCount(), 1);
    // Column 1 holds the room's full address, which joining needs.
    EXPECT_EQ(find->lvResult()->topLevelItem(0)->text(1), room);
    EXPECT_TRUE(find->btnFind()->isEnabled());
    EXPECT_TRUE(find->btnJoin()->isEnabled());
    // No row is selected, so this only toasts.
    find->JoinClick();
    EXPECT_EQ(ToastText(), QStringLiteral("请选择要加入的会议！"));
    ShootWindow(*find, QStringLiteral("find-room.png"));
    // A name no room has lists nothing and leaves "查找" usable.
    find->lbledtRoomName()->setText(QStringLiteral("nothing-like-it"));
    find->FindClick();
    ASSERT_TRUE(WaitUntil([&] { return !find->Pending(); }));
    EXPECT_EQ(find->lvResult()->topLevelItemCount(), 0);
    EXPECT_TRUE(find->btnFind()->isEnabled());
    // Joining is offered only with something in the list, unlike the search button.
    EXPECT_FALSE(find->btnJoin()->isEnabled());
    find->close();

    struct JoinCase
    {
        QString room;
        QString nick;
        QString toast;  // empty: joined
    };
    // The case that succeeds has to be last, since the others check that the room is not open. The
    // first one differs from the real name only in its capital letter and is not found, although
    // IsRoom ignores letter case for open rooms.
    const std::vector<JoinCase> cases{
        {QStringLiteral("Browse") + suffix, QStringLiteral("alice"), QStringLiteral("没有找到会议！")},
        {QStringLiteral("a b"), QStringLiteral("alice"), QStringLiteral("您所输入的会议地址不合法. 请输入合法的会议地址.")},
        {QStringLiteral("browse") + suffix, QString(), QStringLiteral("请务必输入昵称")},
        {QStringLiteral("browse") + suffix, QStringLiteral("alice"), QString()},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.room.toStdString() + " " + c.toast.toStdString());
        // Without this a toast left by the case before could be taken for the one expected now.
        delete TfrmRiser::Current();
        QPointer<TfrmJoinRoom> join = ShowJoinRoom(room, QStringLiteral("x"), QString());
        join->txtRoom()->setText(c.room);
        join->txtNick()->setText(c.nick);
        join->OKClick();
        // On success the window is gone by the time the answer was handled, so a null pointer ends
        // the wait as well.
        ASSERT_TRUE(WaitUntil([&] { return !join || !join->Pending(); }));
        RunPosted();
        if (c.toast.isEmpty()) {
            EXPECT_TRUE(join.isNull());
            ASSERT_TRUE(IsRoom(room));
            EXPECT_TRUE(WaitUntil([&] { return FindRoomWindow(room)->FindMember(room + QStringLiteral("/bob")) != nullptr; }));
            // The nick of a successful join is kept as the one to offer next time.
            EXPECT_EQ(a->session->Prefs().GetString(QStringLiteral("tc_lastnick")), QStringLiteral("alice"));
        } else {
            EXPECT_EQ(ToastText(), c.toast);
            EXPECT_TRUE(join);
            EXPECT_FALSE(IsRoom(room));
            // After a refusal the window stays open for corrections, so it is removed by hand
            // before the next case opens its own.
            delete join.data();
        }
    }
}

// The room finder and the join window go with the connection, as the room
// windows do, also with a request on its way; opened without a connection
// they say so at once instead of waiting out the request's time limit.
TEST_F(RoomProsodyTest, TheRoomFinderAndTheJoinWindowGoWithTheConnection)
{
    // Made with true, the finder starts its request by itself, as the pending check shows without
    // a FindClick; the test before passed false and had to click.
    QPointer<TfmFindRoom> find = ShowFindRoom(true);
    QPointer<TfrmJoinRoom> join = ShowJoinRoom(Room("gone"), QStringLiteral("alice"), QString());
    join->OKClick();
    // Both requests must still be open when the connection ends, or the test would not cover the
    // case it is for.
    ASSERT_TRUE(find->Pending());
    ASSERT_TRUE(join->Pending());
    a->session->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return find.isNull() && join.isNull(); }));

    // Removes what the disconnect may have shown, so that the next text read is the offline
    // finder's own.
    delete TfrmRiser::Current();
    // The request starts in the constructor, so the toast has to be there right after it. Nothing
    // is left pending and the search button stays usable.
    TfmFindRoom offlineFind(*a->session, true);
    EXPECT_EQ(ToastText(), IMConst::ErrNotConnected);
    EXPECT_FALSE(offlineFind.Pending());
    EXPECT_TRUE(offlineFind.btnFind()->isEnabled());
    delete TfrmRiser::Current();
    TfrmJoinRoom offlineJoin(*a->session);
    offlineJoin.txtRoom()->setText(QStringLiteral("gone"));
    // Without a connection no server is taken from the list; the name is typed in so that the
    // input is complete and the connection is the only thing lacking.
    offlineJoin.txtServer()->setEditText(QStringLiteral("conference.localhost"));
    offlineJoin.txtNick()->setText(QStringLiteral("alice"));
    offlineJoin.OKClick();
    EXPECT_EQ(ToastText(), IMConst::ErrNotConnected);
    EXPECT_FALSE(offlineJoin.Pending());
}

TEST_F(RoomProsodyTest, SlashCommandsAndNickCompletion)
{
    const QString room = Room("slash");
    QPointer<TfrmRoom> window = Open(room);
    for (const char* nick : {"bob", "@Bert", "carol"}) {
        // These occupants exist in the window's list only: the presence is handed to the window
        // and the server knows nothing of them. This allows a nick like "@Bert" to be tried.
        TXMLTag presence(QStringLiteral("presence"));
        presence.SetAttribute(QStringLiteral("from"), room + u'/' + QString::fromUtf8(nick));
        presence.AddTag(QStringLiteral("x"))->SetAttribute(QStringLiteral("xmlns"), IMConst::MucUserNS);
        window->PresenceEvent(presence);
    }
    QStringList& sent = sentByA;
    const auto type = [&](const QString& text) {
        window->MsgOut()->setPlainText(text);
        // setPlainText leaves the cursor at the start, but completion works on the word before the
        // cursor, so it is moved to the end.
        QTextCursor end = window->MsgOut()->textCursor();
        end.movePosition(QTextCursor::End);
        window->MsgOut()->setTextCursor(end);
    };
    const auto tab = [&] {
        // sendEvent delivers the key press before it returns, so the completed text can be read at
        // once.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(window->MsgOut(), &press);
        return window->MsgOut()->toPlainText();
    };
    struct TabCase
    {
        QString typed;
        QStringList after;  // the input after each Tab
    };
    // At the start of the input a nick is followed by a colon and a space, later in the text by a
    // space alone. Matching ignores letter case and a leading "@": "b" finds bob, then @Bert, then
    // bob again. "BE" has one match, which repeated Tabs keep. "Zed" has none and is only turned
    // to lower case.
    const std::vector<TabCase> tabs{
        {QStringLiteral("b"), {QStringLiteral("bob: "), QStringLiteral("@Bert: "), QStringLiteral("bob: ")}},
        {QStringLiteral("hi BE"), {QStringLiteral("hi @Bert "), QStringLiteral("hi @Bert ")}},
        {QStringLiteral("hi Zed"), {QStringLiteral("hi zed")}},
        {QStringLiteral("C"), {QStringLiteral("carol: ")}},
    };
    for (const TabCase& c : tabs) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        for (const QString& after : c.after)
            EXPECT_EQ(tab(), after);
        // Any other key ends the completion.
        type(QString());
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(window->MsgOut(), &x);
    }

    struct SlashCase
    {
        QString input;
        QString shown;     // a line the view then holds, or empty
        QString request;   // a piece of the one stanza sent, or empty: nothing sent
        // False means that the input went out as an ordinary message, and is then kept in the
        // history of sent texts; commands are not.
        bool isCommand;
    };
    // "/nick" without a name and an unknown command are sent as plain messages. In the "/kick"
    // row, "nobody" is not an occupant and is left out, and the two others share one request.
    // "/ban" without names falls back on the selection, which is empty.
    const std::vector<SlashCase> slashes{
        {QStringLiteral("/help"), QStringLiteral("/ commands: \n/clear\n/config\n/subject <subject>\n/invite <jid>\n/block <nick>\n/kick <nick>\n/ban <nick>\n/nick <nick>\n/voice <nick>"), QString(), true},
        {QStringLiteral("/nick"), QString(), QStringLiteral("<body>/nick</body>"), false},
        {QStringLiteral("/unknown x"), QString(), QStringLiteral("<body>/unknown x</body>"), false},
        {QStringLiteral("/subject new plan"), QString(), QStringLiteral("<subject>new plan</subject>"), true},
        {QStringLiteral("/kick bob carol nobody"), QString(),
         QStringLiteral("<item nick=\"bob\" role=\"none\"><reason>go</reason></item><item nick=\"carol\" role=\"none\"><reason>go</reason></item>"), true},
        {QStringLiteral("/ban"), QString(), QString(), true},
    };
    int asked = 0;
    // Takes the place of the input box. The text comes in with the default reason and goes out
    // with the answer; returning true means that it was confirmed.
    window->AskText = [&](const QString&, const QString& prompt, QString& text) {
        ++asked;
        EXPECT_EQ(prompt, QStringLiteral("请出会议理由"));
        EXPECT_EQ(text, QStringLiteral("您被请出会议."));
        text = QStringLiteral("go");
        return true;
    };
    for (const SlashCase& c : slashes) {
        SCOPED_TRACE(c.input.toStdString());
        // Each row starts without a selection, an old toast or earlier stanzas, so that what is
        // found afterwards belongs to this input.
        window->lstRoster()->clearSelection();
        delete TfrmRiser::Current();
        sent.clear();
        asked = 0;
        type(c.input);
        window->SendInput();
        // The input is emptied whether the text was a command, a message or a command that could
        // not be carried out.
        EXPECT_TRUE(window->MsgOut()->toPlainText().isEmpty());
        EXPECT_EQ(window->SentHistory.contains(c.input), !c.isCommand);
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(window->MsgList()->toPlainText().contains(c.shown)) << window->MsgList()->toPlainText().toStdString();
        }
        if (c.request.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();
        } else {
            // One stanza even for several names: "/kick" puts both items into the same request.
            ASSERT_EQ(sent.size(), 1);
            EXPECT_TRUE(sent.front().contains(c.request)) << sent.front().toStdString();
        }
        if (c.input.startsWith(QStringLiteral("/kick"))) {
            // Two occupants are kicked but the reason is asked for once and used for both.
            EXPECT_EQ(asked, 1);
        }
        if (c.input == u"/ban") {
            EXPECT_EQ(ToastText(), QStringLiteral("请先选择要进行操作的用户"));
        }
    }
    // Blocking drops the occupant's messages until unblocked.
    type(QStringLiteral("/block bob"));
    window->SendInput();
    // Image 14 is the one of a blocked occupant; it is back to 1 after the block is lifted.
    EXPECT_EQ(TfrmRoom::MemberImage(*window->FindMember(room + QStringLiteral("/bob"))), 14);
    TXMLTag said(QStringLiteral("message"));
    said.SetAttribute(QStringLiteral("from"), room + QStringLiteral("/bob"));
    said.SetAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    said.AddBasicTag(QStringLiteral("body"), QStringLiteral("hidden words"));
    // The very same message is handed over twice, before and after unblocking, so the difference
    // in the view can come only from the block.
    window->MessageEvent(said);
    EXPECT_FALSE(Shows(window, QStringLiteral("hidden words")));
    window->BlockClick();
    window->MessageEvent(said);
    EXPECT_TRUE(Shows(window, QStringLiteral("hidden words")));
    EXPECT_EQ(TfrmRoom::MemberImage(*window->FindMember(room + QStringLiteral("/bob"))), 1);
    // The /clear command empties the view.
    type(QStringLiteral("/clear"));
    window->SendInput();
    EXPECT_TRUE(window->MsgList()->toPlainText().trimmed().isEmpty());
}

TEST_F(RoomProsodyTest, BookmarkIsKeptInThePrivateStorage)
{
    const QString room = Room("marked");
    // Asked for a room that has no bookmark, the function opens nothing; an empty address opens a
    // blank window for a new one.
    EXPECT_EQ(ShowBookmark(room), nullptr);
    TfrmBookmark* window = ShowBookmark(QString());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->txtNick()->text(), QStringLiteral("alice") + suffix);
    EXPECT_EQ(window->cboType()->currentText(), QStringLiteral("会议室"));
    window->txtName()->setText(QStringLiteral("Weekly"));
    window->txtJID()->setText(room);
    window->chkAutoJoin()->setChecked(true);
    ShootWindow(*window, QStringLiteral("bookmark.png"));
    window->OKClick();
    // The new bookmark is in the local roster without waiting for the server.
    ASSERT_NE(a->session->Roster().FindBookmark(room), nullptr);
    // An existing one opens with its values and is stored again.
    TfrmBookmark* again = ShowBookmark(room);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->txtName()->text(), QStringLiteral("Weekly"));
    EXPECT_TRUE(again->chkAutoJoin()->isChecked());
    // Only the nick changes. Finding "chair" after the next login proves that the second save
    // replaced the first.
    again->txtNick()->setText(QStringLiteral("chair"));
    again->OKClick();
    // A new login reads it from the server and joins the room, hidden.
    auto second = TlsLogin(*prosody, QStringLiteral("alice") + suffix, QStringLiteral("pw"), QStringLiteral("Second"));
    // Leaves no room open, so that the window found below can only come from the bookmark's
    // auto-join in the second session.
    CloseAllRooms();
    MainSession = second->session.get();
    FetchRoomBookmarks(*second->session);
    ASSERT_TRUE(WaitUntil([&] { return second->session->Roster().FindBookmark(room) != nullptr && FindRoomWindow(room); }));
    const TJabberBookmark* read = second->session->Roster().FindBookmark(room);
    EXPECT_EQ(read->Name, QStringLiteral("Weekly"));
    EXPECT_EQ(read->Nick, QStringLiteral("chair"));
    EXPECT_TRUE(read->AutoJoin);
    TfrmRoom* joined = FindRoomWindow(room);
    // Auto-join enters the room without showing its window.
    EXPECT_FALSE(joined->isVisible());
    EXPECT_EQ(joined->MyNick, QStringLiteral("chair"));
    // A bookmark added in that session keeps the one read.
    auto other = std::make_unique<TJabberBookmark>();
    other->JID.ParseJID(Room("other"));
    other->Name = QStringLiteral("Other");
    // The roster takes over the bookmark; `other` is empty afterwards.
    second->session->Roster().AddBookmark(Room("other"), std::move(other));
    QString stored;
    const int id = second->session->RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag* tag) {
        if (tag && tag->GetAttribute(QStringLiteral("id")) == u"bm1")
            stored = tag->XML();
    });
    // A server handles the stanzas of one connection in order, so this request is answered after
    // the bookmark added above was stored.
    Send(*second->session, QStringLiteral("<iq type='get' id='bm1'><query xmlns='jabber:iq:private'><storage xmlns='storage:bookmarks'/></query></iq>"));
    const bool answered = WaitUntil([&] { return !stored.isEmpty(); });
    second->session->UnRegisterCallback(id);
    // Rooms of the second session are closed while it still exists, and MainSession goes back to
    // alice's first one before an assertion can leave the test: the second login is a local and
    // ends with it.
    CloseAllRooms();
    MainSession = a->session.get();
    ASSERT_TRUE(answered);
    // Private storage is replaced as a whole by each write. The older bookmark is still there only
    // because it was sent again together with the new one.
    EXPECT_TRUE(stored.contains(QStringLiteral("jid=\"%1\"").arg(room))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("<nick>chair</nick>"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("jid=\"%1\"").arg(Room("other")))) << stored.toStdString();
}

TEST_F(RoomProsodyTest, FixedRoomOfTheServerListNamesAProsodyRoom)
{
    const QString room = Room("fixed");
    prosody->WriteLists(QStringLiteral("alice") + suffix,
                        QStringLiteral("<room jid='%1' name='fixed' title='项目组'><members>"
                                       "<member name='Bob' username='bob' affil='member'/>"
                                       "<member name='aaron' username='aaron' affil='member'/>"
                                       "<member name='Alice' username='alice' affil='owner'/></members></room>")
                            .arg(room),
                        QString());
    a->session->Roster().FetchRooms();
    // The list must have been read before the room is opened: it is what makes the window a fixed
    // room with the list's title.
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().FindRoom(room) != nullptr; }));
    QPointer<TfrmRoom> window = StartRoom(room, QStringLiteral("alice"), QString());
    ASSERT_TRUE(window);
    bool configured = false;
    QObject::connect(window, &TfrmRoom::Configured, [&] { configured = true; });
    EXPECT_TRUE(window->FixedRoom);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("项目组 - 群组"));
    EXPECT_FALSE(window->Item(QStringLiteral("popKick"))->isVisible());
    // The list shows "Alice" as the server's list writes it, although she joined as "alice". The
    // configuration is waited for because bob cannot enter a locked room.
    ASSERT_TRUE(WaitUntil([&] { return configured && ImageOf(*window, QStringLiteral("Alice")) == 1; }));
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    // Present members first, then the offline one whose nick sorts first.
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window) == QStringList{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("aaron")}; }))
        << Nicks(window).join(u',').toStdString();
    // A fixed room writes no lines for comings and goings; presence shows only in the images.
    EXPECT_FALSE(Shows(window, QStringLiteral("进入了会议室")));
    // A member of the list who is not in the room is still shown, with the offline image 0.
    EXPECT_EQ(ImageOf(*window, QStringLiteral("aaron")), 0);
    // Closed while connected, the window only hides and keeps its occupants.
    window->close();
    RunPosted();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    // Opening the room again must bring back the hidden window with its occupants instead of
    // making a second one.
    EXPECT_EQ(StartRoom(room, QStringLiteral("alice"), QString()), window.data());
    EXPECT_EQ(Nicks(window).size(), 3);
}

// The window's model without a server.
// The list editor of that caption once its fetch has been answered.
TfrmRoomAdminList* ListWindow(const QString& caption)
{
    // The caption tells the lists apart, as they are all windows of the same class. A window that
    // is hidden or still fetching is passed over, so the rows are complete when it is returned.
    // Null after the time limit.
    TfrmRoomAdminList* found = nullptr;
    WaitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<TfrmRoomAdminList*>(top); list && list->isVisible() && list->windowTitle() == caption && !list->FetchPending())
                found = list;
        return found != nullptr;
    });
    return found;
}

QStringList ListRows(const TfrmRoomAdminList& list)
{
    // Takes the address column and sorts it, so that the comparison does not depend on the order
    // in which the room lists people.
    QStringList rows;
    for (int i = 0; i < list.lstItems()->topLevelItemCount(); ++i)
        rows << list.lstItems()->topLevelItem(i)->text(1);
    rows.sort();
    return rows;
}

TEST_F(RoomProsodyTest, OwnerListFetchedAndUncheckingSendsNone)
{
    a->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(jid("carol")) != nullptr; }));
    const QString room = Room("owners");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    // carol becomes an owner by JID, without a nick the room knows.
    Admin(*a->session, room, QStringLiteral("<item affiliation='owner' jid='%1'/>").arg(jid("carol")));
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    // "设为主持人" makes the selected occupant an owner, without asking.
    window->lstRoster()->item(1)->setSelected(true);
    // Row 1 is bob, since alice sorts before him.
    window->Item(QStringLiteral("popOwner"))->trigger();
    ASSERT_TRUE(WaitUntil([&] {
        const TRoomMember* bob = window->FindMember(room + QStringLiteral("/bob"));
        return bob && bob->Affiliation == u"owner";
    }));
    EXPECT_TRUE(sentByA.last().contains(u"<item affiliation=\"owner\" nick=\"bob\"></item>")) << sentByA.last().toStdString();

    sentByA.clear();
    window->Item(QStringLiteral("mnuOwnerList"))->trigger();
    TfrmRoomAdminList* list = ListWindow(QStringLiteral("管理主持人列表"));
    ASSERT_NE(list, nullptr);
    // Every list is fetched in the admin namespace.
    ASSERT_FALSE(sentByA.isEmpty());
    // The first stanza after the trigger is the fetch itself.
    EXPECT_TRUE(sentByA.first().contains(u"muc#admin\"><item affiliation=\"owner\"/>")) << sentByA.first().toStdString();
    EXPECT_EQ(ListRows(*list), (QStringList{jid("alice"), jid("bob"), jid("carol")}));
    for (int i = 0; i < list->lstItems()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->lstItems()->topLevelItem(i);
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        // The room gives bob's nick; the rows without one take the
        // roster's names.
        if (row->text(1) == jid("bob")) {
            EXPECT_EQ(row->text(0), QStringLiteral("bob"));
            // Unchecking is all that happens here; nothing is sent until OK.
            row->setCheckState(0, Qt::Unchecked);
        } else if (row->text(1) == jid("carol")) {
            EXPECT_EQ(row->text(0), QStringLiteral("Carol"));
        } else {
            EXPECT_EQ(row->text(0), QStringLiteral("alice") + suffix);
        }
    }
    list->resize(340, 300);
    ShootWindow(*list, QStringLiteral("room-list-owners.png"));
    sentByA.clear();
    list->OKClick();
    // OK sends one request for the whole list: the unchecked row with the affiliation "none", the
    // checked ones again with the affiliation they have.
    ASSERT_EQ(sentByA.size(), 1);
    EXPECT_TRUE(sentByA.first().contains(QStringLiteral("<item affiliation=\"none\" jid=\"%1\"/>").arg(jid("bob")))) << sentByA.first().toStdString();
    EXPECT_TRUE(sentByA.first().contains(QStringLiteral("<item affiliation=\"owner\" jid=\"%1\"/>").arg(jid("alice")))) << sentByA.first().toStdString();
}

TEST_F(RoomProsodyTest, VoiceListAndNewJids)
{
    const QString room = Room("voices");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    JoinRaw(*c->session, room, QStringLiteral("carol"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    EXPECT_FALSE(window->Item(QStringLiteral("mnuVoiceList1"))->isVisible());
    window->Item(QStringLiteral("mnuVoiceList"))->trigger();
    TfrmRoomAdminList* list = ListWindow(QStringLiteral("管理发言列表"));
    ASSERT_NE(list, nullptr);
    // Only carol is listed: alice, as the owner, has the role of a moderator and not that of a
    // participant.
    ASSERT_EQ(list->lstItems()->topLevelItemCount(), 1);
    EXPECT_EQ(list->lstItems()->topLevelItem(0)->text(0), QStringLiteral("carol"));
    // The row holds the address with its resource, hence the comparison of the beginning only. The
    // request below names carol by the address without it.
    EXPECT_TRUE(list->lstItems()->topLevelItem(0)->text(1).startsWith(jid("carol")));
    // A picked contact already listed is not added again.
    EXPECT_FALSE(list->AddRow(QStringLiteral("carol"), list->lstItems()->topLevelItem(0)->text(1)));
    ShootWindow(*list, QStringLiteral("room-list-voice.png"));
    // Unchecked, carol loses her role: the room sends her out.
    list->lstItems()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    sentByA.clear();
    list->OKClick();
    ASSERT_EQ(sentByA.size(), 1);
    EXPECT_TRUE(sentByA.first().contains(QStringLiteral("<item jid=\"%1\" nick=\"carol\" role=\"none\"/>").arg(jid("carol"))))
        << sentByA.first().toStdString();
    // The line proves that the room acted on the request and did not just receive it.
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("carol 被请出这个会议。")); }));

    // New JIDs: each valid line, trimmed, also when typed twice.
    window->Item(QStringLiteral("mnuBanList"))->trigger();
    list = ListWindow(QStringLiteral("管理黑名单"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lstItems()->topLevelItemCount(), 0);
    // Four lines: dave with spaces around, an empty one, one that is no address, and dave again.
    // The empty and the invalid line must give no item, so two items remain, both for dave.
    list->memNew()->setPlainText(QStringLiteral(" %1 \n\nnot a jid@@\n%1").arg(jid("dave")));
    sentByA.clear();
    list->OKClick();
    ASSERT_EQ(sentByA.size(), 1);
    EXPECT_EQ(sentByA.first().count(QStringLiteral("<item affiliation=\"outcast\" jid=\"%1\"/>").arg(jid("dave"))), 2) << sentByA.first().toStdString();
    // Counts items of whatever content, so an item made from the invalid line would show up here.
    EXPECT_EQ(sentByA.first().count(u"<item"), 2);
    // The room took the first: dave is refused.
    JoinRaw(*d->session, room, QStringLiteral("dave"));
    window->Item(QStringLiteral("mnuBanList"))->trigger();
    list = ListWindow(QStringLiteral("管理黑名单"));
    ASSERT_NE(list, nullptr);
    // Fetched anew from the room, which keeps one entry for an address however often it was sent.
    EXPECT_EQ(ListRows(*list), QStringList{jid("dave")});
    list->close();
}

TEST_F(RoomProsodyTest, ListOfARoomThatRefusesClosesAfterItsToast)
{
    const QString room = Room("refusing");
    ASSERT_TRUE(CreateRaw(*b->session, room, QStringLiteral("bob")));
    QPointer<TfrmRoom> window = StartRoom(room, QStringLiteral("alice"), QString());
    ASSERT_TRUE(WaitUntil([&] { return window && Nicks(window).size() == 2; }));
    // For someone who is not an owner the menu item is off, so the list is opened by a direct call
    // to see the refusal.
    EXPECT_FALSE(window->Item(QStringLiteral("mnuOwnerList"))->isEnabled());
    sentByA.clear();
    QPointer<TfrmRoomAdminList> list = ShowRoomAdminList(room, QString(), QStringLiteral("owner"), QString());
    ASSERT_TRUE(list);
    // The title used when no caption is given.
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Room List Modifier"));
    ASSERT_TRUE(WaitUntil([&] { return list.isNull(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("无法获取这个会议的列表."));
    // Refused in the admin namespace, the owner list is asked for once more
    // in the owner namespace.
    ASSERT_EQ(sentByA.size(), 2);
    EXPECT_TRUE(sentByA[0].contains(u"muc#admin")) << sentByA[0].toStdString();
    EXPECT_TRUE(sentByA[1].contains(u"muc#owner\"><item affiliation=\"owner\"/>")) << sentByA[1].toStdString();
}

TEST_F(RoomProsodyTest, OwnVoiceTakenAndGivenBack)
{
    const QString room = Room("speech");
    ASSERT_TRUE(CreateRaw(*b->session, room, QStringLiteral("bob")));
    QPointer<TfrmRoom> window = StartRoom(room, QStringLiteral("alice"), QString());
    ASSERT_TRUE(WaitUntil([&] { return window && Nicks(window).size() == 2; }));
    // Bob made the room and may change roles in it; alice entered as a simple participant.
    Admin(*b->session, room, QStringLiteral("<item nick='alice' role='visitor'/>"));
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("您的发言权被取消了.")); }));
    // Sent only after the first line has shown, so that the two changes cannot be confused.
    Admin(*b->session, room, QStringLiteral("<item nick='alice' role='participant'/>"));
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("您获得了发言的权限.")); }));
}

TEST_F(RoomProsodyTest, DestroyFromTheMenuAsksTwice)
{
    const QString room = Room("doomed");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    QStringList asked;
    // Records caption, prompt and default text, then returns false, which counts as Cancel.
    window->AskText = [&](const QString& caption, const QString& prompt, QString& text) {
        asked << caption << prompt << text;
        return false;
    };
    // No: nothing is asked or sent.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    sentByA.clear();
    window->Item(QStringLiteral("mnuDestroy"))->trigger();
    // The refused question must end the matter: the reason is not asked for.
    EXPECT_TRUE(asked.isEmpty());
    // Yes, then a cancelled reason: nothing sent either.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    window->Item(QStringLiteral("mnuDestroy1"))->trigger();
    // Exactly three entries mean that the reason was asked for once. The item used here is the
    // twin of the one above and must behave the same.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("关闭会议室"), QStringLiteral("关闭会议室理由"), QStringLiteral("会议室主人关闭了会议室.")}));
    EXPECT_TRUE(sentByA.isEmpty());
    // Confirms without touching the text, so the default reason recorded above must come out in
    // the request.
    window->AskText = [](const QString&, const QString&, QString&) { return true; };
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    window->Item(QStringLiteral("mnuDestroy"))->trigger();
    ASSERT_FALSE(sentByA.isEmpty());
    EXPECT_TRUE(sentByA.last().contains(u"muc#owner\"><destroy><reason>会议室主人关闭了会议室.</reason></destroy></query>"))
        << sentByA.last().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    // The owner who closed the room is told in the same way as everyone else in it.
    EXPECT_EQ(ToastText(), QStringLiteral("这个会议室已经被关闭了。"));
}

template <typename T>
T* TopLevel()
{
    // Returns the first visible window of the type, or null. Hidden windows do not count, and with
    // two of a type open the choice would be arbitrary, so tests delete one before they open
    // another.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(top); window && window->isVisible())
            return window;
    return nullptr;
}

TEST_F(RoomProsodyTest, OccupantItemsSaveInviteAndSwitches)
{
    const QString room = Room("menus");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    JoinRaw(*b->session, room, QStringLiteral("bob"));
    ASSERT_TRUE(WaitUntil([&] { return Nicks(window).size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QStringLiteral("bob 进入了会议室.")); }));

    // Without a selection every occupant item only toasts.
    for (const char* name : {"popRosterChat", "popMsg1", "popSendSID", "popOwner"}) {
        SCOPED_TRACE(name);
        // The four items show the same toast, so each one's own has to be awaited on a clean
        // slate.
        delete TfrmRiser::Current();
        sentByA.clear();
        window->Item(QString::fromLatin1(name))->trigger();
        EXPECT_EQ(ToastText(), QStringLiteral("请先选择要进行操作的用户"));
        EXPECT_TRUE(sentByA.isEmpty());
    }
    window->lstRoster()->item(1)->setSelected(true);
    // A private chat with the occupant.
    window->Item(QStringLiteral("popRosterChat1"))->trigger();
    TfrmChat* chat = TopLevel<TfrmChat>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->PartnerJid(), room + QStringLiteral("/bob"));
    // Removed at once, so that a later search for a chat window cannot find it.
    delete chat;
    // The own roster entry goes to the occupant.
    a->session->Roster().Fetch();
    // The item sends alice's own roster entry, so that entry must have been fetched.
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(a->session->BareJID()) != nullptr; }));
    sentByA.clear();
    window->Item(QStringLiteral("popSendSID"))->trigger();
    ASSERT_EQ(sentByA.size(), 1);
    EXPECT_TRUE(sentByA.first().contains(QStringLiteral("to=\"%1/bob\"").arg(room))) << sentByA.first().toStdString();
    EXPECT_TRUE(sentByA.first().contains(u"jabber:x:roster")) << sentByA.first().toStdString();
    // The normal-message item is in the tool bar only.
    EXPECT_FALSE(window->Item(QStringLiteral("popMsg"))->isVisible());
    EXPECT_TRUE(window->Item(QStringLiteral("popMsg1"))->isVisible());

    // Saved as rich text by default, as Unicode text for ".txt".
    QTemporaryDir files;
    ZarnFileDialog::SetNextName(files.path() + QStringLiteral("/talk"));
    window->Item(QStringLiteral("mnuSave1"))->trigger();
    // The record tells how the dialog was called: the folder is named after the room in the form
    // MungeName gives.
    const std::optional<ZarnFileDialog::Record> shown = ZarnFileDialog::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->caption, QStringLiteral("Save Room Contents"));
    EXPECT_EQ(shown->folder, MungeName(room));
    // The name was given without an ending, and ".rtf" was added to it.
    QFile rtf(files.path() + QStringLiteral("/talk.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rtf.readAll().startsWith("{\\rtf"));
    ZarnFileDialog::SetNextName(files.path() + QStringLiteral("/talk.txt"));
    window->Item(QStringLiteral("mnuSave"))->trigger();
    QFile txt(files.path() + QStringLiteral("/talk.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    // FF FE is the byte order mark of UTF-16 in little-endian order.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the mark and counts in units of two bytes: 12 bytes in the file make
    // (12 - 2) / 2 = 5 characters. Lines in the file end with a carriage return and a line feed.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("bob 进入了会议室.\r\n"))) << text.toStdString();

    // "/invite" opens the invitation dialog with the JIDs.
    window->MsgOut()->setPlainText(QStringLiteral("/invite %1 %2").arg(jid("carol"), jid("dave")));
    sentByA.clear();
    window->SendInput();
    // The command opens the dialog but sends no invitation before it is confirmed.
    EXPECT_TRUE(sentByA.isEmpty());
    TfrmInvite* invite = TopLevel<TfrmInvite>();
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(invite->cboRoom()->currentText(), room);
    EXPECT_EQ(invite->lstJIDS()->topLevelItemCount(), 2);
    delete invite;

    // A bookmark of the room with the own nick and the name given.
    window->AskText = [&](const QString& caption, const QString& prompt, QString& text) {
        EXPECT_EQ(caption, QStringLiteral("把会议加到书签"));
        EXPECT_EQ(prompt, QStringLiteral("输入书签名:"));
        EXPECT_EQ(text, room);
        text = QStringLiteral("Weekly");
        return true;
    };
    window->Item(QStringLiteral("mnuBookmark"))->trigger();
    const TJabberBookmark* bookmark = a->session->Roster().FindBookmark(room);
    ASSERT_NE(bookmark, nullptr);
    // The name comes from the answer above, not from the default, which was the room's address.
    EXPECT_EQ(bookmark->Name, QStringLiteral("Weekly"));
    EXPECT_EQ(bookmark->Nick, QStringLiteral("alice"));
    // A nick an occupant has, in any letter case, is refused locally.
    window->AskText = [](const QString&, const QString&, QString& text) {
        text = QStringLiteral("BOB");
        return true;
    };
    sentByA.clear();
    window->Item(QStringLiteral("mnuNick1"))->trigger();
    // Comparing without regard to letter case, the window finds bob for "BOB" and refuses before a
    // stanza is sent; the own nick stays.
    EXPECT_EQ(ToastText(), QStringLiteral("您的昵称已经被使用了，请另外选择一个。"));
    EXPECT_TRUE(sentByA.isEmpty());
    EXPECT_EQ(window->MyNick, QStringLiteral("alice"));

    // Menu items and tool-bar twins share their check marks.
    const bool returns = window->EmbedReturns;
    window->Item(QStringLiteral("mnuReturns1"))->trigger();
    // Triggering the twin changes the window's flag, the other item's check mark and the stored
    // preference together.
    EXPECT_EQ(window->EmbedReturns, !returns);
    EXPECT_EQ(window->Item(QStringLiteral("mnuReturns"))->isChecked(), !returns);
    EXPECT_EQ(a->session->Prefs().GetBool(QStringLiteral("embed_returns")), !returns);
    window->Item(QStringLiteral("mnuOnTop"))->trigger();
    EXPECT_TRUE(window->Item(QStringLiteral("mnuOnTop1"))->isChecked());

    // The notification options take the two sets.
    QTimer::singleShot(0, [] {
        // Runs inside the dialog's own event loop. The timer is started before the item is
        // triggered, as the trigger returns only after the dialog has ended with Done.
        if (auto* dialog = TopLevel<TfrmCustomNotify>()) {
            EXPECT_EQ(dialog->lstEvents()->count(), 2);
            dialog->SetEventValue(0, TfrmCustomNotify::BitFlash);
            dialog->SetEventValue(1, TfrmCustomNotify::BitToast);
            dialog->Done(1);
        }
    });
    window->Item(QStringLiteral("mnuNotify"))->trigger();
    // The values come back in the order of the dialog's events: row 0 is activity in the room, row
    // 1 the keywords. Two different bits are used so that a mix-up would show.
    EXPECT_EQ(window->RoomActivityNotify, TfrmCustomNotify::BitFlash);
    EXPECT_EQ(window->KeywordNotify, TfrmCustomNotify::BitToast);
}

// Drops what the contact list drags (its token) on the widget.
bool DropContacts(QWidget* target, const QByteArray& token)
{
    // Serves both events, so it must live until the drop has been handled.
    QMimeData data;
    data.setData(TRosterModel::ContactsMimeType, token);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Qt sends a drop only to a widget that accepted the drag on entering. Stopping here follows
    // that rule and reports the refusal.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(RoomProsodyTest, ContactsDroppedOnTheRoomAndTheInvitationList)
{
    a->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(jid("dave")) != nullptr; }));
    auto mivo = std::make_unique<TfrmMivo>();
    TfrmMivo::ContactList list;
    // Identifies the drag: a drop counts only if it carries the same token.
    list.DragToken = "drag-1";
    // The list's selection, groups expanded: carol twice (in two groups).
    QList<const TJabberRosterItem*> selected{a->session->Roster().Find(jid("carol")), a->session->Roster().Find(jid("dave")),
                                             a->session->Roster().Find(jid("carol"))};
    // Refers to `selected` and does not copy it, so giving that list new contents later changes
    // what the next drop brings.
    list.SelectedItems = [&](bool) { return selected; };
    mivo->SetContactList(list);

    const QString room = Room("drops");
    QPointer<TfrmRoom> window = Open(room);
    ASSERT_TRUE(window);
    // A drag of another token is refused.
    EXPECT_FALSE(DropContacts(window->lstRoster()->viewport(), "other"));
    EXPECT_EQ(TopLevel<TfrmInvite>(), nullptr);
    // Dropped on the occupant list: the invitation dialog with them.
    ASSERT_TRUE(DropContacts(window->lstRoster()->viewport(), "drag-1"));
    TfrmInvite* invite = TopLevel<TfrmInvite>();
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(invite->cboRoom()->currentText(), room);
    // Three contacts were dragged, but carol came twice, so there are two rows.
    ASSERT_EQ(invite->lstJIDS()->topLevelItemCount(), 2);
    EXPECT_EQ(invite->lstJIDS()->topLevelItem(0)->text(0), QStringLiteral("Carol"));
    // Dropped again on the invitation list: nobody listed twice; bob added.
    selected = {a->session->Roster().Find(jid("bob")), a->session->Roster().Find(jid("dave"))};
    ASSERT_TRUE(DropContacts(invite->lstJIDS()->viewport(), "drag-1"));
    QStringList jids;
    for (int i = 0; i < invite->lstJIDS()->topLevelItemCount(); ++i)
        jids << invite->lstJIDS()->topLevelItem(i)->text(1);
    // The rows already there keep their places: dave, dropped again, is not repeated, and bob is
    // added at the end.
    EXPECT_EQ(jids, (QStringList{jid("carol"), jid("dave"), jid("bob")}));
    ShootWindow(*invite, QStringLiteral("invite-dropped.png"));
    delete invite;
    // On the view as well.
    ASSERT_TRUE(DropContacts(window->MsgList()->viewport(), "drag-1"));
    ASSERT_NE(TopLevel<TfrmInvite>(), nullptr);
    CloseAllRooms();
    // The main window is destroyed by hand, since its contact list refers to `selected`, which
    // would otherwise go out of scope first.
    mivo.reset();
    RunPosted();
}

TEST_F(RoomProsodyTest, ToolsMenuOpensTheRoomWindows)
{
    auto mivo = std::make_unique<TfrmMivo>();
    auto* tools = mivo->findChild<QMenu*>(QStringLiteral("Tools1"));
    ASSERT_NE(tools, nullptr);
    // Looks an action up by its object name; null if the menu has none of that name.
    const auto item = [&](const char* name) { return tools->findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(item("mnuNewRoom"), nullptr);
    item("mnuNewRoom")->trigger();
    ASSERT_NE(TopLevel<TfmNewRoom>(), nullptr);
    EXPECT_EQ(TopLevel<TfmNewRoom>()->windowTitle(), QStringLiteral("创建会议"));
    item("mnuFindRoom")->trigger();
    ASSERT_NE(TopLevel<TfmFindRoom>(), nullptr);
    // The next item opens a window of the same class, and the search below must not find this one.
    delete TopLevel<TfmFindRoom>();
    item("mnuJoinRoom")->trigger();
    ASSERT_NE(TopLevel<TfmFindRoom>(), nullptr);
    // Joining from the menu uses the finder under another title; the small join window is not
    // opened here.
    EXPECT_EQ(TopLevel<TfmFindRoom>()->windowTitle(), QStringLiteral("加入会议"));
    item("mnuBookmark")->trigger();
    ASSERT_NE(TopLevel<TfrmBookmark>(), nullptr);
    EXPECT_TRUE(TopLevel<TfrmBookmark>()->txtJID()->text().isEmpty());
    mivo.reset();
}

TEST(RoomModel, SortOrderImagesAndKeywords)
{
    struct Row
    {
        const char* nick;
        const char* show;
    };
    const std::vector<Row> rows{{"zed", "Available"}, {"Anna", "offline"}, {"bob", "dnd"}, {"Bea", "away"}, {"amy", "offline"}};
    std::vector<TRoomMember> members;
    for (const Row& row : rows) {
        TRoomMember m;
        m.Nick = QString::fromUtf8(row.nick);
        m.Show = QString::fromUtf8(row.show);
        members.push_back(m);
    }
    // The pointers are taken only after the last member was added, because a growing vector may
    // move its elements.
    std::vector<const TRoomMember*> order;
    for (const TRoomMember& m : members)
        order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const TRoomMember* x, const TRoomMember* y) { return TfrmRoom::MemberLess(*x, *y); });
    QStringList nicks;
    for (const TRoomMember* m : order)
        nicks << m->Nick;
    // Those present come first and the offline ones last, both groups by nick without regard to
    // letter case. Being away or busy makes no difference: "Bea" stands before "bob" and "zed",
    // then "amy" before "Anna".
    EXPECT_EQ(nicks, (QStringList{"Bea", "bob", "zed", "amy", "Anna"}));

    const std::vector<std::pair<QString, int>> images{{"被阻止", 14}, {"away", 2}, {"xa", 10}, {"dnd", 3}, {"chat", 4},
                                                      {"offline", 0}, {"Available", 1}, {"other", 1}};
    // A show value that is not known, like "other", gets the same image as "Available".
    for (const auto& [show, image] : images) {
        TRoomMember m;
        m.Show = show;
        EXPECT_EQ(TfrmRoom::MemberImage(m), image) << show.toStdString();
    }

    // No keywords give no pattern at all, so callers have to check before they match.
    EXPECT_FALSE(TfrmRoom::KeywordPattern({}, false));
    // Without the regular-expression option the dot is an ordinary character: "a.b" is found
    // inside "see a.b" but does not match "axb". Letter case counts, so "zarn" is not found for
    // "Zarn".
    const auto plain = TfrmRoom::KeywordPattern({QStringLiteral("a.b"), QStringLiteral("Zarn")}, false);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->match(QStringLiteral("axb")).hasMatch());
    EXPECT_TRUE(plain->match(QStringLiteral("see a.b")).hasMatch());
    EXPECT_FALSE(plain->match(QStringLiteral("zarn")).hasMatch());
    // With the option on, the dot stands for any character, the line break included, so a keyword
    // can match across two lines. An expression that is not valid, such as "(", gives no pattern.
    const auto regex = TfrmRoom::KeywordPattern({QStringLiteral("a.b")}, true);
    EXPECT_TRUE(regex->match(QStringLiteral("a\nb")).hasMatch());
    EXPECT_FALSE(TfrmRoom::KeywordPattern({QStringLiteral("(")}, true));
}

} // namespace
