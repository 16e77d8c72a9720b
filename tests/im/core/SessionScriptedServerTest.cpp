// The session and its login agent against the scripted XMPP server, which
// checks the credentials it receives and answers by the user name.
#include "ScriptedXmppServer.h"
#include "SessionTestSupport.h"
#include "TJabberID.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// One scripted server serves the whole suite, and the user name a test logs in with picks the
// server's behaviour. Tests that read the server's log pick out their lines by user name or by
// text, since the server is not replaced between tests.
class Scripted : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new ScriptedXmppServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // The default password is the one the server accepts, so a test passes its own only for a
    // wrong login or a new account. The connection is plain TCP, with "localhost" as the server
    // name.
    std::unique_ptr<SessionRig> Rig(const QString& user, const QString& password = ScriptedXmppServer::Password())
    {
        return std::make_unique<SessionRig>(user, password, server->Port());
    }

    static ScriptedXmppServer* server;
};

ScriptedXmppServer* Scripted::server = nullptr;

// The events that settle a login attempt. Connected and stream error are not among them: the first
// comes before the login is decided, and after the second the outcome is taken from the disconnect
// that follows.
const QStringList kOutcomes{IMConst::EvAuthenticated, IMConst::EvAuthError, IMConst::EvNoAccount, IMConst::EvRegError,
                            IMConst::EvDisconnected};

// The first outcome event the session fired, after waiting for one.
QString Outcome(SessionRig& rig)
{
    // Events are recorded from callbacks that run in the event loop, so the names are checked
    // again after each pass, for at most the default 10 seconds.
    WaitUntil([&] {
        for (const QString& e : rig.events->names)
            if (kOutcomes.contains(e))
                return true;
        return false;
    });
    for (const QString& e : rig.events->names)
        if (kOutcomes.contains(e))
            return e;
    return QStringLiteral("none");
}

struct LoginCase
{
    const char* user;
    const char* password;
    // Spelled out as text, this must equal the matching IMConst constant, because the test
    // compares it with the names the session fires.
    const char* event;
};

// Each row is a user the server treats in its own way, the password given and the event that must
// settle the login. The same user appears with "secret" and "wrong" to show that the outcome
// depends on the credential and not on the name alone.
const LoginCase kLogins[] = {
    {"plainuser", "secret", "/session/authenticated"},
    {"digestuser", "secret", "/session/authenticated"},  // the server checks the digest over " zsN" + password
    {"zkuser", "secret", "/session/authenticated"},
    {"zkzero", "secret", "/session/authenticated"},
    {"zkmax", "secret", "/session/authenticated"},  // the longest sequence hashed
    {"zkhuge", "secret", "/session/autherror"},     // above it: no hashing at all
    {"plainuser", "wrong", "/session/autherror"},
    {"digestuser", "wrong", "/session/autherror"},
    {"zkuser", "wrong", "/session/autherror"},
    {"nobody", "secret", "/session/noaccount"},
    {"nocode", "secret", "/session/noaccount"},  // condition only, no legacy code
    {"broken", "secret", "/session/autherror"},
    {"seqnotoken", "secret", "/session/autherror"},
    {"wrongthenright", "secret", "/session/authenticated"},
    {"dropper", "secret", "/session/disconnected"},
};

