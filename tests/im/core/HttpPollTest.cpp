// The stream over HTTP polling: the rules of keys and waits, and sessions
// through the polling gateway fixture to Prosody, directly and through
// tinyproxy.
#include "ModelTestSupport.h"
#include "ProsodyTestSupport.h"
#include "ProxyFixtures.h"
#include "TXMLHttpStream.h"

#include <QCryptographicHash>

namespace {

// With nothing received the wait grows by half, in whole milliseconds, up to the poll interval:
// 250 gives 375, 562, 843, then 1264 is cut to 1000. Received data sets it back to 250. An
// interval of 300 cuts the first step from 375 to 300.
TEST(HttpPollRules, Waits)
{
    struct Case
    {
        int poll;
        std::vector<bool> received;
        std::vector<int> waits;
    };
    const Case cases[] = {
        {1000, {false, false, false, false, false}, {375, 562, 843, 1000, 1000}},
        {1000, {false, true, false}, {375, 250, 375}},
        {300, {false, false}, {300, 300}},
        {250, {false}, {250}},
    };
    for (const Case& c : cases) {
        int wait = IMHttp::InitialWaitMs;
        std::vector<int> got;
        // Each result is fed back in as the next starting wait, as the poller would do it.
        for (const bool received : c.received)
            got.push_back(wait = IMHttp::NextWait(wait, c.poll, received));
        EXPECT_EQ(got, c.waits) << c.poll;
    }
    // An interval below 250 is not raised to 250 but replaced by 1000; 250 is the smallest value
    // that is kept.
    for (const auto& [given, used] : std::vector<std::pair<int, int>>{{10, 1000}, {0, 1000}, {249, 1000}, {250, 250}, {5000, 5000}})
        EXPECT_EQ(IMHttp::EffectivePollMs(given), used) << given;
    // A chain has at least three keys, whatever the profile says; larger counts are kept as they
    // are.
    for (const auto& [given, used] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {256, 256}})
        EXPECT_EQ(IMHttp::EffectiveKeyCount(given), used) << given;
}

// Key 0 is the hash of the seed, and each later key is the hash of the text of the one before. The
// keys are spent from the last to the first, so the receiver can check a key by hashing it and
// comparing with the one it got before, but cannot work out the next.
TEST(HttpPollRules, KeyChain)
{
    const QList<QByteArray> keys = IMHttp::MakeKeyChain("abcdefghijklmnopqrstu", 5);
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(keys[0], QCryptographicHash::hash("abcdefghijklmnopqrstu", QCryptographicHash::Sha1).toBase64());
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(keys[i], QCryptographicHash::hash(keys[i - 1], QCryptographicHash::Sha1).toBase64());
    // A SHA-1 digest has 20 bytes, which Base64 writes as 28 characters, padding included. The
    // offsets in the body check further down rest on this length.
    for (const QByteArray& key : keys)
        EXPECT_EQ(key.size(), 28);
}

// One step up the chain: the hash of a request's key must equal the key sent in the request before
// it.
QByteArray Hashed(const QByteArray& key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha1).toBase64();
}

// One server is started for the whole suite and shared by its tests. Each test makes its own
// gateway, and the session tests their own rigs, so keys and waits start afresh.
class HttpPoll : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")}, {QStringLiteral("bob"), QStringLiteral("builder")}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    // A session over the gateway; `keys` poll keys.
    static std::unique_ptr<SessionRig> PollRig(const QString& user, const QString& password, const QString& url, int keys = 256)
    {
        auto rig = std::make_unique<SessionRig>(user, password, prosody->C2SPort(), prosody->Domain());
        rig->Profile().ConnectionType = TJabberProfile::HttpPollConnection;
        rig->Profile().URL = url;
        rig->Profile().Poll = 10;  // an old profile's value: polls every second
        rig->Profile().NumPollKeys = keys;
        rig->Profile().Resource = QStringLiteral("Poll");
        return rig;
    }
    // The other side of the chat uses an ordinary connection, so a message has to cross from one
    // transport to the other.
    static std::unique_ptr<SessionRig> TcpRig(const QString& user, const QString& password)
    {
        return TlsRig(*prosody, user, password);
    }

    static ProsodyServer* prosody;
};

ProsodyServer* HttpPoll::prosody = nullptr;

