/*
 * Feeds raw presence stanzas to a session and checks what its presence database keeps and
 * announces: the priority order of a contact's resources, the events a packet raises, and the
 * return to visible after a refused invisible presence. Two callbacks append to one shared event
 * list, so tests clear that list before the packet they examine. The database is not reset between
 * the rows of a table, so later rows build on earlier ones. The last tests receive no packets and
 * check how presence objects and custom presences are written to and read from XML.
 */
#include "ModelTestSupport.h"
#include "TJabberCustomPres.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"

namespace {

class PPDB : public ::testing::Test
{
protected:
    PPDB()
    {
        // An entry is the event name, a space and the full sender JID, for example
        // "/presence/online bob@x/a". Without a presence object the JID part stays empty.
        session().RegisterPresenceCallback(TPresenceCallback([this](const QString& event, TXMLTag*, TJabberPres* p) {
            events << event + u' ' + (p ? p->FromJID().Full() : QString());
        }));
        // This event comes through the general callback, which carries no presence, so its name
        // alone is recorded. Both callbacks share one list, which lets a test check their order
        // relative to each other.
        session().RegisterCallback(IMConst::EvPresError, [this](const QString& event, TXMLTag*) { events << event; });
    }
    TJabberSession& session() { return rig.session(); }
    TJabberPPDB& db() { return session().PPDB(); }
    void Pres(const QString& from, const QString& attrs = {}, const QString& inner = {})
    {
        // The three texts are filled in by one arg() call, so a percent sign inside the inner XML
        // is not taken for a marker. They go in unescaped, so attrs must be whole attributes such
        // as type='error'.
        rig.Receive(QStringLiteral("<presence from='%1' %2>%3</presence>").arg(from, attrs, inner));
    }
    // Resources of the JID in list order, with priorities.
    QString Order(const QString& jid)
    {
        QStringList out;
        // An empty resource asks for the first entry of the contact's list, and the walk ends at
        // null. An unknown contact therefore gives an empty string.
        for (TJabberPres* p = db().FindPres(jid, QString()); p; p = db().NextPres(p))
            out << p->FromJID().Resource() + u':' + QString::number(p->Priority());
        return out.join(u' ');
    }

    ModelRig rig;
    QStringList events;
};

TEST_F(PPDB, PriorityOrder)
{
    // The rows run on one session, and "order" is the whole list after that row, so they cannot be
    // swapped. An absent priority shows as -1 and sorts below an explicit 0, which is why "z"
    // lands before "n".
    struct Step
    {
        const char* resource;
        const char* priority;  // nullptr: no "priority" child
        const char* order;
    } const steps[] = {
        {"r5", "5", "r5:5"},
        {"r3", "3", "r5:5 r3:3"},
        {"r1", "1", "r5:5 r3:3 r1:1"},
        {"r4", "4", "r5:5 r4:4 r3:3 r1:1"},
        {"r6", "6", "r6:6 r5:5 r4:4 r3:3 r1:1"},
        {"n", nullptr, "r6:6 r5:5 r4:4 r3:3 r1:1 n:-1"},
        {"z", "0", "r6:6 r5:5 r4:4 r3:3 r1:1 z:0 n:-1"},
        {"bad", "high", "r6:6 r5:5 r4:4 r3:3 r1:1 bad:0 z:0 n:-1"},  // not a number counts as 0, newer first
        {"R3", "3", "r6:6 r5:5 r4:4 R3:3 r1:1 bad:0 z:0 n:-1"},      // same resource, any case: replaced
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.resource);
        // The sender is spelled Bob@x and looked up as bob@X, so the match has to ignore case. The
        // blanks around the number check that it is trimmed before it is read.
        Pres(QStringLiteral("Bob@x/") + QString::fromUtf8(s.resource), {},
             s.priority ? QStringLiteral("<priority> %1 </priority>").arg(QString::fromUtf8(s.priority)) : QString());
        EXPECT_EQ(Order(QStringLiteral("bob@X")), QString::fromUtf8(s.order));
    }
    EXPECT_EQ(db().FindPres(QStringLiteral("bob@x"), QString())->FromJID().Resource(), QStringLiteral("r6"));
    EXPECT_EQ(db().FindPres(QStringLiteral("bob@x"), QStringLiteral("R5"))->Priority(), 5);
    EXPECT_EQ(db().FindPres(QStringLiteral("bob@x"), QStringLiteral("none")), nullptr);
    EXPECT_EQ(db().FindPres(QStringLiteral("carol@x"), QString()), nullptr);
    // The count is of contacts, not resources: eight resources of bob make one entry, and asking
    // for carol has not added another.
    EXPECT_EQ(db().Count(), 1);
}