TEST_F(Scripted, LoginOutcomes)
{
    for (const LoginCase& c : kLogins) {
        SCOPED_TRACE(c.user + std::string(" ") + c.password);
        auto rig = Rig(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        ASSERT_TRUE(rig->session->Connect());
        EXPECT_EQ(Outcome(*rig), QString::fromUtf8(c.event)) << rig->events->names.join(u' ').toStdString();
        // The session's own state has to agree with the event: true for the rows that end
        // authenticated, false for the others, including the dropped connection.
        EXPECT_EQ(rig->session->Authenticated(), QString::fromUtf8(c.event) == IMConst::EvAuthenticated);
        EXPECT_EQ(rig->events->names.first(), IMConst::EvConnected);
        // Nothing is left waiting: no request keeps a clock running.
        if (QString::fromUtf8(c.event) != IMConst::EvAuthenticated) {
            // Running() counts the tickers of this rig that still hold a tick function. A request
            // left behind by a failed login would show up here as 1 or more.
            EXPECT_EQ(rig->clock.Running(), 0);
        }
    }
}

TEST_F(Scripted, CredentialFormsOnTheWire)
{
    // All three logins come first, since the server's log is searched for all of them together
    // afterwards.
    for (const char* user : {"plainuser", "digestuser", "zkuser"}) {
        auto rig = Rig(QString::fromUtf8(user));
        ASSERT_TRUE(rig->session->Connect());
        ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    }
    QString wire;
    // Keeps only the stanzas that carry credentials. The earlier "type=get" requests, which ask
    // for the login fields, are left out.
    for (const QString& line : server->Received())
        if (line.contains(u"type=set") && line.contains(u"jabber:iq:auth"))
            wire += line + u'\n';
    EXPECT_TRUE(wire.contains(QRegularExpression("plainuser iq .*<password>secret</password>")));
    // A SHA-1 value has 20 bytes, which makes 40 hexadecimal digits. The lower case is part of the
    // check.
    EXPECT_TRUE(wire.contains(QRegularExpression("digestuser iq .*<digest>[0-9a-f]{40}</digest>")));
    EXPECT_TRUE(wire.contains(QRegularExpression("zkuser iq .*<hash>[0-9a-f]{40}</hash>")));
    // A dot does not match a line break, so each match stays within one stanza. The password that
    // plainuser rightly sends on its own line therefore cannot trip this check.
    EXPECT_FALSE(wire.contains(QRegularExpression("(digestuser|zkuser) iq .*<password>")));
    EXPECT_TRUE(wire.contains(u"<resource>Zarn</resource>"));
}

// A zero-knowledge sequence above the cap is refused before anything is
// hashed or sent: the login ends at once with the authentication error.
TEST_F(Scripted, ZeroKnowledgeSequenceAboveTheCapSendsNoCredential)
{
    auto rig = Rig(QStringLiteral("zkhuge"));
    ASSERT_TRUE(rig->session->Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthError);
    // The request for the login fields also names the user but is "type=get", so it is allowed.
    // Only a "set" would carry a credential.
    for (const QString& line : server->Received())
        EXPECT_FALSE(line.contains(u"zkhuge") && line.contains(u"type=set")) << line.toStdString();
}

// Never an answer, or only one from a stranger: the login ends after 180
// seconds of the hand-driven clock, not before.
TEST_F(Scripted, UnansweredLoginTimesOut)
{
    // The first user gets no reply; the second gets one from a sender other than the one asked.
    // Both must end in the same way, so a foreign reply neither completes the login nor stops its
    // clock.
    for (const char* user : {"silent", "wrongfrom"}) {
        SCOPED_TRACE(user);
        auto rig = Rig(QString::fromUtf8(user));
        ASSERT_TRUE(rig->session->Connect());
        // The clock may move only once the request is under way. Ticks given before that would not
        // count towards its 180 seconds, and the check at 179 would prove nothing.
        ASSERT_TRUE(server->WaitForReceived(QStringLiteral("<username>%1</username></query>").arg(user)));
        WaitUntil([] { return false; }, 300);  // the stranger's reply has arrived
        rig->clock.Advance(179);
        EXPECT_FALSE(rig->events->names.contains(IMConst::EvAuthError));
        // The 180th tick is the one that ends the request.
        rig->clock.Tick();
        EXPECT_EQ(Outcome(*rig), IMConst::EvAuthError);
        // TagOf() is also empty when the event is missing, but the line above has shown that it
        // came. So the event itself carries no tag: there was no reply to pass on.
        EXPECT_EQ(rig->events->TagOf(IMConst::EvAuthError), QString());
        EXPECT_FALSE(rig->session->Authenticated());
    }
}

TEST_F(Scripted, DropMidLoginLeavesNoRequestBehind)
{
    auto rig = Rig(QStringLiteral("dropper"));
    ASSERT_TRUE(rig->session->Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvDisconnected);
    EXPECT_FALSE(rig->session->Active());
    // This is past the 180 seconds of the request. Had it survived the disconnect, it would time
    // out now and report an authentication error for a login that is already over.
    rig->clock.Advance(200);
    EXPECT_FALSE(rig->events->names.contains(IMConst::EvAuthError));
    EXPECT_EQ(rig->events->names.count(IMConst::EvDisconnected), 1);
}

TEST_F(Scripted, Registration)
{
    auto rig = Rig(QStringLiteral("newbie"), QStringLiteral("fresh"));
    rig->session->CreateAccount();
    ASSERT_TRUE(rig->session->Connect());
    EXPECT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    // The server must have received the name and password of the new account in this order, in the
    // registration namespace.
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("<query xmlns=\"jabber:iq:register\"><username>newbie</username><password>fresh</password>")));

    auto taken = Rig(QStringLiteral("taken"));
    taken->session->CreateAccount();
    ASSERT_TRUE(taken->session->Connect());
    EXPECT_EQ(Outcome(*taken), IMConst::EvRegError);
    // The server's refusal is passed on with the event; 409 is the legacy code for a conflict,
    // here a name already in use.
    EXPECT_TRUE(taken->events->TagOf(IMConst::EvRegError).contains(u"code=\"409\""));
}

