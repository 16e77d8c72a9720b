// The session and its login agent against a real Prosody with legacy auth.
#include "ProsodyServer.h"
#include "SessionTestSupport.h"
#include "TJabberID.h"

#include <QSslCertificate>
#include <gtest/gtest.h>

namespace {

// All tests here share one server process, started once for the suite, so an account registered by
// a test stays there for whatever runs after it. Each test makes its own SessionRig, and with it a
// fresh profile, session and clock.
class Prosody : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Only these two accounts exist at the start. The login test relies on "nosuchuser" being
        // absent, and the registration test on "carol" being absent.
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")},
                                     {QStringLiteral("bob"), QStringLiteral("builder")}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    // Over direct TLS, trusting the test CA.
    std::unique_ptr<SessionRig> Rig(const QString& user, const QString& password, const QString& resource = QStringLiteral("Zarn"))
    {
        // The domain replaces the rig's default server name, while the TCP connection still goes
        // to 127.0.0.1. The profile is changed through a reference to the session's active one, so
        // these settings have to be made before the test calls Connect().
        auto rig = std::make_unique<SessionRig>(user, password, prosody->TlsPort(), prosody->Domain());
        rig->Profile().ssl = true;
        rig->Profile().Resource = resource;
        rig->session->SetCaCertificates(QSslCertificate::fromPath(prosody->CaFile()));
        return rig;
    }
    // Waits up to 15 seconds for an event that decides the login, then returns the earliest one
    // recorded, not the latest. With connected, autherror, disconnected recorded, the result is
    // autherror. A second call on the same rig gives the same answer unless the recorded names are
    // cleared.
    static QString Outcome(SessionRig& rig)
    {
        const QStringList outcomes{IMConst::EvAuthenticated, IMConst::EvAuthError, IMConst::EvNoAccount, IMConst::EvRegError,
                                   IMConst::EvDisconnected};
        WaitUntil([&] {
            for (const QString& e : rig.events->names)
                if (outcomes.contains(e))
                    return true;
            return false;
        }, 15000);
        for (const QString& e : rig.events->names)
            if (outcomes.contains(e))
                return e;
        // No event has this text, so a comparison fails and its message shows what was recorded
        // instead.
        return QStringLiteral("none: ") + rig.events->names.join(u' ');
    }

    static ProsodyServer* prosody;
};

ProsodyServer* Prosody::prosody = nullptr;

