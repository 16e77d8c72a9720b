// Two sessions with the roster, presence, chat and event models on a real
// Prosody, with the fixture module serving rooms and recent contacts.
#include "ModelTestSupport.h"
#include "ProsodyTestSupport.h"
#include "MessageMatchers.h"
#include "TGUIFactory.h"
#include "TJabberChatList.h"
#include "TJabberIQ.h"
#include "TJabberLastRoster.h"
#include "TJabberMessage.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"

#include <QSslCertificate>

namespace {

// Both tests share one server process, so whatever a test stores there, such as contacts or
// bookmarks, is still there for a test that runs after it.
class ModelsProsody : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")},
                                     {QStringLiteral("bob"), QStringLiteral("builder")},
                                     {QStringLiteral("many"), QStringLiteral("contacts")}});
        // 200 contacts spread over 20 groups make ten per group, which the counts in the first
        // test rely on.
        prosody->SeedContacts(QStringLiteral("many"), 200, 20);
        prosody->WriteLists(QStringLiteral("alice"),
                            QStringLiteral("<room jid='dev@conference.localhost' name='dev' title='开发' subject='s'><members>"
                                           "<m name='Bob' username='bob' affil='member'/></members></room>"),
                            QStringLiteral("<item jid='bob@localhost/B' name='Bob'/><item jid='carol@localhost'/>"));
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    static std::unique_ptr<SessionRig> Login(const QString& user, const QString& password, const QString& resource)
    {
        return TlsLogin(*prosody, user, password, resource);
    }

    static ProsodyServer* prosody;
};

ProsodyServer* ModelsProsody::prosody = nullptr;

