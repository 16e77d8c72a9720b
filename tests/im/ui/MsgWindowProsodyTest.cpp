// The message window between sessions on the Prosody fixture: this
// process's "alice" has the windows, "bob" and "carol" are sessions of the
// same process that speak raw stanzas. Messages queue in an open window,
// replies keep the subject, one message goes to each recipient and each is
// logged, errors show their panel, and the event queue opens a copy.
#include "ProsodyTestSupport.h"
#include "SharedFixture.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "IMConstants.h"
#include "TExRichEdit.h"
#include "TGUIFactory.h"
#include "TJabberEvent.h"
#include "TJabberRoster.h"
#include "TMessageLog.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmInvite.h"
#include "TfrmMsgQueue.h"
#include "TJabberProfile.h"
#include "TfrmMsgRecv.h"
#include "TfrmRosterRecv.h"
#include "TfrmRoom.h"
#include "ChatLinks.h"
#include "ZarnMessageBox.h"
#include "TfrmRosterWindow.h"
#include "TRosterModel.h"
#include "TJabberPPDB.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextCursor>
#include <QListView>
#include <QMimeData>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The string goes through the real parser and one finished element is popped from it, so pass one
// complete stanza per call; a second one in the same string would not be sent.
void Send(TJabberSession& session, const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    session.SendTag(parser.PopTag());
}

// The normal messages a session receives, as copies.
class Inbox
{
public:
    // The callback stays registered on the session and fills the list whenever the event loop
    // runs, so an inbox has to be created before the message it should catch is sent.
    explicit Inbox(TJabberSession& session)
    {
        session.RegisterCallback(QStringLiteral("/packet/message"), [this](const QString&, TXMLTag* tag) {
            // Errors are left out so that a bounce cannot satisfy Wait in place of the message a
            // test expects. The copy lets tests read the message long after the callback has
            // returned.
            if (tag && tag->GetAttribute(QStringLiteral("type")) != u"error")
                messages.push_back(TXMLTag::CreateCopy(*tag));
        });
    }
    // The condition is "at least", so surplus messages also end the wait. A test that needs an
    // exact number checks messages.size() afterwards.
    bool Wait(size_t count) { return WaitUntil([&] { return messages.size() >= count; }); }
    std::vector<std::unique_ptr<TXMLTag>> messages;
};

