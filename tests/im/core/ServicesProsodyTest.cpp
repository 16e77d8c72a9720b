// The automatic answers, cards and contact messages between two sessions on
// a real Prosody.
#include "IMRoutines.h"
#include "ModelTestSupport.h"
#include "ProsodyTestSupport.h"
#include "TJabberEvent.h"
#include "TJabberRoster.h"
#include "TAgents.h"
#include "TResponders.h"
#include "TSubController.h"
#include "TXMLVCard.h"

#include <QRegularExpression>
#include <QSslCertificate>

namespace {

// Logs sessions of the client in on one server that the whole suite shares, lets one send stanzas
// and checks what the peer, the server or the fake windows got. SetUpTestSuite starts the server
// with fixed accounts and rosters, and each test builds its own rigs through Login. Ask and
// FetchRoster register a callback, send, wait until it fires and unregister. Rosters and cards
// stay on the server from test to test, so a change made by one is there for the next. Whatever a
// callback captures by reference must live as long as the session can fire it.
class ServicesProsody : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The tests pass these names and passwords to Login as literals, so both places must
        // change together. The contact carol in the roster below has no account; the tests use
        // just her roster entry.
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")},
                                     {QStringLiteral("bob"), QStringLiteral("builder")},
                                     {QStringLiteral("refuse"), QStringLiteral("refuse")},
                                     {QStringLiteral("dave"), QStringLiteral("stranger")}});
        // The nickname given to bob here is the text the notices are compared with, as in "查询来自:
        // 鲍勃". dave is in neither roster, which makes him the stranger of the subscription test.
        prosody->SeedRoster(QStringLiteral("alice"), {{QStringLiteral("bob@localhost"), QStringLiteral("鲍勃"), {QStringLiteral("Friends")}},
                                                      {QStringLiteral("carol@localhost"), QStringLiteral("Carol"), {}}});
        prosody->SeedRoster(QStringLiteral("bob"), {{QStringLiteral("alice@localhost"), QStringLiteral("Alice"), {}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        // Cleared so that no later use in the process sees the deleted server; a repeated run of
        // the suite sets it anew.
        prosody = nullptr;
    }
    static std::unique_ptr<SessionRig> Login(const QString& user, const QString& password, const QString& resource)
    {
        // A failed login is reported by TlsLogin but the rig still comes back, so the test goes on
        // and later waits fail too.
        auto rig = TlsLogin(*prosody, user, password, resource);
        // A server sends contacts' presence to a resource only once it has announced itself, so
        // this has to follow the login before a test can expect notices or subscription requests.
        rig->session->SetPresence(QString(), QString(), 1);
        return rig;
    }
    // Sends the stanza and waits for the packet with its id.
    static std::unique_ptr<TXMLTag> Ask(TJabberSession& session, const QString& xml, const QString& id)
    {
        std::unique_ptr<TXMLTag> reply;
        // Registered before the stanza goes out, so a quick answer is not missed. The filter looks
        // at the id alone: an error with that id is returned like a result, and callers check the
        // type themselves. With id "bq1" the path is /packet/iq[@id="bq1"].
        const int listener = session.RegisterCallback(QStringLiteral("/packet/iq[@id=\"%1\"]").arg(id), [&](const QString&, TXMLTag* tag) {
            reply = TXMLTag::CreateCopy(*tag);
        });
        EXPECT_TRUE(session.SendTag(ParseXml(xml)));
        // The outcome of the wait is not reported here. After 15 seconds without an answer the
        // caller gets null, so callers assert on the pointer before reading it.
        WaitUntil([&] { return bool(reply); }, 15000);
        // The callback writes to a local of this call, so it has to go before the return, also
        // after a time-out.
        session.UnRegisterCallback(listener);
        return reply;
    }

    // Fetches the roster and waits for its end; the listener goes with the call.
    static bool FetchRoster(TJabberSession& session)
    {
        bool ended = false;
        // In place before Fetch starts, so the end of the roster cannot pass unseen. The flag is a
        // local, hence the unregistering below on success and failure alike.
        const int listener = session.RegisterCallback(IMConst::EvRosterEnd, [&](const QString&, TXMLTag*) { ended = true; });
        session.Roster().Fetch();
        const bool ok = WaitUntil([&] { return ended; }, 15000);
        session.UnRegisterCallback(listener);
        return ok;
    }

    static ProsodyServer* prosody;
};

// The member is declared without inline in the class, so it needs this one definition.
ProsodyServer* ServicesProsody::prosody = nullptr;

// Bob asks and alice answers: the six known queries, two of them again in detail, one unknown
// request, and then the six once more with bob blocked.
TEST_F(ServicesProsody, QueriesBetweenTwoClients)
{
    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    auto bob = Login(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
    TJabberSession& a = *alice->session;
    // The notices name the sender by the nickname in alice's roster, so the roster has to be
    // loaded before the first query.
    ASSERT_TRUE(FetchRoster(a));
    a.Prefs().SetInt(IMConst::PrefNotifyAutoResponse, 1);
    // Declared after the rigs and so destroyed before the session it answers for.
    TResponders responders(a);
    FakeMessagingWindows& windows = alice->im.windows;
    // Two rigs are alive, each with fake windows of its own. Installing alice's makes the calls
    // land in the object this test reads.
    TMessagingWindows::Install(&windows);

    // The resource matters: a server passes an iq for a full JID on to that client, but answers
    // one for the bare JID itself.
    const QString to = QStringLiteral("alice@localhost/A");
    struct Case
    {
        const char* ns;
        const char* element;
        const char* check;  // path in the reply that must exist
    };
    // The paths start at the iq. Browse is answered with a user element instead of query, and for
    // disco#items the bare query is enough, since no item was added here.
    const Case cases[] = {
        {"jabber:iq:version", "query", "/iq/query/name"},
        {"jabber:iq:time", "query", "/iq/query/display"},
        {"jabber:iq:last", "query", "/iq/query[@seconds]"},
        {"jabber:iq:browse", "query", "/iq/user[@type=\"client\"]/ns"},
        {"http://jabber.org/protocol/disco#items", "query", "/iq/query"},
        {"http://jabber.org/protocol/disco#info", "query", "/iq/query/identity"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The ids run from bq1 to bq6, so a late reply to one query cannot be taken for the answer
        // to the next.
        const QString id = QStringLiteral("bq%1").arg(++n);
        const auto reply = Ask(*bob->session, QStringLiteral("<iq type='get' to='%1' id='%2'><query xmlns='%3'/></iq>").arg(to, id, QLatin1String(c.ns)), id);
        ASSERT_TRUE(reply) << c.ns;
        EXPECT_EQ(reply->GetAttribute(QStringLiteral("type")), QStringLiteral("result")) << reply->XML().toStdString();
        EXPECT_EQ(reply->GetAttribute(QStringLiteral("from")), to);
        EXPECT_TRUE(reply->QueryXPTag(QString::fromUtf8(c.check))) << reply->XML().toStdString();
    }
    // One notice for each of the six answers. Counted at this point because the two queries that
    // follow are answered as well and would add to the list.
    EXPECT_EQ(windows.calls.filter(QStringLiteral("查询来自: 鲍勃")).size(), 6) << windows.calls.join(u'\n').toStdString();
    const auto version = Ask(*bob->session, QStringLiteral("<iq type='get' to='%1' id='v'><query xmlns='jabber:iq:version'/></iq>").arg(to), QStringLiteral("v"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->QueryXPData(QStringLiteral("/iq/query/name")), QStringLiteral("Mivo"));
    const auto info = Ask(*bob->session, QStringLiteral("<iq type='get' to='%1' id='i'><query xmlns='http://jabber.org/protocol/disco#info'/></iq>").arg(to),
                          QStringLiteral("i"));
    EXPECT_EQ(info->QueryXPTags(QStringLiteral("/iq/query/feature")).Count(), 18);

    // An unknown request comes back as the 501 copy.
    const auto unknown = Ask(*bob->session, QStringLiteral("<iq type='get' to='%1' id='u'><query xmlns='urn:nobody'><x>1</x></query></iq>").arg(to),
                             QStringLiteral("u"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->GetAttribute(QStringLiteral("type")), QStringLiteral("error"));
    // The error carries the request's own content back beside the error element, so the 1 inside x
    // must still be there.
    EXPECT_EQ(unknown->QueryXPData(QStringLiteral("/iq/query/x")), QStringLiteral("1"));
    EXPECT_EQ(unknown->QueryXPTag(QStringLiteral("/iq/error"))->GetAttribute(QStringLiteral("code")), QStringLiteral("501"));

    // Blocked: A answers none of the six. The marker message sent after the
    // queries arrives after them, so A has seen them all by then.
    a.Block(TJabberID(QStringLiteral("bob@localhost")));
    QStringList aSent;
    // The data callback reports traffic in both directions. Without the test for EvDataSend the
    // incoming queries, which also carry the id "blocked", would end up in the list and fail the
    // check below.
    const int dataListener = a.RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend)
            aSent << text;
    });
    bool marker = false;
    // The flag is set with |=, so a further message with another id cannot turn it back to false.
    const int messageListener =
        a.RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) { marker |= tag->GetAttribute(QStringLiteral("id")) == u"mk"; });
    for (const Case& c : cases)
        bob->session->SendTag(ParseXml(QStringLiteral("<iq type='get' to='%1' id='blocked'><query xmlns='%2'/></iq>").arg(to, QLatin1String(c.ns))));
    bob->session->SendTag(ParseXml(QStringLiteral("<message to='%1' id='mk'><body>m</body></message>").arg(to)));
    ASSERT_TRUE(WaitUntil([&] { return marker; }, 15000));
    // The six queries share the id "blocked" and a reply repeats the id of its request, so this
    // one word finds a result as well as a 501 error.
    EXPECT_TRUE(aSent.filter(QStringLiteral("blocked")).isEmpty()) << aSent.join(u'\n').toStdString();
    a.UnRegisterCallback(dataListener);
    a.UnRegisterCallback(messageListener);
}