TEST_F(ModelsProsody, SeededRosterRoomsAndRecentContacts)
{
    auto many = Login(QStringLiteral("many"), QStringLiteral("contacts"), QStringLiteral("M"));
    TJabberRoster& roster = many->session->Roster();
    ModelEvents events(*many->session);
    // The recorder is registered before the fetch. Wait looks through the recorded names, so an
    // end event that came early still counts, but one fired before registration would be lost.
    roster.Fetch();
    ASSERT_TRUE(events.Wait(IMConst::EvRosterEnd, 15000));
    EXPECT_EQ(roster.Count(), 201);  // and the user's own account
    EXPECT_EQ(roster.Groups.size(), 20);
    EXPECT_EQ(roster.GroupCount(QStringLiteral("Group 7"), false), 10);
    EXPECT_EQ(roster.Find(QStringLiteral("c42@localhost"))->Nickname(), QStringLiteral("Contact 42"));
    EXPECT_TRUE(roster.Rooms().empty());

    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    ModelEvents aliceEvents(*alice->session);
    alice->session->Roster().Fetch();
    // No event is awaited for the recent contacts; their arrival is polled for further down
    // through the count.
    alice->session->LastRoster().Fetch();
    ASSERT_TRUE(aliceEvents.Wait(IMConst::EvRosterRoom, 15000)) << prosody->Log().right(3000).toStdString();
    const TJabberRoom* dev = alice->session->Roster().FindRoom(QStringLiteral("dev@conference.localhost"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Title, QStringLiteral("开发"));
    ASSERT_EQ(dev->Members.size(), 1u);
    EXPECT_EQ(dev->Members[0].first, QStringLiteral("dev@conference.localhost/bob"));
    ASSERT_TRUE(WaitUntil([&] { return alice->session->LastRoster().Count() == 2; }));
    // The seeded entry bob@localhost/B comes back without its resource, in the order of the seeded
    // list.
    EXPECT_EQ(alice->session->RecentJIDs(), (QStringList{"bob@localhost", "carol@localhost"}));
}

// Sends a stanza written as XML.
void Send(SessionRig& rig, const QString& xml)
{
    EXPECT_TRUE(rig.session->SendTag(ParseXml(xml)));
}

// One long scenario in which each stage needs the state left by the one before: mutual
// subscription, then presence of several resources, chat, pause and resume, bookmarks, logout and
// removal. Stages can't be reordered or dropped on their own.
TEST_F(ModelsProsody, TwoUsersAddEachOtherSeeEachOtherAndChat)
{
    // Bob is online before alice adds him, so the subscription request reaches a live session.
    // Each of his resources is named after its priority, here B5 with 5.
    auto bob5 = Login(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B5"));
    bob5->session->SetPresence(QString(), QString(), 5);
    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    TJabberSession& a = *alice->session;
    ModelEvents aEvents(a);
    // Collects one line for each roster item event, address and subscription, such as
    // "bob@localhost remove". It also serves as the failure text when the subscription never
    // becomes mutual.
    QStringList aItems;
    a.RegisterRosterCallback(TRosterCallback([&](const QString& event, TXMLTag*, TJabberRosterItem* item) {
        if (event == IMConst::EvRosterItem && item)
            aItems << item->JabberID.Full() + u' ' + item->Subscription;
    }));
    // An XMPP server sends roster pushes to a resource that has requested the roster, so the fetch
    // has to come before any change whose push the test waits for.
    a.Roster().Fetch();
    ASSERT_TRUE(aEvents.Wait(IMConst::EvRosterEnd));
    a.SetPresence(QString(), QString(), 1);

    // A adds B in a group and asks for its presence; B approves and asks back; A approves.
    ModelEvents bEvents(*bob5->session);
    a.Roster().AddItem(QStringLiteral("bob@localhost"), QStringLiteral("Bob"), QString(), true, QStringLiteral("Friends"));
    ASSERT_TRUE(bEvents.Wait(IMConst::EvPresSubscription));
    Send(*bob5, QStringLiteral("<presence to='alice@localhost' type='subscribed'/>"));
    Send(*bob5, QStringLiteral("<presence to='alice@localhost' type='subscribe'/>"));
    // Bob's approval is sent ahead of his own request and may be the latest presence for a moment,
    // hence the wait for the exact type. The null test covers the time before any presence has
    // come.
    ASSERT_TRUE(WaitUntil([&] { return a.PPDB().LastPresence() && a.PPDB().LastPresence()->PresType() == u"subscribe"; }));
    Send(*alice, QStringLiteral("<presence to='bob@localhost' type='subscribed'/>"));
    // The subscription turns to both only when each side has approved the other, which takes one
    // more push after alice's reply.
    ASSERT_TRUE(WaitUntil([&] {
        const TJabberRosterItem* b = a.Roster().Find(QStringLiteral("bob@localhost"));
        return b && b->Subscription == u"both";
    })) << aItems.join(u", ").toStdString();
    EXPECT_EQ(a.Roster().Find(QStringLiteral("bob@localhost"))->Groups, QStringList{"Friends"});
    EXPECT_EQ(a.Roster().Find(QStringLiteral("bob@localhost"))->Nickname(), QStringLiteral("Bob"));

    // B's resources, best first.
    ASSERT_TRUE(WaitUntil([&] { return a.PPDB().FindPres(QStringLiteral("bob@localhost"), QStringLiteral("B5")); }));
    std::vector<std::unique_ptr<SessionRig>> more;
    // Logged in out of order on purpose: with B5 already there, arrival order would read 5 3 1 4,
    // while the expected order by priority is 5 4 3 1.
    for (const int priority : {3, 1, 4}) {
        more.push_back(Login(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B%1").arg(priority)));
        more.back()->session->SetPresence(QString(), QString(), priority);
    }
    // With an empty resource FindPres gives the start of the address's list, and NextPres walks it
    // until null.
    auto order = [&] {
        QStringList out;
        for (const TJabberPres* p = a.PPDB().FindPres(QStringLiteral("bob@localhost"), QString()); p; p = a.PPDB().NextPres(p))
            out << QString::number(p->Priority());
        return out.join(u' ');
    };
    ASSERT_TRUE(WaitUntil([&] { return order() == u"5 4 3 1"; })) << order().toStdString();
    EXPECT_TRUE(a.Roster().GetGroupMembers(QStringLiteral("Friends"))->Online.value(QStringLiteral("bob@localhost")));
    // Four resources of bob are online, yet he counts as one contact.
    EXPECT_EQ(a.Roster().GroupCount(QStringLiteral("Friends"), true), 1);

    // B chats. A's windows are the fake's; the dispatcher opens the chat.
    TMessagingWindows::Install(&alice->im.windows);
    FakeMessagingWindows& windows = alice->im.windows;
    windows.chatSession = &a;
    TGUIFactory factory(a);
    QStringList bReceived;
    // Registered before bob writes, so the delivery receipt that comes back can't be missed.
    bob5->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) { bReceived << tag->XML(); });
    Send(*bob5, QStringLiteral("<message to='alice@localhost/A' type='chat' id='c1'><body>你好</body>"
                               "<x xmlns='jabber:x:event'><delivered/></x></message>"));
    ASSERT_TRUE(WaitUntil([&] { return windows.chatMessages.size() == 1; }));
    EXPECT_EQ(windows.calls.value(0), QStringLiteral("StartChat bob@localhost/B5 shown"));
    EXPECT_TRUE(windows.chatMessages[0].contains(u"你好"));
    ASSERT_TRUE(WaitUntil([&] { return !bReceived.filter(QStringLiteral("<delivered/>")).isEmpty(); }));
    // The receipt names the id of the message it answers, here c1, which lets the sender match the
    // two.
    EXPECT_TRUE(bReceived.filter(QStringLiteral("<delivered/>"))[0].contains(u"<id>c1</id>"));

    // While A is away the message waits, stamped.
    bool markerArrived = false;
    // The c3 marker follows c2 on the same stream, so once its packet has been dispatched c2 has
    // been through the session as well. Only then does an unchanged chat count show that messages
    // are held back and not merely late.
    a.RegisterCallback(QStringLiteral("/packet/message[@id=\"c3\"]"), [&](const QString&, TXMLTag*) { markerArrived = true; });
    a.Pause();
    Send(*bob5, QStringLiteral("<message to='alice@localhost/A' type='chat' id='c2'><body>later</body></message>"));
    Send(*bob5, QStringLiteral("<message to='alice@localhost/A' type='chat' id='c3'><body>marker</body></message>"));
    ASSERT_TRUE(WaitUntil([&] { return markerArrived; }));
    EXPECT_EQ(windows.chatMessages.size(), 1);
    TJabberMessage big;
    big.ToJID = QStringLiteral("alice@localhost/A");
    big.SetMsgType(QStringLiteral("chat"));
    big.SetBody(QStringLiteral("rich"));
    QByteArray rtf = "{\\rtf1 ";
    // Grows the text past 150 * 1024 = 153600 bytes. Each line carries the length reached so far,
    // so lines differ and a lost or swapped piece would show in the final comparison.
    while (rtf.size() < 150 * 1024)
        rtf += "\\par line " + QByteArray::number(rtf.size()) + ' ';
    rtf += '}';
    big.SetRTF(rtf);
    EXPECT_EQ(big.IsZip(), "1");
    a.Play();
    // One message from before the pause plus the two held ones, c2 and c3, make three; index 1 is
    // therefore c2.
    ASSERT_TRUE(WaitUntil([&] { return windows.chatMessages.size() == 3; }));
    const auto later = TJabberMessage::CreateFromTag(*ParseXml(windows.chatMessages[1]));
    EXPECT_EQ(later->Body(), QStringLiteral("later"));
    // The parsed tree is a temporary that lives to the end of its statement, and the found tag
    // belongs to it. That is why the stanza is parsed again for the next check instead of keeping
    // the pointer.
    ASSERT_NE(FindDelay(*ParseXml(windows.chatMessages[1])), nullptr);
    EXPECT_EQ(FindDelay(*ParseXml(windows.chatMessages[1]))->GetAttribute(QStringLiteral("xmlns")), IMConst::XDelayNS);
    // The stamp is compared with the current time in either direction, with a minute of tolerance.
    EXPECT_LE(qAbs(later->Time.secsTo(QDateTime::currentDateTime())), 60);
    // Sent only after the queue has drained, so the large message is the fourth one, at index 3.
    EXPECT_TRUE(bob5->session->SendTag(big.GetTag()));
    ASSERT_TRUE(WaitUntil([&] { return windows.chatMessages.size() == 4; }, 20000));
    const auto received = TJabberMessage::CreateFromTag(*ParseXml(windows.chatMessages[3]));
    EXPECT_EQ(received->IsZip(), "1");
    EXPECT_EQ(received->GetRTF(), rtf);

    // A normal message opens a message window, a headline goes to the event queue.
    a.Prefs().SetBool(IMConst::PrefLog, false);
    // Drops the calls of the chat stages, so the filters below see only what these two messages
    // cause.
    windows.calls.clear();
    Send(*bob5, QStringLiteral("<message to='alice@localhost/A'><subject>S</subject><body>normal</body></message>"));
    Send(*bob5, QStringLiteral("<message to='alice@localhost/A' type='headline'><body>news</body></message>"));
    // The headline is sent second, so its log entry means the normal message has been handled too,
    // and both lists can be checked without another wait.
    ASSERT_TRUE(WaitUntil([&] { return windows.calls.filter(QStringLiteral("LogEvent")).size() == 1; }));
    EXPECT_EQ(windows.calls.filter(QStringLiteral("ShowEvent")), QStringList{"ShowEvent [1 bob@localhost/B5 normal]"});
    EXPECT_EQ(windows.calls.filter(QStringLiteral("LogEvent")), QStringList{"LogEvent 32  [1 bob@localhost/B5 news]"});

    // Bookmarks go to the server as they are; another resource reads them raw.
    auto bookmark = std::make_unique<TJabberBookmark>();
    bookmark->JID = TJabberID(QStringLiteral("dev@conference.localhost"));
    bookmark->Name = QStringLiteral("开发");
    bookmark->Nick = QStringLiteral("alice");
    bookmark->AutoJoin = true;
    // The roster takes ownership; the local pointer is empty afterwards.
    a.Roster().AddBookmark(QStringLiteral("dev@conference.localhost"), std::move(bookmark));
    auto alice2 = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A2"));
    QString stored;
    // A null reply stands for a timeout and stores that word, so the wait below ends either way
    // and the failed check prints the reason.
    auto* iq = new TJabberIQ(*alice2->session, 15, [&](const QString&, TXMLTag* reply) { stored = reply ? reply->XML() : QStringLiteral("timeout"); },
                             alice2->session->GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(IMConst::PrivateNS);
    iq->Query()->AddTag(QStringLiteral("storage"))->SetAttribute(QStringLiteral("xmlns"), IMConst::BookmarksNS);
    iq->Send();
    ASSERT_TRUE(WaitUntil([&] { return !stored.isEmpty(); }));
    // Private storage returns what was written, so the second resource sees the client's own
    // spelling of true, -1.
    EXPECT_TRUE(stored.contains(u"autojoin=\"-1\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(u"<nick>alice</nick>"));

    // B's resources leave one by one: online in its group until the last.
    auto online = [&] { return a.Roster().GetGroupMembers(QStringLiteral("Friends"))->Online.value(QStringLiteral("bob@localhost")); };
    for (auto& rig : more) {
        // Copied first, because the rig and its profile are gone after the reset, which ends that
        // session.
        const QString resource = rig->Profile().Resource;
        rig.reset();
        ASSERT_TRUE(WaitUntil([&] { return !a.PPDB().FindPres(QStringLiteral("bob@localhost"), resource); }));
        EXPECT_TRUE(online());
    }
    bob5.reset();
    // B5 leaves last. With no resource left the contact goes offline and its presence list
    // disappears altogether, rather than staying behind empty.
    ASSERT_TRUE(WaitUntil([&] { return !online(); }));
    EXPECT_EQ(a.PPDB().FindJIDList(QStringLiteral("bob@localhost")), nullptr);

    // A removes B: the push announces it, then B is gone.
    aItems.clear();
    a.Roster().Find(QStringLiteral("bob@localhost"))->Remove();
    // The contact stays in the roster until the server's push confirms the removal, so its absence
    // has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return !a.Roster().Find(QStringLiteral("bob@localhost")); }));
    EXPECT_EQ(aItems, QStringList{"bob@localhost remove"});
    // The installed windows belong to alice's rig, which is destroyed when the test returns, so
    // the global pointer is taken back first.
    TMessagingWindows::Install(nullptr);
}

} // namespace