// Each test gets three logged-in sessions, but only alice's is made MainSession and gets the
// window factory. What bob and carol do is therefore seen as stanzas, never as windows of their
// own.
class MsgWindowProsodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter outlives the single test, because the server is shared and keeps the
        // accounts of earlier tests. The first test run uses alicem1, bobm1 and carolm1, the next
        // one alicem2 and so on.
        static int round = 0;
        suffix = QStringLiteral("m%1").arg(++round);
        for (const char* name : {"alice", "bob", "carol"})
            prosody->AddUser({QString::fromLatin1(name) + suffix, QStringLiteral("pw")});
        // The roster names matter later: titles such as "消息来自 Bob" are built from them, and the
        // drop test looks for both contacts under the group "G". Seeding comes before the logins
        // so that the first fetch already finds them.
        prosody->SeedRoster(QStringLiteral("alice") + suffix,
                            {{jid("bob"), QStringLiteral("Bob"), {QStringLiteral("G")}}, {jid("carol"), QStringLiteral("Carol"), {QStringLiteral("G")}}});
        for (const char* name : {"bob", "carol"})
            prosody->SeedRoster(QString::fromLatin1(name) + suffix, {{jid("alice"), QStringLiteral("Alice"), {QStringLiteral("G")}}});
        // All three sessions use the resource "Zarn", which is why the tests form full addresses
        // by adding "/Zarn" to a bare one.
        a = TlsLogin(*prosody, QStringLiteral("alice") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        b = TlsLogin(*prosody, QStringLiteral("bob") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        c = TlsLogin(*prosody, QStringLiteral("carol") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        // Messages to a bare address such as alice() are delivered to available resources with a
        // priority that is not negative, so each session must announce itself before anything is
        // sent.
        for (SessionRig* rig : {a.get(), b.get(), c.get()})
            rig->session->SetPresence(QString(), QString(), 0);
        MainSession = a->session.get();
        TMivoWindows::Install();
        factory = std::make_unique<TGUIFactory>(*a->session);
        // Log and spool are directed into the temporary directory of this test, so line counts
        // taken from LogLines start at zero and nothing is written among the user's own files.
        a->session->Prefs().SetBool(IMConst::PrefLog, true);
        a->session->Prefs().SetString(QStringLiteral("log_path"), dir.filePath(QStringLiteral("logs")));
        a->session->Prefs().SetString(QStringLiteral("spool_path"), dir.filePath(QStringLiteral("spool.xml")));
        // The fetch is answered through the event loop. Waiting for a contact here means the test
        // bodies can rely on names from the roster straight away.
        a->session->Roster().Fetch();
        ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(jid("carol")) != nullptr; }));
    }
    void TearDown() override
    {
        // The windows are collected first because deleting one changes the list of top-level
        // widgets. Deleting one may also take another with it; its QPointer is then null, and
        // deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmMsgRecv*>(top) || qobject_cast<TfrmMsgQueue*>(top) || qobject_cast<QDialog*>(top) ||
                qobject_cast<TfrmRosterRecv*>(top))
                windows << top;
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        delete TfrmRiser::Current();
        // Deletions that windows have only posted are carried out here, while the session and the
        // factory still exist.
        RunPosted();
        // The factory was built on a reference to alice's session, so it goes before that session
        // does. The global pointer is cleared next, so that it never points to a destroyed
        // session.
        factory.reset();
        MainSession = nullptr;
        c.reset();
        b.reset();
        a.reset();
    }
    // Gives the bare address of a user of this test: with the suffix "m1", jid("bob") is "bobm1@"
    // followed by the server's domain.
    QString jid(const char* name) const { return QString::fromLatin1(name) + suffix + u'@' + prosody->Domain(); }
    QString alice() const { return jid("alice"); }
    // No type is set, so the stanza counts as a normal message and not as chat. Subject and body
    // go into the XML as they are, so callers must pass text without markup characters. The four
    // values are filled in by one arg call, so a "%1" inside a body would stay as written.
    static void Message(TJabberSession& from, const QString& to, const QString& subject, const QString& body)
    {
        Send(from, QStringLiteral("<message to='%1' id='%2'><subject>%3</subject><body>%4</body></message>")
                       .arg(to, from.GenerateID(), subject, body));
    }
    // The log is looked up through alice's session, so these are her records of the talk with the
    // contact, sent and received alike. Callers pass the bare address.
    QStringList LogLines(const QString& contact) const { return ReadTextLog(TextLogFile(*a->session, contact)); }

    // One server for the program; each test has users of its own.
    ProsodyServer* prosody = &SharedFixture<ProsodyServer>::Get();
    QString suffix;
    QTemporaryDir dir;
    std::unique_ptr<SessionRig> a;
    std::unique_ptr<SessionRig> b;
    std::unique_ptr<SessionRig> c;
    // Declared after the sessions, so that it is also destroyed before them if TearDown does not
    // get that far.
    std::unique_ptr<TGUIFactory> factory;
};