// Alice stores a card on the server and bob fetches it; then alice sends bob two of her contacts
// in a message.
TEST_F(ServicesProsody, CardsAndContactsTravel)
{
    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    auto bob = Login(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
    TXMLVCard card;
    card.FN = QStringLiteral("爱丽丝 王");
    card.Given = QStringLiteral("爱丽丝");
    card.Family = QStringLiteral("王");
    card.Nickname = QStringLiteral("小爱");
    card.Email = QStringLiteral("alice@example.org");
    card.OrgName = QStringLiteral("税务所");
    card.OrgUnit = QStringLiteral("二科");
    // Markup characters in the text show that writing and parsing escape and restore them.
    card.Description = QStringLiteral("说明 <&>");
    card.Birthday = QStringLiteral("1990-01-02");
    card.HomeAddress.Street = QStringLiteral("长安街 1 号");
    card.HomeAddress.Locality = QStringLiteral("北京");
    // A new card writes neither HOME nor WORK into its addresses. The flags are needed to tell the
    // two apart, as an address without WORK is read back as the home one.
    card.HomeAddress.Home = true;
    card.WorkAddress.Street = QStringLiteral("南京路 2 号");
    card.WorkAddress.Country = QStringLiteral("中国");
    card.WorkAddress.Work = true;
    // Each number ends in its index, 010-5555-0 up to 010-5555-5, so two swapped entries would
    // show. WorkFax is the last of the six and is expected with the 5.
    for (size_t i = 0; i < card.Tels.size(); ++i)
        card.Tels[i].Number = QStringLiteral("010-5555-%1").arg(i);

    // An iq without "to" is handled by the server for the sender's own account, which is how a
    // user's card is stored.
    auto set = ParseXml(QStringLiteral("<iq type='set' id='pub'/>"));
    card.FillTag(*set);
    std::unique_ptr<TXMLTag> published;
    // Ask takes a stanza as text and this one is built by FillTag, so the waiting is written out
    // here.
    alice->session->RegisterCallback(QStringLiteral("/packet/iq[@id=\"pub\"]"), [&](const QString&, TXMLTag* tag) { published = TXMLTag::CreateCopy(*tag); });
    ASSERT_TRUE(alice->session->SendTag(std::move(set)));
    ASSERT_TRUE(WaitUntil([&] { return bool(published); }, 15000));
    // The result says that the server has taken the card, so bob's query cannot come too early.
    ASSERT_EQ(published->GetAttribute(QStringLiteral("type")), QStringLiteral("result")) << published->XML().toStdString();

    // Sent to the bare JID, so the server answers from its store and alice's client is not
    // involved.
    const auto reply = Ask(*bob->session, QStringLiteral("<iq type='get' to='alice@localhost' id='get'><vCard xmlns='vcard-temp'/></iq>"),
                           QStringLiteral("get"));
    ASSERT_TRUE(reply);
    TXMLVCard read;
    read.Parse(*reply);
    TXMLTag original(QStringLiteral("x")), copy(QStringLiteral("x"));
    // Both cards are written into tags of the same name and compared as text, which covers
    // whatever FillTag writes without naming the fields. The two checks after it look at parsed
    // fields directly.
    card.FillTag(original);
    read.FillTag(copy);
    EXPECT_EQ(copy.XML(), original.XML());
    EXPECT_EQ(read.Tels[TXMLVCard::WorkFax].Number, QStringLiteral("010-5555-5"));
    EXPECT_EQ(read.WorkAddress.Country, QStringLiteral("中国"));

    // Contacts sent by A reach B as a contacts event of two lines.
    TJabberSession& a = *alice->session;
    // Find knows the contacts only after the roster has come; both are needed for the message
    // below.
    ASSERT_TRUE(FetchRoster(a));
    std::unique_ptr<TJabberEvent> event;
    const int listener = bob->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) { event = CreateJabberEvent(*tag); });
    SendRosterItems(a, QStringLiteral("bob@localhost/B"),
                    {a.Roster().Find(QStringLiteral("bob@localhost")), a.Roster().Find(QStringLiteral("carol@localhost"))});
    ASSERT_TRUE(WaitUntil([&] { return bool(event); }, 15000));
    EXPECT_EQ(event->EventKind, TJabberEvent::Contacts);
    EXPECT_EQ(event->Lines().size(), 2) << event->Lines().join(u'|').toStdString();
    bob->session->UnRegisterCallback(listener);
}

