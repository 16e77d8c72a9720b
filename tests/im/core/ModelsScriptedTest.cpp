// The roster against the scripted XMPP server: what Prosody never does
// (a legacy 404 on the fetch, a push from a stranger).
#include "ModelTestSupport.h"
#include "ScriptedXmppServer.h"
#include "TJabberRoster.h"

namespace {

// One scripted server serves all three tests. They make the same fetch, and the user name they log
// in with goes with the behaviour the server shows.
class ModelsScripted : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new ScriptedXmppServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // Returns once the session is authenticated, so a test can fetch the roster right away.
    std::unique_ptr<SessionRig> Login(const QString& user)
    {
        auto rig = std::make_unique<SessionRig>(user, ScriptedXmppServer::Password(), server->Port());
        EXPECT_TRUE(rig->session->Connect());
        EXPECT_TRUE(rig->events->Wait(IMConst::EvAuthenticated));
        return rig;
    }
    // Counts the roster requests the session wrote and the refusals it
    // dispatched (counted within the dispatch that hands them to the roster).
    struct Traffic
    {
        explicit Traffic(TJabberSession& session)
        {
            session.RegisterDataCallback([this](const QString& event, int, const QString& text) {
                // Matches outgoing roster requests of type get only; the session's answers to
                // pushes are of type result and don't count.
                if (event == IMConst::EvDataSend && text.contains(IMConst::RosterNS) && text.contains(u"type=\"get\""))
                    ++fetches;
            });
            // The path filters on the type alone, so an error reply to any request would be
            // counted.
            session.RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"), [this](const QString&, TXMLTag*) { ++refusals; });
        }
        int fetches = 0;
        int refusals = 0;
    };

    static ScriptedXmppServer* server;
};

ScriptedXmppServer* ModelsScripted::server = nullptr;

TEST_F(ModelsScripted, Legacy404IsAskedAgainAfterAPause)
{
    auto rig = Login(QStringLiteral("roster404"));
    ModelEvents events(*rig->session);
    Traffic traffic(*rig->session);
    rig->session->Roster().Fetch();
    // Refused: the next request waits one second, then two.
    for (const int wait : {1, 2}) {
        // The clock may move only after the refusal has been dispatched, because the pause starts
        // there. In the first round the clock advances 0 and the count stays 1, then 1 more makes
        // it 2. In the second it advances 1 and stays 2, then 1 more makes it 3, which is
        // answered.
        ASSERT_TRUE(WaitUntil([&] { return traffic.refusals == traffic.fetches; }));
        rig->clock.Advance(wait - 1);
        EXPECT_EQ(traffic.fetches, wait);
        rig->clock.Advance(1);
        EXPECT_EQ(traffic.fetches, wait + 1);
    }
    ASSERT_TRUE(events.Wait(IMConst::EvRosterEnd));
    // Three requests were written, but listeners see a single start.
    EXPECT_EQ(events.names.count(IMConst::EvRosterStart), 1);
    EXPECT_NE(rig->session->Roster().Find(QStringLiteral("bob@localhost")), nullptr);
    EXPECT_TRUE(rig->session->Roster().Fetched());
}

TEST_F(ModelsScripted, AServerThatAlwaysRefusesEndsWithAnEmptyRoster)
{
    auto rig = Login(QStringLiteral("always404"));
    ModelEvents events(*rig->session);
    Traffic traffic(*rig->session);
    rig->session->Roster().Fetch();
    // Each step of 8 seconds outlasts the current pause, so round i sees exactly i requests. The
    // step after the fourth refusal brings the end event instead of a fifth request.
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return traffic.refusals == i; })) << i;
        EXPECT_EQ(traffic.fetches, i);
        rig->clock.Advance(8);
    }
    ASSERT_TRUE(events.Wait(IMConst::EvRosterEnd)) << events.names.join(u' ').toStdString() << traffic.fetches << " " << traffic.refusals;
    EXPECT_EQ(events.names, (QStringList{IMConst::EvRosterStart, IMConst::EvRosterEnd}));
    // Passing the full roster timeout as well shows that no leftover timer asks again.
    rig->clock.Advance(IMConst::RosterTimeoutSeconds);
    EXPECT_EQ(traffic.fetches, 4);
    EXPECT_EQ(rig->session->Roster().Count(), 0);
}

TEST_F(ModelsScripted, PushFromAStrangerIsIgnored)
{
    auto rig = Login(QStringLiteral("stranger"));
    ModelEvents events(*rig->session);
    rig->session->Roster().Fetch();
    ASSERT_TRUE(events.Wait(IMConst::EvRosterEnd));
    TJabberRoster& roster = rig->session->Roster();
    EXPECT_EQ(roster.Find(QStringLiteral("mallory@evil.example")), nullptr);
    ASSERT_NE(roster.Find(QStringLiteral("carol@localhost")), nullptr);
    // The group comes from the server's own push, so that one was applied while the stranger's
    // contact was not.
    EXPECT_EQ(roster.Find(QStringLiteral("carol@localhost"))->Groups, QStringList{"Pushed"});
    ASSERT_NE(roster.Find(QStringLiteral("bob@localhost")), nullptr);
    // The server's own push is answered, the stranger's is not.
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("stranger iq type=result to= <iq id=\"push1\"")));
    // Checked only after the answer to push1 has arrived, since an absence tested right away would
    // prove nothing.
    EXPECT_TRUE(server->Received().filter(QStringLiteral("evil1")).isEmpty());
}

} // namespace