// Follows a window through its whole life: the first message opens it, later ones wait in it, the
// button steps through them, and the last click closes it.
TEST_F(MsgWindowProsodyTest, ThreeMessagesGiveNextTwiceThenClose)
{
    const QString bob = jid("bob") + QStringLiteral("/Zarn");
    for (int i = 1; i <= 3; ++i)
        Message(*b->session, alice(), QStringLiteral("m%1").arg(i), QStringLiteral("body %1 https://example.org/%1").arg(i));
    QPointer<TfrmMsgRecv> window;
    ASSERT_TRUE(WaitUntil([&] {
        window = FindMsgRecvWindow(bob);
        // Two and not three: the first message is on display and is not counted as queued.
        // Reaching two also proves that all three have arrived before the steps below begin.
        return window && window->QueuedEvents() == 2;
    }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("消息来自 Bob"));
    EXPECT_EQ(window->txtFrom()->text(), QStringLiteral("Bob <%1>").arg(jid("bob")));
    EXPECT_EQ(window->txtSubject()->text(), QStringLiteral("m1"));
    EXPECT_EQ(window->txtMsg()->toPlainText(), QStringLiteral("body 1 https://example.org/1"));
    EXPECT_TRUE(window->btnReply()->isVisibleTo(window));
    EXPECT_FALSE(window->pnlError()->isVisibleTo(window));
    EXPECT_EQ(window->btnNext()->text(), QStringLiteral("下一条消息"));
    ShootWindow(*window, QStringLiteral("msg-received.png"));

    // Its address is a link that opens by the conversation link rule.
    QList<QUrl> opened;
    // The opener is replaced so that a click records the address and no browser is started. Line
    // breaks in the flow matter: it is reset below before the local list it captures goes out of
    // scope.
    ChatLinks::SetOpener([&](const QUrl& url) { opened << url; });
    const auto clickAt = [&](int position) {
        QTextCursor cursor(window->txtMsg()->document());
        cursor.setPosition(position);
        // The cursor rectangle lies on the boundary between two characters. Two pixels to the
        // right puts the point inside the character that follows.
        const QPoint at = window->txtMsg()->cursorRect(cursor).center() + QPoint(2, 0);
        QMouseEvent release(QEvent::MouseButtonRelease, at, window->txtMsg()->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(window->txtMsg()->viewport(), &release);
    };
    window->resize(420, 300);
    clickAt(int(QStringLiteral("body 1 https://ex").size()));
    clickAt(2);
    ChatLinks::SetOpener(nullptr);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/1"))});

    // Waiting messages keep the window open.
    window->show();
    // QWidget::close returns false when the window refuses the close event. Running the posted
    // events afterwards shows that no deletion was scheduled either.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(ToastText(), QStringLiteral("您还有没有阅读的消息，请阅读完所有消息再关闭窗口."));
    RunPosted();
    ASSERT_TRUE(window);

    QStringList captions;
    QStringList subjects;
    // The caption is read after each click. The first click shows m2 while m3 still waits, so the
    // button keeps offering the next message; the second shows m3 with nothing behind it, so it
    // turns into "关闭".
    while (window && window->QueuedEvents() > 0) {
        window->btnNext()->click();
        captions << window->btnNext()->text();
        subjects << window->txtSubject()->text();
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("下一条消息"), QStringLiteral("关闭")}));
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("m2"), QStringLiteral("m3")}));
    // With the queue empty, the same button closes the window. The deletion is posted, so the
    // QPointer becomes null only after RunPosted.
    window->btnNext()->click();
    RunPosted();
    EXPECT_FALSE(window);
    // All three are in the contact's text log, also those queued in the window.
    EXPECT_EQ(LogLines(jid("bob")).size(), 3);
    // The window's registration went with it: the next message opens a new one.
    Message(*b->session, alice(), QStringLiteral("m4"), QStringLiteral("again"));
    ASSERT_TRUE(WaitUntil([&] { return FindMsgRecvWindow(bob) != nullptr; }));
    EXPECT_EQ(FindMsgRecvWindow(bob)->txtSubject()->text(), QStringLiteral("m4"));
}

// The reply pane offers no subject field, so the subject that reaches bob can only be the one from
// the message being answered.
TEST_F(MsgWindowProsodyTest, ReplyCarriesTheReceivedSubject)
{
    Inbox inbox(*b->session);
    const QString bob = jid("bob") + QStringLiteral("/Zarn");
    Message(*b->session, alice(), QStringLiteral("周报"), QStringLiteral("请查收"));
    QPointer<TfrmMsgRecv> window;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindMsgRecvWindow(bob)) != nullptr; }));
    window->btnReply()->click();
    EXPECT_TRUE(window->pnlReply()->isVisibleTo(window));
    // The button is disabled once the pane is open, and the subject field stays hidden, unlike in
    // a window opened to compose a new message.
    EXPECT_FALSE(window->btnReply()->isEnabled());
    EXPECT_FALSE(window->txtSendSubject()->isVisibleTo(window));
    window->MsgOut()->setPlainText(QStringLiteral("收到"));
    ShootWindow(*window, QStringLiteral("msg-reply.png"));
    window->btnSend()->click();
    ASSERT_TRUE(inbox.Wait(1));
    const TXMLTag& reply = *inbox.messages.front();
    EXPECT_EQ(reply.GetBasicText(QStringLiteral("subject")), QStringLiteral("周报"));
    EXPECT_EQ(reply.GetBasicText(QStringLiteral("body")), QStringLiteral("收到"));
    // A missing attribute reads as an empty string, so this checks that the reply goes out as a
    // normal message like the one it answers.
    EXPECT_EQ(reply.GetAttribute(QStringLiteral("type")), QString());
    RunPosted();
    EXPECT_FALSE(window);
    // The received message and the reply are in the contact's text log.
    const QStringList lines = LogLines(jid("bob"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("收到")));
}

