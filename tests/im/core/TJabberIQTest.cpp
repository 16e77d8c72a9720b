/*
 * Checks the life of an IQ request: it is built, sent, and then ends with a reply, a time-out, a
 * deletion or the end of its session. Request() creates one that reports into an Outcome, Reply()
 * builds an answer, and Deliver() fires it as a packet event. Time comes from the rig's clock,
 * which moves only when a test advances it, except in the last test. A request with a callback
 * frees itself once it has reported, so tests take its id before delivering anything.
 */
#include "SessionTestSupport.h"
#include "TJabberIQ.h"
#include "TSignalDispatcher.h"

#include <gtest/gtest.h>

namespace {

// What the callback was told. The two lists grow together, so the same index in both belongs to
// the same report.
struct Outcome
{
    QStringList events;
    QStringList elapsed;
};

// A request of this session to `to` (empty: the server), reporting into `outcome`.
TJabberIQ* Request(TJabberSession& session, Outcome& outcome, const QString& to = {}, int timeout = 5)
{
    // Returned as a bare pointer because a sent request frees itself after its report. The
    // callback holds a reference to outcome, which therefore must outlive the request.
    auto* iq = new TJabberIQ(session, timeout,
                             [&outcome](const QString& event, TXMLTag* reply) {
                                 outcome.events << event;
                                 // A time-out comes without a reply, so the tag is null and a null
                                 // string is stored.
                                 outcome.elapsed << (reply ? reply->GetAttribute(IMConst::IQElapsedAttribute) : QString());
                             },
                             session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(QStringLiteral("jabber:iq:version"));
    iq->SetDestination(to);
    return iq;
}

// Leaves out "from" when it is empty, which is how a server answers for itself.
std::unique_ptr<TXMLTag> Reply(const QString& id, const QString& type = QStringLiteral("result"), const QString& from = {})
{
    auto reply = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    reply->SetAttribute(QStringLiteral("id"), id);
    reply->SetAttribute(QStringLiteral("type"), type);
    if (!from.isEmpty())
        reply->SetAttribute(QStringLiteral("from"), from);
    return reply;
}

class IQ : public ::testing::Test
{
protected:
    IQ() : rig(QStringLiteral("alice"), QStringLiteral("pw"), 5222) {}
    TJabberSession& session() { return *rig.session; }
    // Skips the connection and hands the packet straight to the session's listeners. The packet
    // stays with the caller, who can look at it afterwards.
    void Deliver(TXMLTag& packet) { session().FireEvent(IMConst::PacketEvent, &packet); }

    SessionRig rig;
};

TEST_F(IQ, ElementAndFirstIds)
{
    Outcome outcome;
    TJabberIQ* iq = Request(session(), outcome);
    EXPECT_EQ(iq->Id(), QStringLiteral("jcl_1"));
    iq->Send();
    // An empty destination writes no "to" attribute.
    EXPECT_EQ(iq->XML(), QStringLiteral("<iq id=\"jcl_1\" type=\"get\"><query xmlns=\"jabber:iq:version\"/></iq>"));
    // Sending took no further id: jcl_1 is followed directly by jcl_2.
    EXPECT_EQ(session().GenerateID(), QStringLiteral("jcl_2"));
    delete iq;  // cancelled: no call
    EXPECT_TRUE(outcome.events.isEmpty());
    EXPECT_EQ(rig.clock.Running(), 0);
}

TEST_F(IQ, ReplyCarriesTheElapsedSeconds)
{
    for (int seconds : {0, 2}) {
        SCOPED_TRACE(seconds);
        Outcome outcome;
        TJabberIQ* iq = Request(session(), outcome);
        // Read now, since the request no longer exists once the reply is delivered.
        const QString id = iq->Id();
        iq->Send();
        rig.clock.Advance(seconds);
        auto reply = Reply(id);
        Deliver(*reply);
        EXPECT_EQ(outcome.events, QStringList{QStringLiteral("xml")});
        EXPECT_EQ(outcome.elapsed, QStringList{QString::number(seconds)});
        // Later listeners of the same packet see the attribute too.
        EXPECT_EQ(reply->GetAttribute(IMConst::IQElapsedAttribute), QString::number(seconds));
        // Reported once: a second copy is not delivered.
        Deliver(*Reply(id));
        EXPECT_EQ(outcome.events.size(), 1);
    }
}

// With a time-out of 3 seconds nothing happens after 2, and the third second brings the report.
// The late reply then finds no listener, so it is reported as unhandled and not to the callback.
TEST_F(IQ, TimeOutThenTheLateReplyIsUnhandled)
{
    QStringList unhandled;
    const ScopedCallback unhandledTap(session(), IMConst::UnhandledEvent, [&](const QString&, TXMLTag* tag) { unhandled << tag->GetAttribute("id"); });
    Outcome outcome;
    TJabberIQ* iq = Request(session(), outcome, {}, 3);
    const QString id = iq->Id();
    iq->Send();
    rig.clock.Advance(2);
    EXPECT_TRUE(outcome.events.isEmpty());
    rig.clock.Advance(1);
    EXPECT_EQ(outcome.events, QStringList{QStringLiteral("timeout")});
    EXPECT_EQ(outcome.elapsed, QStringList{QString()});
    EXPECT_EQ(rig.clock.Running(), 0);
    Deliver(*Reply(id));
    EXPECT_EQ(outcome.events.size(), 1);
    EXPECT_EQ(unhandled, QStringList{id});
}

TEST_F(IQ, TwoRequestsAnsweredInEitherOrder)
{
    Outcome first;
    Outcome second;
    TJabberIQ* a = Request(session(), first);
    TJabberIQ* b = Request(session(), second);
    const QString idA = a->Id();
    const QString idB = b->Id();
    a->Send();
    b->Send();
    rig.clock.Tick();
    // An error reply reaches the callback as "xml", just like a result. The callback has to look
    // at the type itself.
    Deliver(*Reply(idB, QStringLiteral("error")));
    EXPECT_TRUE(first.events.isEmpty());
    EXPECT_EQ(second.events, QStringList{QStringLiteral("xml")});
    Deliver(*Reply(idA));
    EXPECT_EQ(first.events, QStringList{QStringLiteral("xml")});
}

// Who may answer: only a result or error, from the addressee; a request to
// the server may be answered without "from", by the domain or by the
// user's own bare or full JID; so may a request to the user's own account.
struct SenderCase
{
    const char* name;
    // Addressee of the request, where an empty string stands for the server.
    const char* to;
    const char* type;
    const char* from;
    // Whether the reply ends the request. A refused reply must leave it waiting.
    bool accepted;
};

// The user is alice@localhost/Zarn, and JIDs are compared without regard to case in user and
// domain. An answer without "from" is accepted for the server and for the own bare JID, but not
// for a full JID, even one of the same account.
const SenderCase kSenders[] = {
    {"server_no_from", "", "result", "", true},
    {"server_domain", "", "result", "LocalHost", true},
    {"server_own_bare", "", "error", "alice@localhost", true},
    {"server_own_full", "", "result", "alice@localhost/Zarn", true},
    {"server_other_resource", "", "result", "alice@localhost/Other", false},
    {"server_stranger", "", "result", "evil@elsewhere", false},
    {"server_other_domain", "", "result", "elsewhere", false},
    {"type_get", "", "get", "", false},
    {"type_set", "", "set", "", false},
    {"type_missing", "", "", "", false},
    {"peer_exact", "bob@localhost/Home", "result", "bob@localhost/Home", true},
    {"peer_case", "bob@localhost/Home", "result", "Bob@LocalHost/Home", true},
    {"peer_no_from", "bob@localhost/Home", "result", "", false},
    {"peer_server", "bob@localhost/Home", "result", "localhost", false},
    {"peer_other_resource", "bob@localhost/Home", "result", "bob@localhost/Work", false},
    {"peer_bare", "bob@localhost", "result", "bob@localhost", true},
    // The own account's answer may come from the server without "from".
    {"own_account_no_from", "alice@localhost", "error", "", true},
    {"own_account_bare", "Alice@localhost", "result", "alice@localhost", true},
    {"own_full_no_from", "alice@localhost/Other", "result", "", false},
};

TEST_F(IQ, OnlyTheAddresseeAnswers)
{
    for (const SenderCase& c : kSenders) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        TJabberIQ* iq = Request(session(), outcome, QString::fromUtf8(c.to));
        const QString id = iq->Id();
        iq->Send();
        auto reply = Reply(id, QString::fromUtf8(c.type), QString::fromUtf8(c.from));
        Deliver(*reply);
        EXPECT_EQ(outcome.events.size(), c.accepted ? 1 : 0);
        if (!c.accepted) {
            // Still waiting for the real reply.
            Deliver(*Reply(id, QStringLiteral("result"), QString::fromUtf8(c.to)));
            EXPECT_EQ(outcome.events, QStringList{QStringLiteral("xml")});
        }
    }
}

// Without a callback, sending adds no listener and starts no timer. Nothing would then end the
// request, so the test deletes it.
TEST_F(IQ, WithoutCallbackNothingListens)
{
    auto* iq = new TJabberIQ(session(), 5, nullptr, session().GenerateID());
    const int before = session().Dispatcher().TotalCount();
    iq->Send();
    EXPECT_EQ(session().Dispatcher().TotalCount(), before);
    EXPECT_EQ(rig.clock.Running(), 0);
    delete iq;
}

TEST_F(IQ, RequestsInFlightGoWithTheSession)
{
    Outcome outcome;
    Request(session(), outcome)->Send();
    Request(session(), outcome)->Send();
    // Ending the session has to free both waiting requests without calling their callbacks.
    rig.session.reset();  // ASan reports a leak or a late access otherwise
    EXPECT_TRUE(outcome.events.isEmpty());
    EXPECT_EQ(rig.clock.Running(), 0);
    // session() dereferences this pointer, so a new session takes the place of the destroyed one.
    rig.session = std::make_unique<TJabberSession>(rig.im.File(QStringLiteral("ZarnIM.xml")));
}

// The callback throws in the middle of the report, and the request must still be freed and its
// timer stopped.
TEST_F(IQ, ThrowingCallbackStillFreesTheRequest)
{
    auto* iq = new TJabberIQ(session(), 5, [](const QString&, TXMLTag*) { throw std::runtime_error("boom"); }, session().GenerateID());
    const QString id = iq->Id();
    iq->Send();
    Deliver(*Reply(id));  // the dispatcher swallows the exception; ASan sees no leak
    EXPECT_EQ(rig.clock.Running(), 0);
}

// The real one-second timer: the request reports and frees itself inside
// the timer's own time-out.
TEST_F(IQ, RealClockTimesOut)
{
    // Without a ticker factory the session uses the real timer in place of the rig's clock.
    session().SetTickerFactory(nullptr);
    Outcome outcome;
    Request(session(), outcome, {}, 1)->Send();
    EXPECT_TRUE(WaitUntil([&] { return !outcome.events.isEmpty(); }, 5000));
    EXPECT_EQ(outcome.events, QStringList{QStringLiteral("timeout")});
    // The condition is never true, so this simply waits 1.2 seconds, longer than one tick. A timer
    // still running would report a second time.
    WaitUntil([] { return false; }, 1200);
    EXPECT_EQ(outcome.events.size(), 1);
}

} // namespace