TEST_F(Prosody, LoginOutcomes)
{
    struct Case
    {
        const char* user;
        const char* password;
        QString event;
        // Set where the server gives no answer, so that the test has to move the clock itself.
        bool silent;
    } const cases[] = {
        {"alice", "wonder", IMConst::EvAuthenticated, false},
        {"alice", "wrong", IMConst::EvAuthError, false},
        {"nosuchuser", "wonder", IMConst::EvAuthError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        auto rig = Rig(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        ASSERT_TRUE(rig->session->Connect());
        if (c.silent) {
            // This Prosody fails inside its handler and never answers: the
            // login ends with the request's 180-second time-out.
            ASSERT_TRUE(rig->events->Wait(IMConst::EvConnected));
            // The condition never holds, so this runs the event loop for a full second and lets a
            // reply, if there were one, be recorded before the check below.
            WaitUntil([] { return false; }, 1000);
            EXPECT_EQ(rig->events->names, QStringList{IMConst::EvConnected});
            // The rig's clock is driven by hand: this runs 180 ticks at once. Without it the
            // request would stay pending and Outcome() would give up after its 15 real seconds.
            rig->clock.Advance(180);
        }
        EXPECT_EQ(Outcome(*rig), c.event);
        EXPECT_EQ(rig->events->names.first(), IMConst::EvConnected);
        // Holds after success as well as failure: a finished login has stopped every ticker it
        // started.
        EXPECT_EQ(rig->clock.Running(), 0);
    }
}

TEST_F(Prosody, StreamFeaturesAfterTheHeader)
{
    auto rig = Rig(QStringLiteral("alice"), QStringLiteral("wonder"));
    ASSERT_TRUE(rig->session->Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    EXPECT_TRUE(rig->session->StreamVersion1());
    EXPECT_FALSE(rig->session->StreamID().isEmpty());
    bool iqAuth = false;
    // The order of the features does not matter: once "auth" has been seen, the flag stays true.
    for (const auto& feature : rig->session->StreamFeatures())
        iqAuth |= feature->GetName() == u"auth";
    EXPECT_TRUE(iqAuth);
}

// Prosody answers a login without a password with a result that repeats
// the field list: that is no login.
TEST_F(Prosody, ResultRepeatingTheFieldsIsAFailure)
{
    auto rig = Rig(QStringLiteral("alice"), QStringLiteral("wonder"));
    auto agent = std::make_unique<TStandardAuth>(*rig->session);
    auto token = std::make_unique<TXMLTag>(QStringLiteral("tokenauth"), QStringLiteral("t"));
    token->SetAttribute(QStringLiteral("xmlns"), IMConst::TokenAuthNS);
    agent->SetTokenAuth(std::move(token));
    // Replaces the plain agent that the rig installed. This has to happen before Connect(), as the
    // login would otherwise run with the user name and password of the profile.
    rig->session->SetAuthAgent(std::move(agent));
    ASSERT_TRUE(rig->session->Connect());
    EXPECT_EQ(Outcome(*rig), IMConst::EvAuthError);
    // The event carries the server's reply. The empty password field in it shows that the failure
    // came from the repeated field list and not from some other error.
    EXPECT_TRUE(rig->events->TagOf(IMConst::EvAuthError).contains(u"<password/>"));
    EXPECT_FALSE(rig->session->Authenticated());
}

// A plaintext login: the password goes to the server, never to a listener
// of the raw traffic (the XML console shows what the session sends).
TEST_F(Prosody, RawTrafficListenersSeeNoPassword)
{
    QStringList sent;  // outlives the session, which sends on its way out
    auto rig = Rig(QStringLiteral("alice"), QStringLiteral("wonder"));
    rig->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
        // The callback is given received text too; only what the session sends is of interest
        // here.
        if (event == IMConst::EvDataSend)
            sent << text;
    });
    ASSERT_TRUE(rig->session->Connect());
    ASSERT_EQ(Outcome(*rig), IMConst::EvAuthenticated);
    const QString all = sent.join(u'\n');
    // The masked element proves that the listener did see the credential stanza, so the absence of
    // the password checked next is not just a missing stanza.
    EXPECT_TRUE(all.contains(u"<password>******</password>")) << all.toStdString();
    EXPECT_FALSE(all.contains(u"wonder"));
    EXPECT_TRUE(all.contains(u"<username>alice</username>"));
}

TEST_F(Prosody, RegisterInBandThenLogIn)
{
    auto rig = Rig(QStringLiteral("carol"), QStringLiteral("c4r0l"));
    // Asked for before Connect(), this makes the session register the account first and then log
    // in with it, so one connection ends in the authenticated event.
    rig->session->CreateAccount();
    ASSERT_TRUE(rig->session->Connect());
    EXPECT_EQ(Outcome(*rig), IMConst::EvAuthenticated) << prosody->Log().toStdString();

    // Taken now.
    auto again = Rig(QStringLiteral("carol"), QStringLiteral("other"));
    again->session->CreateAccount();
    ASSERT_TRUE(again->session->Connect());
    EXPECT_EQ(Outcome(*again), IMConst::EvRegError);
}

TEST_F(Prosody, TwoSessionsExchangeAMessage)
{
    auto alice = Rig(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    auto bob = Rig(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
    ASSERT_TRUE(alice->session->Connect());
    ASSERT_TRUE(bob->session->Connect());
    ASSERT_EQ(Outcome(*alice), IMConst::EvAuthenticated);
    ASSERT_EQ(Outcome(*bob), IMConst::EvAuthenticated);
    alice->session->SetPresence(QString(), QString(), 0);
    bob->session->SetPresence(QString(), QString(), 0);

    QStringList received;
    bob->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        // The sender sets no "from"; the server adds it with the resource. Jid() leaves the
        // resource out, which is why "alice@localhost/A" is expected as "alice@localhost".
        received << TJabberID(tag->GetAttribute(QStringLiteral("from"))).Jid() + u' ' + tag->GetBasicText(QStringLiteral("body"));
    });
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    // The full address names bob's resource, so it must match the "B" given to his rig above.
    message->SetAttribute(QStringLiteral("to"), QStringLiteral("bob@localhost/B"));
    message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
    // Text outside ASCII shows that the encoding survives both the sending and the receiving side.
    message->AddBasicTag(QStringLiteral("body"), QStringLiteral("你好, Bob"));
    ASSERT_TRUE(alice->session->SendTag(std::move(message)));
    ASSERT_TRUE(WaitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("alice@localhost 你好, Bob")});
}

TEST_F(Prosody, SecondLoginWithTheSameResourceEndsTheFirstWithoutReconnect)
{
    auto first = Rig(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("Same"));
    ASSERT_TRUE(first->session->Connect());
    // The first login must be complete before the second starts; otherwise it would not be certain
    // which of the two the server ends.
    ASSERT_EQ(Outcome(*first), IMConst::EvAuthenticated);
    auto second = Rig(QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("Same"));
    ASSERT_TRUE(second->session->Connect());
    ASSERT_EQ(Outcome(*second), IMConst::EvAuthenticated);
    ASSERT_TRUE(first->events->Wait(IMConst::EvDisconnected));
    EXPECT_TRUE(first->events->names.contains(IMConst::EvStreamError));
    // All recorded tags are searched together, because the condition may come with any one of the
    // events.
    EXPECT_TRUE(first->events->tags.join(u' ').contains(u"conflict"));
    // Were the first session to reconnect, it would in turn throw out the second, and the two
    // could go on replacing each other. The second one, which was not thrown out, may still
    // reconnect.
    EXPECT_FALSE(first->session->ReconnectAllowed());
    EXPECT_TRUE(second->session->ReconnectAllowed());
}

} // namespace