TEST_F(MsgWindowProsodyTest, MessageToTwoContactsIsSentAndLoggedTwice)
{
    Inbox toBob(*b->session);
    Inbox toCarol(*c->session);
    // The window is addressed to bare addresses and keeps both in one list; sending turns that
    // into a separate stanza for each recipient.
    QPointer<TfrmMsgRecv> window = StartMsgToMany({jid("bob"), jid("carol")});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->txtFrom()->text(), jid("bob") + QStringLiteral(", ") + jid("carol"));
    EXPECT_EQ(window->lblFrom()->text(), QStringLiteral("发给:"));
    // The contact menu acts on one contact, so with two recipients every entry must be disabled.
    for (QAction* action : window->popContact()->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    window->txtSendSubject()->setText(QStringLiteral("通知"));
    window->MsgOut()->setPlainText(QStringLiteral("明天开会"));
    ShootWindow(*window, QStringLiteral("msg-compose.png"));
    window->btnSend()->click();
    ASSERT_TRUE(toBob.Wait(1));
    ASSERT_TRUE(toCarol.Wait(1));
    for (const Inbox* inbox : {&toBob, &toCarol}) {
        ASSERT_EQ(inbox->messages.size(), 1u);
        EXPECT_EQ(inbox->messages.front()->GetBasicText(QStringLiteral("subject")), QStringLiteral("通知"));
        EXPECT_EQ(inbox->messages.front()->GetBasicText(QStringLiteral("body")), QStringLiteral("明天开会"));
    }
    // Each contact has a log of its own, and one send must add one line to both.
    EXPECT_EQ(LogLines(jid("bob")).size(), 1);
    EXPECT_EQ(LogLines(jid("carol")).size(), 1);
    EXPECT_TRUE(LogLines(jid("carol")).value(0).contains(QStringLiteral("明天开会")));
    RunPosted();
    EXPECT_FALSE(window);
    // Nothing more arrives.
    Message(*c->session, jid("bob"), QStringLiteral("x"), QStringLiteral("marker"));
    // This is bob's second message after the notice. By the time it has passed through the server,
    // carol's inbox should still hold just one.
    ASSERT_TRUE(toBob.Wait(2));
    EXPECT_EQ(toCarol.messages.size(), 1u);
}

TEST_F(MsgWindowProsodyTest, StartMsgComposesToTheContact)
{
    ASSERT_TRUE(TMessagingWindows::Current().StartMsg(jid("bob")));
    // The window is found by searching the top-level widgets by type, which is enough because this
    // test has a single message window open at a time.
    TfrmMsgRecv* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmMsgRecv*>(top))
            window = candidate;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("消息发给 Bob"));
    EXPECT_TRUE(window->txtSendSubject()->isVisibleTo(window));
    EXPECT_TRUE(window->popContact()->actions().first()->isEnabled());
    EXPECT_EQ(window->GetJid(), jid("bob"));
    EXPECT_EQ(TMessagingWindows::Current().WindowJid(window), jid("bob"));
    // The contact menu: its resources, and client queries to the first online one.
    ASSERT_TRUE(WaitUntil([&] { return a->session->PPDB().FindPres(jid("bob"), QStringLiteral("Zarn")) != nullptr; }));
    QStringList asked;
    // Declared after the list it writes to, so the callback is removed before the list is
    // destroyed.
    const ScopedCallback queries(*b->session, QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag* tag) {
        if (tag && tag->GetAttribute(QStringLiteral("type")) == u"get")
            asked << tag->GetFirstTag(QStringLiteral("query"))->GetAttribute(QStringLiteral("xmlns")) + u' ' + tag->GetAttribute(QStringLiteral("to"));
    });
    // The window is addressed to bob's bare address, but a version query has to reach a client:
    // the server itself would answer an IQ sent to the bare address. The menu therefore picks the
    // online resource, and the query arrives at ".../Zarn".
    window->findChild<QAction*>(QStringLiteral("mnuVersion"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked.first(), QStringLiteral("jabber:iq:version ") + jid("bob") + QStringLiteral("/Zarn"));
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("mnuSendFile"))->isEnabled());
    window->close();
    RunPosted();
    // A fresh window is opened now that bob's presence is known, so its resource menu has to list
    // the one session he has.
    ASSERT_TRUE(TMessagingWindows::Current().StartMsg(jid("bob")));
    // The earlier window has been closed, and the loop assigns only on a match, so the old pointer
    // must not be left in place.
    window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmMsgRecv*>(top))
            window = candidate;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->mnuResources()->actions().size(), 1);
    EXPECT_EQ(window->mnuResources()->actions().first()->text(), QStringLiteral("Zarn"));
    // Choosing a resource narrows the recipient from the bare address to the full one.
    window->mnuResources()->actions().first()->trigger();
    EXPECT_EQ(window->GetJid(), jid("bob") + QStringLiteral("/Zarn"));
    // Cancel in compose mode closes the window.
    QPointer<TfrmMsgRecv> alive(window);
    window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    RunPosted();
    EXPECT_FALSE(alive);
}