// Logs in over polling, chats with a TCP session and closes.
void LoginAndChat(SessionRig& poll, SessionRig& tcp)
{
    ASSERT_TRUE(poll.session->Connect());
    ASSERT_TRUE(poll.events->Wait(IMConst::EvAuthenticated, 20000)) << poll.events->names.join(u' ').toStdString();
    ASSERT_TRUE(tcp.session->Connect());
    ASSERT_TRUE(tcp.events->Wait(IMConst::EvAuthenticated, 20000));
    // Both sides announce themselves before the first message, so that both are available when it
    // is sent.
    poll.session->SetPresence(QString(), QString(), 1);
    tcp.session->SetPresence(QString(), QString(), 1);
    QStringList pollGot, tcpGot;
    const int l1 = poll.session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* t) { pollGot << t->GetBasicText(QStringLiteral("body")); });
    const int l2 = tcp.session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* t) { tcpGot << t->GetBasicText(QStringLiteral("body")); });
    const QString pollJid = poll.session->FullJID();
    // Sent to the full address, so it goes to the polling resource. The Chinese text and the check
    // mark show that characters beyond ASCII survive the polling bodies in both directions.
    tcp.session->SendTag(ParseXml(QStringLiteral("<message to='%1' type='chat'><body>你好，轮询</body></message>").arg(pollJid)));
    ASSERT_TRUE(WaitUntil([&] { return !pollGot.isEmpty(); }, 15000));
    EXPECT_EQ(pollGot[0], QStringLiteral("你好，轮询"));
    poll.session->SendTag(ParseXml(QStringLiteral("<message to='%1' type='chat'><body>收到 ✓</body></message>").arg(tcp.session->FullJID())));
    ASSERT_TRUE(WaitUntil([&] { return !tcpGot.isEmpty(); }, 15000));
    EXPECT_EQ(tcpGot[0], QStringLiteral("收到 ✓"));
    // The callbacks hold references to the two local lists, while the sessions live on in the
    // caller, so they must be removed before this function returns.
    poll.session->UnRegisterCallback(l1);
    tcp.session->UnRegisterCallback(l2);
}

TEST_F(HttpPoll, SessionThroughTheGatewayChatsAndRekeys)
{
    HttpPollGateway gateway(prosody->C2SPort());
    // Four keys a chain, so that chains run out and are renewed within the few requests of this
    // test.
    auto poll = PollRig(QStringLiteral("alice"), QStringLiteral("wonder"), gateway.Url(), 4);
    auto tcp = TcpRig(QStringLiteral("bob"), QStringLiteral("builder"));
    LoginAndChat(*poll, *tcp);

    // Idle polling slows down to the interval.
    THttpThread* poller = static_cast<TXMLHttpStream*>(poll->session->Stream())->Poller();
    // A space follows each number, the last one too, so the search below can only match a wait of
    // exactly 1000 at its end, not the start of a longer number.
    auto waits = [&] {
        QString text;
        for (const int wait : poller->Waits())
            text += QString::number(wait) + u' ';
        return text;
    };
    ASSERT_TRUE(WaitUntil([&] { return waits().contains(u"250 375 562 843 1000 "); }, 10000)) << waits().toStdString();

    poll->session->Disconnect();
    // Closing sends one more request. The bodies are read only once the session is inactive, or
    // the last of them might not be the closing one.
    ASSERT_TRUE(WaitUntil([&] { return !poll->session->Active(); }, 10000));
    const QList<QByteArray> bodies = gateway.Bodies();
    ASSERT_GE(bodies.size(), 6);
    // The first: "0;", a key, ",", the stream header, CR LF.
    const QByteArray& first = bodies[0];
    ASSERT_TRUE(first.startsWith("0;")) << first.toStdString();
    // Two characters for "0;" and 28 for the key put the comma at index 30 and the stream header
    // at 31.
    EXPECT_EQ(first.indexOf(','), 30) << first.toStdString();
    EXPECT_TRUE(first.mid(31).startsWith("<stream:stream to=\"localhost\""));
    EXPECT_TRUE(first.endsWith(">\r\n"));
    // Four keys a chain: the fourth request uses K(0) and announces a new
    // chain; the fifth uses the new chain's second-to-last key, and the new
    // chain (whose last key went with the old one) ends three requests later.
    QList<QList<QByteArray>> keys;
    // What stands before the comma splits into the session id, the key and, when a chain is
    // renewed, the first key of the next chain.
    for (const QByteArray& body : bodies)
        keys << body.left(body.indexOf(',')).split(';');
    ASSERT_GE(keys.size(), 8);
    // Counted from 0, requests 0 to 3 spend the first chain, and request 3 also carries the new
    // chain's last key. That leaves three keys for requests 4, 5 and 6, so request 6 is the next
    // one with three parts.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(keys[i].size(), i == 3 || i == 6 ? 3 : 2) << i;
    EXPECT_EQ(Hashed(keys[1][1]), keys[0][1]);
    EXPECT_EQ(Hashed(keys[3][1]), keys[2][1]);
    // Across the change of chains, the key of request 4 must hash to the new key announced in
    // request 3, not to the key that request 3 used.
    EXPECT_EQ(Hashed(keys[4][1]), keys[3][2]);
    // Once the first answer has given the session an id, later requests repeat it.
    EXPECT_EQ(keys[1][0], keys[2][0]);
    // The last request closes the stream.
    EXPECT_TRUE(bodies.last().endsWith("</stream:stream>\r\n")) << bodies.last().toStdString();
}

