/*
 * Two table-driven tests for the message matchers. Each row holds a stanza as text; Parse turns it
 * into a tag tree and the code under test is asked about that tree. The first test runs a matcher
 * against a stanza that carries its extension and against one shared stanza that does not. The
 * second compares the yes or no answer of IsRoomTraffic with the row.
 */
#include "MessageMatchers.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    // Held as a function pointer, so the query is fetched inside the test body and not while the
    // static table is being built.
    const TXPLite& (*matcher)();
    const char* carrying;
};

const Case kCases[] = {
    {"xdata", MatchXData, "<message><x xmlns='jabber:x:data'/></message>"},
    {"muc user", MatchMucUser, "<message><x xmlns='http://jabber.org/protocol/muc#user'/></message>"},
    {"conference", MatchConference, "<message><x xmlns='jabber:x:conference'/></message>"},
    {"invite", MatchInvite, "<message><x xmlns='jabber:x:invite'/></message>"},
    {"roster", MatchRosterX, "<message><x xmlns='jabber:x:roster'/></message>"},
    {"any event", MatchEventAny, "<message><y xmlns='jabber:x:event'/></message>"},
    {"composing", MatchComposing, "<message><y xmlns='jabber:x:event'><composing/></y></message>"},
    {"delay", MatchDelay, "<message><x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/></message>"},
    {"oob", MatchOob, "<message><x xmlns='jabber:x:oob'><url>u</url></x></message>"},
    {"delivered", MatchDelivered, "<message><x xmlns='jabber:x:event'><delivered/></x></message>"},
    {"displayed", MatchDisplayed, "<message><x xmlns='jabber:x:event'><displayed/></x></message>"},
    {"roster 2", MatchRosterX2, "<message><x xmlns='JABBER:X:ROSTER'/></message>"},
};

// The caller owns the returned tree, which outlives the local parser. The tests dereference it
// unchecked, so every literal has to be a complete stanza.
std::unique_ptr<TXMLTag> Parse(const char* xml)
{
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(xml), QString());
    return parser.PopTag();
}

} // namespace

TEST(MessageMatchers, EachFindsItsExtensionOnly)
{
    // The plain stanza has an x child too, in a foreign namespace: a matcher that looked at the
    // element name alone would find it and fail.
    const auto plain = Parse("<message><body>hi</body><x xmlns='other'/></message>");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto message = Parse(c.carrying);
        EXPECT_NE(message->QueryXPLiteTag(c.matcher()), nullptr);
        EXPECT_EQ(plain->QueryXPLiteTag(c.matcher()), nullptr);
        EXPECT_EQ(&c.matcher(), &c.matcher());  // parsed once
    }
}

TEST(MessageMatchers, RoomTrafficIsWhatTheRoomSaysNotAnOccupantsWhisper)
{
    // Neither the address nor the type decides alone. An occupant's address with type chat is
    // private even with the muc#user extension, while an invite from such an address, or a
    // chat-typed status notice from the bare room address, counts as the room's.
    const struct
    {
        const char* name;
        const char* xml;
        bool room;
    } cases[] = {
        {"occupant's private message", "<message from='r@c.x/bob' type='chat'><body>hi</body><x xmlns='http://jabber.org/protocol/muc#user'/></message>", false},
        {"private message with an item", "<message from='r@c.x/bob' type='chat'><body>hi</body><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none'/></x></message>", false},
        {"plain chat", "<message from='bob@x/R' type='chat'><body>hi</body></message>", false},
        {"invitation", "<message from='r@c.x'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='bob@x'/></x></message>", true},
        {"refused invitation", "<message from='r@c.x'><x xmlns='http://jabber.org/protocol/muc#user'><decline from='bob@x'/></x></message>", true},
        {"invitation from an occupant's address", "<message from='r@c.x/bob'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='bob@x'/></x></message>", true},
        {"the room's own notice", "<message from='r@c.x' type='chat'><body>b</body><x xmlns='http://jabber.org/protocol/muc#user'><status code='104'/></x></message>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRoomTraffic(*Parse(c.xml)), c.room);
    }
}