TEST_F(MsgWindowProsodyTest, SendFileWaitsForADirectConnection)
{
    TJabberProfile* profile = a->session->ActiveProfile();
    ASSERT_NE(profile, nullptr);
    const int type = profile->ConnectionType;
    // Through HTTP polling files cannot go; the rest of the menu can.
    profile->ConnectionType = 1;
    ASSERT_TRUE(TMessagingWindows::Current().StartMsg(jid("bob")));
    // The type is put back as soon as the window exists. The disabled entry below thus shows that
    // the window judged the connection while it was being opened.
    profile->ConnectionType = type;
    TfrmMsgRecv* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmMsgRecv*>(top))
            window = candidate;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mnuSendFile"))->isEnabled());
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("mnuProfile"))->isEnabled());
    QPointer<TfrmMsgRecv> alive(window);
    window->close();
    RunPosted();
    // If closing has already destroyed the window, the QPointer is null and this does nothing.
    delete alive.data();
}

// The bounce is sent to alice's full address, since servers drop errors that are addressed to a
// bare one. The window must combine the error text, its code and the original body, and must not
// offer a reply.
TEST_F(MsgWindowProsodyTest, ErrorMessageShowsTheErrorPanel)
{
    // A bounce that carries the original body, as gateways send them.
    Send(*b->session, QStringLiteral("<message to='%1' type='error' id='e1'><body>lost</body>"
                                     "<error code='404' type='cancel'>Not Found</error></message>").arg(alice() + QStringLiteral("/Zarn")));
    TfrmMsgRecv* window = nullptr;
    // The search runs inside the wait because the window appears only once the stanza has come
    // through the server.
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<TfrmMsgRecv*>(top))
                window = candidate;
        return window != nullptr;
    }));
    EXPECT_TRUE(window->pnlError()->isVisibleTo(window));
    EXPECT_EQ(window->lblSubject2()->text(), QStringLiteral("错误:"));
    EXPECT_FALSE(window->btnReply()->isVisibleTo(window));
    EXPECT_EQ(window->txtSubject()->text(), QStringLiteral("ERROR: Not Found"));
    EXPECT_EQ(window->txtMsg()->toPlainText(), QStringLiteral("ERROR: Not Found, Code=404\nOriginal Message was:\nlost"));
    ShootWindow(*window, QStringLiteral("msg-error.png"));
}