TEST_F(ServicesProsody, GatewaysAgentsRemovalAndApproval)
{
    XmppComponent gateways(*prosody);
    ASSERT_TRUE(gateways.Started());
    // What the session's listeners write to outlives the session.
    QStringList errors, agentEvents, asked;
    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    TJabberSession& a = *alice->session;
    FakeMessagingWindows& windows = alice->im.windows;
    TMessagingWindows::Install(&windows);
    // Collects the senders of errors, so the test can tell when a refusal has arrived; a refused
    // agents query raises no event of its own.
    a.RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"), [&](const QString&, TXMLTag* tag) { errors << tag->GetAttribute(QStringLiteral("from")); });
    a.RegisterCallback(IMConst::EvSessionAgents, [&](const QString&, TXMLTag* tag) { agentEvents << tag->GetAttribute(QStringLiteral("from")); });

    // The gateway's agents.
    TAgents* agents = a.NewAgentsList(QStringLiteral("gw.localhost"));
    agents->Fetch(QStringLiteral("gw.localhost"));
    // The event marks that the reply has been read into the list, so the count is looked at only
    // after it.
    ASSERT_TRUE(WaitUntil([&] { return !agentEvents.isEmpty(); }, 15000));
    ASSERT_EQ(agents->Count(), 2);
    EXPECT_EQ(agents->GetFirstSearch(), QStringLiteral("users.localhost"));
    EXPECT_EQ(agents->GetAgent(0)->Name, QStringLiteral("用户目录"));
    ASSERT_TRUE(agents->FindService(QStringLiteral("icq")));
    EXPECT_TRUE(agents->FindService(QStringLiteral("icq"))->Register);
    // The server itself refuses the old agents query: nothing added, no event.
    TAgents* own = a.NewAgentsList(QStringLiteral("localhost"));
    own->Fetch(QStringLiteral("localhost"));
    // An empty list alone would prove nothing, as it is empty before the answer too. Waiting for
    // the error first makes the zero meaningful.
    ASSERT_TRUE(WaitUntil([&] { return errors.contains(QStringLiteral("localhost")); }, 15000));
    EXPECT_EQ(own->Count(), 0);
    // A gateway that never answers: the time-out adds nothing either.
    TAgents* silent = a.NewAgentsList(QStringLiteral("silent.localhost"));
    silent->Fetch(QStringLiteral("silent.localhost"));
    // The request has to reach the gateway before the rig's clock is moved by 16, which takes it
    // past the time-out without real waiting.
    ASSERT_TRUE(WaitUntil([&] { return !gateways.Log().filter(QStringLiteral("silent.localhost iq get")).isEmpty(); }, 15000));
    alice->clock.Advance(16);
    EXPECT_EQ(silent->Count(), 0);
    // Three fetches were made, and the one that was answered with agents raised the single event.
    EXPECT_EQ(agentEvents, QStringList{"gw.localhost"});

    // Removing registrations: done, time-out.
    RemoveTransport(a, QStringLiteral("gw.localhost"), true);
    ASSERT_TRUE(WaitUntil([&] { return !windows.toasts.isEmpty(); }, 15000));
    EXPECT_EQ(windows.toasts, QStringList{"22 您的请求成功执行."});
    windows.toasts.clear();
    RemoveTransport(a, QStringLiteral("silent.localhost"), true);
    // The log already holds an "iq get" from the agents query, so the filter asks for "iq set",
    // which only the removal sends.
    ASSERT_TRUE(WaitUntil([&] { return gateways.Log().filter(QStringLiteral("silent.localhost iq set")).size() == 1; }, 15000));
    alice->clock.Advance(16);
    EXPECT_EQ(windows.toasts, QStringList{"22 服务没有回应，您的请求执行超时."});

    // A registration the user made during this run: the gateway's request
    // for the user's presence is approved at once, even with level 0.
    TSubController sub(a);
    a.Prefs().SetInt(IMConst::PrefS10nAutoAccept, 0);
    a.RegisterCallback(IMConst::EvGuiSubscribe, [&](const QString&, TXMLTag* tag) { asked << tag->GetAttribute(QStringLiteral("from")); });
    auto registered = ParseXml(QStringLiteral("<iq jid='gw.localhost'/>"));
    // Tells the subscription controller about the gateway. It has to come before the registration
    // below, since the gateway may ask for presence as soon as it is registered.
    a.FireEvent(IMConst::EvSessionTransport, registered.get());
    a.SendTag(ParseXml(QStringLiteral("<iq type='set' to='gw.localhost' id='reg'><query xmlns='jabber:iq:register'>"
                                      "<username>a</username><password>b</password></query></iq>")));
    // Read from the gateway's log, so the approval has really left the client and passed the
    // server. By then the request has been decided, and the empty list below shows the user was
    // not asked.
    ASSERT_TRUE(WaitUntil([&] { return !gateways.Log().filter(QRegularExpression(QStringLiteral("^gw.localhost presence subscribed alice@localhost"))).isEmpty(); }, 15000))
        << gateways.Log().join(u'\n').toStdString();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ServicesProsody, SubscriptionsAndNotices)
{
    QStringList daveGot;  // outlives the sessions' listeners
    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    TJabberSession& a = *alice->session;
    FakeMessagingWindows& windows = alice->im.windows;
    // Loaded before bob comes online, as the notice takes his nickname from the roster.
    ASSERT_TRUE(FetchRoster(a));
    TSubController sub(a);
    TNotifyController notify;
    notify.SetSession(a);
    a.Prefs().SetInt(IMConst::PrefNotifyOffline, 1);

    // Online and offline notices when B comes and goes.
    auto bob = Login(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
    // Logging bob in created a second rig with its own windows; alice's are put back in place to
    // receive the notices. The same is done after dave's login.
    TMessagingWindows::Install(&windows);
    ASSERT_TRUE(WaitUntil([&] { return !windows.calls.filter(QStringLiteral("已经联机")).isEmpty(); }, 15000)) << windows.calls.join(u'\n').toStdString();
    EXPECT_EQ(windows.calls.filter(QStringLiteral("已经联机")), QStringList{"DoNotify notify_online 1 1 鲍勃 已经联机."});
    bob->session->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !windows.calls.filter(QStringLiteral("已经脱机")).isEmpty(); }, 15000)) << windows.calls.join(u'\n').toStdString();
    EXPECT_EQ(windows.calls.filter(QStringLiteral("已经脱机")).value(0), QStringLiteral("DoNotify notify_offline 1 0 鲍勃 已经脱机."));

    // Level 2: a stranger's request is answered with a request and an approval.
    a.Prefs().SetInt(IMConst::PrefS10nAutoAccept, 2);
    auto dave = Login(QStringLiteral("dave"), QStringLiteral("stranger"), QStringLiteral("D"));
    TMessagingWindows::Install(&windows);
    const int listener = dave->session->RegisterCallback(QStringLiteral("/packet/presence"), [&](const QString&, TXMLTag* tag) {
        // Plain availability has no type and is skipped. A request from alice's bare or full JID
        // is noted as "subscribe alice@localhost".
        if (!tag->GetAttribute(QStringLiteral("type")).isEmpty())
            daveGot << tag->GetAttribute(QStringLiteral("type")) + u' ' + TJabberID(tag->GetAttribute(QStringLiteral("from"))).Jid();
    });
    dave->session->SendTag(ParseXml(QStringLiteral("<presence to='alice@localhost' type='subscribe'/>")));
    // The server turns A's approval into D's roster entry.
    ASSERT_TRUE(WaitUntil([&] { return daveGot.contains(QStringLiteral("subscribe alice@localhost")); }, 15000)) << daveGot.join(u',').toStdString();
    TJabberSession& d = *dave->session;
    // D's own copy of the roster may be old, so each try fetches it again. FetchRoster waits up to
    // 15 seconds itself, so a failure here can take longer than the outer limit.
    ASSERT_TRUE(WaitUntil([&] {
        if (!FetchRoster(d))
            return false;
        const TJabberRosterItem* item = d.Roster().Find(QStringLiteral("alice@localhost"));
        return item && (item->Subscription == u"to" || item->Subscription == u"both");
    }, 15000));

    // D declines the request A sent back: A drops the pending contact.
    ASSERT_TRUE(WaitUntil([&] {
        // The refusal below removes the contact only while the request is pending, so the test
        // waits until the server has reported ask="subscribe".
        const TJabberRosterItem* item = a.Roster().Find(QStringLiteral("dave@localhost"));
        return item && item->Ask == u"subscribe";
    }, 15000));
    windows.toasts.clear();
    d.SendTag(ParseXml(QStringLiteral("<presence to='alice@localhost' type='unsubscribed'/>")));
    ASSERT_TRUE(WaitUntil([&] { return !windows.toasts.isEmpty(); }, 15000));
    EXPECT_EQ(windows.toasts, QStringList{"22 The contact: dave@localhost did not grant your subscription request.\r\nThis user may not exist."});
    // The removal goes through the server, so the contact may still be there when the toast
    // appears; hence a second wait.
    EXPECT_TRUE(WaitUntil([&] { return !a.Roster().Find(QStringLiteral("dave@localhost")); }, 15000));
    dave->session->UnRegisterCallback(listener);
}

TEST_F(ServicesProsody, GatewayRefusesRemoval)
{
    XmppComponent gateways(*prosody);
    ASSERT_TRUE(gateways.Started());
    auto refuse = Login(QStringLiteral("refuse"), QStringLiteral("refuse"), QStringLiteral("R"));
    FakeMessagingWindows& windows = refuse->im.windows;
    TMessagingWindows::Install(&windows);
    // The same removal as alice's, but for this account the gateway answers with an error, which
    // has a toast of its own. The true skips the question to the user.
    RemoveTransport(*refuse->session, QStringLiteral("gw.localhost"), true);
    ASSERT_TRUE(WaitUntil([&] { return !windows.toasts.isEmpty(); }, 15000));
    EXPECT_EQ(windows.toasts, QStringList{"22 在执行您的请求时发生一个错误."});
}

} // namespace