TEST_F(Scripted, TokenLoginLearnsTheUserName)
{
    // The user name is left empty on purpose: the session has to learn it from the server during
    // the login.
    auto rig = Rig(QString());
    auto agent = std::make_unique<TStandardAuth>(*rig->session);
    auto token = std::make_unique<TXMLTag>(QStringLiteral("tokenauth"), QStringLiteral("letmein"));
    token->SetAttribute(QStringLiteral("xmlns"), IMConst::TokenAuthNS);
    agent->SetTokenAuth(std::move(token));
    rig->session->SetAuthAgent(std::move(agent));
    ASSERT_TRUE(rig->session->Connect());
    EXPECT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    EXPECT_EQ(rig->session->Username(), QStringLiteral("tokenuser"));
    // The request for the fields has no username element, and the log line has a dash where the
    // others show the user. The id "jcl_1" ties this check to the request being the first one the
    // session numbers.
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("got - iq type=get to= <iq id=\"jcl_1\" type=\"get\"><query xmlns=\"jabber:iq:auth\"></query>")));
}

TEST_F(Scripted, ConflictStreamErrorTwiceAndNoReconnect)
{
    auto rig = Rig(QStringLiteral("kicked"));
    ASSERT_TRUE(rig->session->Connect());
    // The disconnect comes after both stream errors, so once it is recorded the list can be
    // examined without further waiting.
    ASSERT_TRUE(rig->events->Wait(IMConst::EvDisconnected));
    const QStringList& names = rig->events->names;
    const qsizetype first = names.indexOf(IMConst::EvStreamError);
    // indexOf() gives -1 when the event is missing, and tags.at() must not be called with that.
    // The test therefore stops here.
    ASSERT_GE(first, 0) << names.join(u' ').toStdString();
    EXPECT_EQ(names.count(IMConst::EvStreamError), 2);
    // Names and tags grow together, so one index serves both. The first stream error comes without
    // a tag, and the last one carries the XML.
    EXPECT_EQ(rig->events->tags.at(first), QString());
    EXPECT_TRUE(rig->events->tags.at(names.lastIndexOf(IMConst::EvStreamError)).startsWith(u"<stream:error>"));
    EXPECT_FALSE(rig->session->ReconnectAllowed());
    EXPECT_FALSE(rig->session->Authenticated());
}