TEST_F(MsgWindowProsodyTest, QueuedMessageOpensACopyAndStays)
{
    // With this preference on, an incoming message goes to the event queue and no message window
    // opens by itself.
    a->session->Prefs().SetBool(IMConst::PrefMsgQueue, true);
    Message(*b->session, alice(), QStringLiteral("排队"), QStringLiteral("queued body"));
    TfrmMsgQueue* queue = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (queue = FindMsgQueue()) && queue->Events().size() == 1; }));
    EXPECT_EQ(queue->lstEvents()->topLevelItem(0)->text(0), QStringLiteral("Bob"));
    EXPECT_EQ(queue->lstEvents()->topLevelItem(0)->text(2), QStringLiteral("排队"));
    // OpenSelected works on the current item, so one has to be set first. The window exists as
    // soon as the call returns, so no wait is needed.
    queue->lstEvents()->setCurrentItem(queue->lstEvents()->topLevelItem(0));
    queue->OpenSelected();
    TfrmMsgRecv* window = FindMsgRecvWindow(jid("bob") + QStringLiteral("/Zarn"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->txtSubject()->text(), QStringLiteral("排队"));
    // The event is still listed after being opened, because the window was given a copy.
    EXPECT_EQ(queue->Events().size(), 1u);
}

// Invitations and contact lists go to their own windows.
TEST_F(MsgWindowProsodyTest, ShowEventRoutesInvitationsAndContacts)
{
    // The events are built by hand and handed over with their ownership, so the routing is tested
    // without any stanza from the server.
    auto invitation = std::make_unique<TJabberEvent>();
    invitation->EventKind = TJabberEvent::Invitation;
    invitation->From = jid("bob");
    invitation->Text = QStringLiteral("room@conference.") + prosody->Domain();
    ShowEvent(std::move(invitation));
    auto contacts = std::make_unique<TJabberEvent>();
    contacts->EventKind = TJabberEvent::Contacts;
    contacts->From = jid("bob");
    ShowEvent(std::move(contacts));
    int notices = 0;
    int lists = 0;
    int messages = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Each comparison adds 1 for a window of that type and 0 otherwise, so the three totals
        // show where the two events went and that neither opened a message window.
        notices += qobject_cast<TfrmInviteMsg*>(top) != nullptr;
        lists += qobject_cast<TfrmRosterRecv*>(top) != nullptr;
        messages += qobject_cast<TfrmMsgRecv*>(top) != nullptr;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(messages, 0);
}