TEST_F(PPDB, EventsPerPacket)
{
    // "online" comes with the first resource of a contact only: bob@x/a raises it, bob@x/b does
    // not. "offline" comes for a resource that leaves even while another stays, and an unavailable
    // packet from a resource not on the list raises nothing. Among the errors, 502 and the
    // time-out condition raise the session event before the presence event, while 404 raises just
    // the latter.
    struct Step
    {
        const char* from;
        const char* attrs;
        const char* inner;
        QStringList events;
    } const steps[] = {
        {"bob@x/a", "", "<priority>1</priority>", {"/presence/online bob@x/a", "/presence/available bob@x/a"}},
        {"bob@x/b", "", "", {"/presence/available bob@x/b"}},
        {"bob@x/a", "", "<show>away</show>", {"/presence/available bob@x/a"}},
        {"bob@x/a", "type='unavailable'", "", {"/presence/offline bob@x/a"}},
        {"bob@x/zz", "type='unavailable'", "", {}},
        {"bob@x/b", "type='unavailable'", "", {"/presence/offline bob@x/b"}},
        {"bob@x/b", "type='unavailable'", "", {}},
        {"bob@x/c", "type='probe'", "", {"/presence/online bob@x/c", "/presence/available bob@x/c"}},
        {"carol@x", "type='subscribe'", "", {"/presence/subscription carol@x"}},
        {"carol@x", "type='error'", "<error code='502'/>", {"/session/gui/pres-error", "/presence/error carol@x"}},
        // A server without legacy codes: the condition tells.
        {"carol@x", "type='error'", "<error type='wait'><remote-server-timeout xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         {"/session/gui/pres-error", "/presence/error carol@x"}},
        {"carol@x", "type='error'", "<error code='404'/>", {"/presence/error carol@x"}},
        {"dave@x", "", "", {"/presence/online dave@x", "/presence/available dave@x"}},
        {"dave@x", "type='unavailable'", "", {"/presence/offline dave@x"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from) + " " + s.attrs);
        events.clear();
        Pres(QString::fromUtf8(s.from), QString::fromUtf8(s.attrs), QString::fromUtf8(s.inner));
        EXPECT_EQ(events, s.events);
    }
    // The probe was stored like an ordinary presence without priority. Subscription and error
    // packets left no list for carol, and dave's list went with his last resource.
    EXPECT_EQ(Order(QStringLiteral("bob@x")), QStringLiteral("c:-1"));
    EXPECT_EQ(db().FindJIDList(QStringLiteral("carol@x")), nullptr);
    EXPECT_EQ(db().FindJIDList(QStringLiteral("dave@x")), nullptr);
    // The last presence is a copy of its own, also of one that was freed.
    ASSERT_NE(db().LastPresence(), nullptr);
    EXPECT_EQ(db().LastPresence()->PresType(), QStringLiteral("unavailable"));
    EXPECT_EQ(db().LastPresence()->FromJID().Full(), QStringLiteral("dave@x"));
}

TEST_F(PPDB, RefusedInvisiblePresenceFallsBackToVisible)
{
    session().SetInvisible();
    ASSERT_TRUE(session().Invisible());
    // Forget the invisible presence itself, so the count at the end covers just what follows the
    // refusals.
    rig.sent.clear();
    // With a sender it is an ordinary error.
    Pres(QStringLiteral("x"), QStringLiteral("type='error'"), QStringLiteral("<error code='400'/>"));
    EXPECT_TRUE(session().Invisible());
    events.clear();
    // Without a sender this answers the session's own presence. The refusal is given as a
    // condition with no numeric code, and it must switch to visible silently, sending exactly one
    // presence.
    rig.Receive(QStringLiteral("<presence type='error'><error type='modify'><bad-request "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>"));
    EXPECT_FALSE(session().Invisible());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(rig.Sent(QStringLiteral("<presence")).size(), 1);
    EXPECT_TRUE(rig.Sent(QStringLiteral("<presence")).value(0).contains(u"<status>Available</status>"));
}

TEST_F(PPDB, PresenceElementSerialisesTheSameEachTime)
{
    // The sender is written without its resource, alice@x/home as alice@x, while the receiver
    // keeps his. Writing twice must not add the children twice.
    TJabberPres pres;
    pres.SetToJID(TJabberID(QStringLiteral("bob@x/r")));
    pres.SetFromJID(TJabberID(QStringLiteral("alice@x/home")));
    pres.SetStatus(QStringLiteral("out"));
    pres.SetShow(QStringLiteral("away"));
    pres.SetPriority(3);
    const QString once = pres.XML();
    EXPECT_EQ(once, QStringLiteral("<presence from=\"alice@x\" to=\"bob@x/r\"><status>out</status><show>away</show>"
                                   "<priority>3</priority></presence>"));
    EXPECT_EQ(pres.XML(), once);
    // A priority of -1 means none, so the element disappears from the text instead of being
    // written as -1.
    pres.SetPriority(-1);
    EXPECT_EQ(pres.XML(), QStringLiteral("<presence from=\"alice@x\" to=\"bob@x/r\"><status>out</status><show>away</show></presence>"));
    EXPECT_TRUE(pres.Copy()->XML() == pres.XML());

    TJabberPres parsed;
    // The blanks around the status are dropped on reading, and the missing priority reads as -1.
    parsed.Parse(*ParseXml(QStringLiteral("<presence type='subscribed' from='a@b/c'><status> hi </status></presence>")));
    EXPECT_TRUE(parsed.IsSubscription());
    EXPECT_EQ(parsed.Status(), QStringLiteral("hi"));
    EXPECT_EQ(parsed.Priority(), -1);
    EXPECT_EQ(parsed.XML(), parsed.XML());
}

TEST(TJabberCustomPres, ReadAndWrite)
{
    // The second row shows the fallbacks: "high" reads as 0, missing children read as empty and
    // are still written, and the unknown "old" child is gone.
    struct Case
    {
        const char* xml;
        const char* title;
        const char* show;
        int priority;
        const char* written;
    } const cases[] = {
        {"<presence name='Lunch'><show>away</show><status>eating</status><priority>3</priority><hotkey>Ctrl+L</hotkey></presence>",
         "Lunch", "away", 3,
         "<presence name=\"Lunch\"><show>away</show><status>eating</status><priority>3</priority><hotkey>Ctrl+L</hotkey></presence>"},
        {"<presence name='Bare'><priority>high</priority><old/></presence>", "Bare", "", 0,
         "<presence name=\"Bare\"><show></show><status></status><priority>0</priority><hotkey></hotkey></presence>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto tag = ParseXml(QString::fromUtf8(c.xml));
        TJabberCustomPres pres;
        pres.Parse(*tag);
        EXPECT_EQ(pres.Title, QString::fromUtf8(c.title));
        EXPECT_EQ(pres.Show, QString::fromUtf8(c.show));
        EXPECT_EQ(pres.Priority, c.priority);
        // Written into the tag it was read from, so the old children have to be replaced.
        // Appending would leave two "show" elements.
        pres.FillTag(*tag);
        EXPECT_EQ(tag->XML(), QString::fromUtf8(c.written));
    }
}

} // namespace