TEST_F(Scripted, InvisiblePresence)
{
    auto rig = Rig(QStringLiteral("plainuser"));
    TJabberSession& session = *rig->session;
    ASSERT_TRUE(session.Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    session.SetInvisible();
    // The session replaces the status text with this label, which is Chinese for "invisible".
    EXPECT_EQ(session.Status(), QStringLiteral("隐身"));
    // The first presence after login goes out, marked invisible.
    session.SetPresence(QString(), QStringLiteral("here"), 5);
    ASSERT_TRUE(server->WaitForReceived(QStringLiteral("<presence type=\"invisible\"><status>here</status><priority>5</priority>")));
    // Later ones only to the visible list; with an empty list, to nobody.
    session.SetPresence(QStringLiteral("dnd"), QStringLiteral("empty list"), 5);
    session.AddVisibleJID(QStringLiteral("a@localhost"));
    session.AddVisibleJID(QStringLiteral("b@localhost"));
    // A repeated address must not get the presence twice: three additions leave two recipients,
    // which the count below confirms.
    session.AddVisibleJID(QStringLiteral("a@localhost"));
    session.SetPresence(QStringLiteral("away"), QStringLiteral("later"), 5);
    // The count below relies on the presence to b being the last one sent, so that the one to a is
    // already in the log.
    ASSERT_TRUE(server->WaitForReceived(QStringLiteral("presence type= to=b@localhost")));
    int toVisible = 0;
    for (const QString& line : server->Received()) {
        EXPECT_FALSE(line.contains(u"empty list"));
        if (line.contains(u"plainuser presence") && line.contains(u"later")) {
            ++toVisible;
            EXPECT_FALSE(line.contains(u"type=invisible"));
        }
    }
    EXPECT_EQ(toVisible, 2);
    // One event for each SetPresence() call, however many recipients it had: the one sent to
    // nobody counts, and the one sent to two counts once. SetInvisible() adds none.
    EXPECT_EQ(rig->events->names.count(IMConst::EvPresence), 3);
}

TEST_F(Scripted, PresenceHooksAndGatewaysNotToLogIn)
{
    auto rig = Rig(QStringLiteral("plainuser"));
    TJabberSession& session = *rig->session;
    ASSERT_TRUE(session.Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    // The hook is handed the presence before it goes out and may change it. Its element lands
    // after show and priority, and the extra XML comes last, as the expected text shows.
    session.RegisterCallback(IMConst::EvBeforePresence, [](const QString&, TXMLTag* presence) {
        presence->AddBasicTag(QStringLiteral("nick"), QStringLiteral("hooked"));
    });
    session.ExtraPresenceXML() << QStringLiteral("<x xmlns=\"urn:example:plugin\"/>");
    session.SetPresence(QStringLiteral("chat"), QString(), 1);
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("<show>chat</show><priority>1</priority><nick>hooked</nick><x xmlns=\"urn:example:plugin\"></x></presence>")));

    // The preference holds bare gateway names; the server must see them as addresses under its own
    // domain, "msn" as "msn.localhost".
    session.Prefs().SetStringList(IMConst::PrefNotAutoLogins, {QStringLiteral("msn"), QStringLiteral("icq")});
    session.SendNotAutoLoginPresence();
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("presence type=unavailable to=msn.localhost")));
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("presence type=unavailable to=icq.localhost")));
}

TEST_F(Scripted, PauseQueueReplaysInOrderOnReturn)
{
    auto rig = Rig(QStringLiteral("plainuser"));
    TJabberSession& session = *rig->session;
    ASSERT_TRUE(session.Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    session.SetPresence(QString(), QString(), 0);
    session.Pause();
    QStringList played;
    for (int i = 1; i <= 3; ++i) {
        // This tag is gone at the end of each round, long before the replay. The queue must
        // therefore keep a copy of its own, which is what the callback receives.
        TXMLTag message(QStringLiteral("message"));
        message.AddBasicTag(QStringLiteral("body"), QString::number(i));
        session.QueueEvent(QStringLiteral("/session/gui/chat"), &message,
                           [&](const QString&, TXMLTag* copy) { played << copy->GetBasicText(QStringLiteral("body")); });
    }
    // None of these counts as a return, so the queue has to stay untouched through all three.
    for (const char* show : {"away", "xa", "dnd"}) {
        session.SetPresence(QString::fromUtf8(show), QString(), 0);
        EXPECT_TRUE(played.isEmpty()) << show;
    }
    session.SetPresence(QStringLiteral("chat"), QString(), 0);
    // No event loop runs in between, so the replay takes place within SetPresence() itself, oldest
    // event first. It also ends the pause, with no separate call to resume.
    EXPECT_EQ(played, (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(session.Paused());
}

TEST_F(Scripted, DisconnectSendsUnavailableWhenLoggedIn)
{
    auto rig = Rig(QStringLiteral("plainuser"));
    ASSERT_TRUE(rig->session->Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    // The list exists only while logged in. After the disconnect the same call gives null, so a
    // caller has to check for it.
    EXPECT_NE(rig->session->FirstAgentsList(), nullptr);
    rig->session->Disconnect();
    ASSERT_TRUE(rig->events->Wait(IMConst::EvDisconnected));
    EXPECT_TRUE(server->WaitForReceived(QStringLiteral("plainuser presence type=unavailable")));
    EXPECT_EQ(rig->session->FirstAgentsList(), nullptr);
    EXPECT_FALSE(rig->session->Authenticated());
    // It can connect again with the same profile.
    rig->events->names.clear();
    ASSERT_TRUE(rig->session->Connect());
    // Outcome() looks from the first recorded name, so without the clearing above it would report
    // the earlier login again.
    EXPECT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
}

} // namespace