// Text dropped from another program on the contact list: on a contact a
// message to it, on a group one to its online members, on nothing a toast.
TEST_F(MsgWindowProsodyTest, DroppedTextOpensAMessageCarryingTheLink)
{
    Inbox toBob(*b->session);
    // Presence of both contacts is needed before the group drop, which addresses online members
    // only.
    ASSERT_TRUE(WaitUntil([&] {
        return a->session->PPDB().FindPres(jid("bob"), QString()) && a->session->PPDB().FindPres(jid("carol"), QString());
    }));
    TfrmRosterWindow list(*a->session);
    list.resize(240, 360);
    a->session->Roster().Fetch();
    TRosterModel& model = list.Model();
    // The header must be there and the row below it must hold a contact, or the search for bob's
    // row would start on an unfinished list.
    ASSERT_TRUE(WaitUntil([&] { return model.HeaderRow(QStringLiteral("G")) >= 0 && model.Item(model.HeaderRow(QStringLiteral("G")) + 1); }));
    const int header = model.HeaderRow(QStringLiteral("G"));
    // Plays a whole drag on the viewport. A negative row means the empty space 3 pixels above the
    // lower edge, under the last contact; other rows are hit in their middle. The three events
    // follow the order Qt uses in a real drag, and the mime data lives until the last has been
    // handled.
    const auto drop = [&](int row, const QString& text) {
        QMimeData mime;
        mime.setText(text);
        const QRect rect = row < 0 ? QRect(QPoint(5, list.LvUsers()->viewport()->height() - 3), QSize(1, 1))
                                   : list.LvUsers()->visualRect(model.index(row, 0));
        QWidget* viewport = list.LvUsers()->viewport();
        QDragEnterEvent enter(rect.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(rect.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent event(QPointF(rect.center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const auto windows = [] {
        QList<TfrmMsgRecv*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TfrmMsgRecv*>(top))
                found << window;
        return found;
    };
    int bobRow = -1;
    // Bob is found by address, since the order within the group is not assumed. The walk ends at
    // the first row without a contact.
    for (int row = header + 1; row < model.rowCount() && model.Item(row); ++row)
        if (model.Item(row)->JabberID.Jid() == jid("bob"))
            bobRow = row;
    ASSERT_GE(bobRow, 0);
    list.show();
    ASSERT_TRUE(WaitUntil([&] { return !list.ConnectPanelVisible(); }));
    // Two lines go in, and only the first becomes the message. Its "&" and "<" would break the XML
    // if they were not escaped on the way out and restored on arrival.
    drop(bobRow, QStringLiteral("https://example.org/a?b=1&c=<2>\nsecond line"));
    ASSERT_EQ(windows().size(), 1);
    TfrmMsgRecv* window = windows().first();
    EXPECT_EQ(window->Recipients(), QStringList{jid("bob")});
    EXPECT_EQ(window->txtSendSubject()->text(), QStringLiteral("URL"));
    EXPECT_EQ(window->MsgOut()->toPlainText(), QStringLiteral("https://example.org/a?b=1&c=<2>"));
    window->btnSend()->click();
    ASSERT_TRUE(toBob.Wait(1));
    const TXMLTag& sent = *toBob.messages.front();
    QString url;
    // The link travels a second time in an out-of-band element, so clients that understand
    // jabber:x:oob can offer it as a link. Other x elements may be present, so the namespace
    // decides.
    for (const TXMLTag* x : sent.QueryTags(QStringLiteral("x")))
        if (x->GetAttribute(QStringLiteral("xmlns")) == u"jabber:x:oob")
            url = x->GetBasicText(QStringLiteral("url"));
    EXPECT_EQ(url, QStringLiteral("https://example.org/a?b=1&c=<2>"));
    EXPECT_EQ(sent.GetBasicText(QStringLiteral("subject")), QStringLiteral("URL"));
    // Lets the window that was just sent disappear, because the next drop expects to find exactly
    // one.
    RunPosted();

    drop(header, QStringLiteral("xmpp:room@conference.localhost"));
    ASSERT_EQ(windows().size(), 1);
    // The order in which a group yields its members is not part of the check, so the list is
    // sorted first.
    QStringList recipients = windows().first()->Recipients();
    recipients.sort();
    EXPECT_EQ(recipients, (QStringList{jid("bob"), jid("carol")}));
    // Deleted at once, so that the next check can demand that no message window is open.
    delete windows().first();

    drop(-1, QStringLiteral("nothing under it"));
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(ToastText(), QStringLiteral("您必须选择一个以上的联系人."));

    // With "roster_chat" 1 a double click opens a message window as well.
    a->session->Prefs().SetInt(QStringLiteral("roster_chat"), 1);
    list.RowActivated(bobRow);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows().first()->Recipients(), QStringList{jid("bob")});
    EXPECT_EQ(windows().first()->windowTitle(), QStringLiteral("消息发给 Bob"));
}

// The room window's "消息(&M)" (occupant menu): a message window to the selected occupant.
TEST_F(MsgWindowProsodyTest, RoomMessageItemWritesToTheOccupant)
{
    // The suffix gives each test its own room, for example "talkm3", so no occupants from an
    // earlier test can be in it.
    const QString room = QStringLiteral("talk") + suffix + QStringLiteral("@conference.") + prosody->Domain();
    QPointer<TfrmRoom> window = StartRoom(room, QStringLiteral("alice"), QString());
    ASSERT_TRUE(window);
    // Alice's own entry comes back from the server after joining. Until then the occupant list has
    // nothing to select.
    ASSERT_TRUE(WaitUntil([&] { return window->FindMember(room + QStringLiteral("/alice")) != nullptr; }));
    QAction* message = window->Item(QStringLiteral("popMsg"));
    ASSERT_NE(message, nullptr);
    // The first trigger comes with nobody selected and must lead to a toast, not to a window
    // without a recipient.
    message->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("请先选择要进行操作的用户"));
    window->lstRoster()->item(0)->setSelected(true);
    message->trigger();
    TfrmMsgRecv* compose = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmMsgRecv*>(top))
            compose = candidate;
    ASSERT_NE(compose, nullptr);
    // The message is addressed to the occupant's address in the room, room plus nickname, and not
    // to the account behind it.
    EXPECT_EQ(compose->Recipients(), QStringList{room + QStringLiteral("/alice")});
    // TearDown does not collect room windows, so they are closed here, and their posted deletions
    // run while the session still exists.
    CloseAllRooms();
    RunPosted();
}

} // namespace