TEST_F(HttpPoll, SessionThroughTinyproxy)
{
    HttpPollGateway gateway(prosody->C2SPort());
    ConnectProxy proxy({gateway.Port()});
    auto poll = PollRig(QStringLiteral("alice"), QStringLiteral("wonder"), gateway.Url());
    TPrefController& prefs = poll->session->Prefs();
    // The proxy settings must be in place before LoginAndChat connects the session.
    prefs.SetInt(QStringLiteral("http_proxy_approach"), 2);
    prefs.SetString(QStringLiteral("http_proxy_host"), QStringLiteral("127.0.0.1"));
    prefs.SetString(QStringLiteral("http_proxy_port"), QString::number(proxy.Port()));
    auto tcp = TcpRig(QStringLiteral("bob"), QStringLiteral("builder"));
    LoginAndChat(*poll, *tcp);
    // The chat would also succeed over a direct connection, so only the proxy's log shows which
    // way the requests took.
    EXPECT_TRUE(proxy.Log().contains("POST")) << "the requests did not go through the proxy";
}

TEST_F(HttpPoll, BadServersEndInCommError)
{
    struct Case
    {
        const char* mode;
        int after;
        bool refusingProxy;
    };
    // In the last case the gateway itself behaves, and the fault lies in the proxy.
    const Case cases[] = {
        {"change-cookie", 2, false}, {"zero-cookie", 2, false}, {"no-cookie", 0, false}, {"status500", 1, false},
        {"garbage", 2, false},       {"oversized", 2, false},   {"silent", 2, false},    {"normal", 0, true},
    };
    for (const Case& c : cases) {
        HttpPollGateway gateway(prosody->C2SPort(), QString::fromUtf8(c.mode), c.after);
        TJabberProfile profile(QStringLiteral("poll"));
        profile.URL = gateway.Url();
        profile.Poll = 300;
        profile.NumPollKeys = 8;
        TXMLHttpStream stream(QStringLiteral("stream:stream"));
        // Short enough for the silent server to be given up well within the 15 seconds allowed
        // below.
        stream.SetRequestTimeout(1500);
        if (c.refusingProxy)
            stream.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), FreeLoopbackPort()));
        QStringList events;
        stream.RegisterStreamCallback([&](const QString& event, TXMLTag*) {
            // How much XML arrives before the fault differs from case to case, so only the events
            // about the connection itself are compared.
            if (event != IMConst::StreamXml)
                events << event;
        });
        stream.Connect(profile);
        stream.Send(QStringLiteral("<stream:stream to='localhost' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"));
        ASSERT_TRUE(WaitUntil([&] { return events.contains(IMConst::StreamDisconnected); }, 15000)) << c.mode;
        // Exactly one of each, in this order. The connected event comes even when the proxy
        // refuses, so it does not prove that a server was reached.
        EXPECT_EQ(events, (QStringList{IMConst::StreamConnected, IMConst::StreamCommError, IMConst::StreamDisconnected})) << c.mode;
        EXPECT_FALSE(stream.Active());
        EXPECT_FALSE(stream.ErrorText().isEmpty()) << c.mode;
    }
}

TEST_F(HttpPoll, QueuedTextGoesAtOnceAndClosingIsBounded)
{
    HttpPollGateway gateway(prosody->C2SPort());
    TJabberProfile profile(QStringLiteral("poll"));
    profile.URL = gateway.Url();
    // High enough not to cap the waits while they grow.
    profile.Poll = 60000;
    profile.NumPollKeys = 256;
    TXMLHttpStream stream(QStringLiteral("stream:stream"));
    QStringList received;
    stream.RegisterStreamCallback([&](const QString& event, TXMLTag* tag) {
        if (event == IMConst::StreamXml && tag)
            received << tag->GetName();
    });
    stream.Connect(profile);
    stream.Send(QStringLiteral("<stream:stream to='localhost' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"));
    ASSERT_TRUE(WaitUntil([&] { return received.contains(QStringLiteral("stream:features")); }, 15000));
    // Let idle polling grow well past a second, then ask: the answer comes
    // long before the wait would end.
    ASSERT_TRUE(WaitUntil([&] { return !stream.Poller()->Waits().isEmpty() && stream.Poller()->Waits().last() >= 1898; }, 15000));
    // From 250 the waits run 375, 562, 843, 1264, 1896, 2844, so 2844 is the first to pass the
    // check above. An answer in under 1500 ms shows that Send cut the running wait short.
    QElapsedTimer timer;
    timer.start();
    stream.Send(QStringLiteral("<iq type='get' id='p1'><query xmlns='jabber:iq:version'/></iq>"));
    ASSERT_TRUE(WaitUntil([&] { return received.contains(QStringLiteral("iq")); }, 15000));
    EXPECT_LT(timer.elapsed(), 1500);
    // A server that stops answering does not hold the closing.
    HttpPollGateway silent(prosody->C2SPort(), QStringLiteral("silent"), 1);
    TXMLHttpStream stuck(QStringLiteral("stream:stream"));
    stuck.SetClosingTimeout(500);
    profile.URL = silent.Url();
    stuck.Connect(profile);
    stuck.Send(QStringLiteral("<stream:stream to='localhost' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"));
    // The second request is the one left without an answer, so Disconnect is called while a
    // request hangs. It then has to return by its own timeout of 500 ms; 4000 leaves room for a
    // slow machine.
    ASSERT_TRUE(WaitUntil([&] { return silent.Bodies().size() >= 2; }, 15000));
    timer.restart();
    stuck.Disconnect();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_FALSE(stuck.Active());
}

} // namespace
