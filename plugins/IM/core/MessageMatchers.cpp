/*
 * Recognises message extensions by element name and namespace, using path matchers that are each
 * built once and then shared. FindDelay and IsRoomTraffic combine these matchers with further
 * checks to answer questions that a single path cannot.
 */
#include "MessageMatchers.h"

#include "IMConstants.h"
#include "TJabberID.h"
#include "TXMLTag.h"

namespace {

QString XPath(const QString& step, const QString& ns, const QString& tail = QString())
{
    // Step x with namespace ns gives /message/x[@xmlns="ns"]; a tail such as /composing then asks
    // for a child of that element. The three-value arg fills all places in one pass, so a percent
    // sign in a value is not taken for a place.
    return QStringLiteral("/message/%1[@xmlns=\"%2\"]%3").arg(step, XPLiteQuote(ns), tail);
}

} // namespace

#define ZARN_MATCHER(name, path)       \
    const TXPLite& name()              \
    {                                  \
        static const TXPLite m(path);  \
        return m;                      \
    }

ZARN_MATCHER(MatchXData, XPath(QStringLiteral("x"), IMConst::XDataNS))
ZARN_MATCHER(MatchMucUser, XPath(QStringLiteral("x"), IMConst::MucUserNS))
ZARN_MATCHER(MatchConference, XPath(QStringLiteral("x"), IMConst::XConferenceNS))
ZARN_MATCHER(MatchInvite, XPath(QStringLiteral("x"), IMConst::XInviteNS))
ZARN_MATCHER(MatchRosterX, XPath(QStringLiteral("x"), IMConst::XRosterNS))
ZARN_MATCHER(MatchEventAny, XPath(QStringLiteral("*"), IMConst::XEventNS))
ZARN_MATCHER(MatchComposing, XPath(QStringLiteral("*"), IMConst::XEventNS, QStringLiteral("/composing")))
ZARN_MATCHER(MatchDelay, XPath(QStringLiteral("x"), IMConst::XDelayNS))
ZARN_MATCHER(MatchOob, XPath(QStringLiteral("x"), IMConst::XOobNS))
ZARN_MATCHER(MatchDelivered, XPath(QStringLiteral("x"), IMConst::XEventNS, QStringLiteral("/delivered")))
ZARN_MATCHER(MatchDisplayed, XPath(QStringLiteral("x"), IMConst::XEventNS, QStringLiteral("/displayed")))
ZARN_MATCHER(MatchRosterX2, XPath(QStringLiteral("x"), IMConst::XRosterNS))
ZARN_MATCHER(MatchXmppDelay, XPath(QStringLiteral("delay"), IMConst::XmppDelayNS))

#undef ZARN_MATCHER

TXMLTag* FindDelay(const TXMLTag& message)
{
    if (TXMLTag* delay = message.QueryXPLiteTag(MatchDelay()))
        return delay;
    return message.QueryXPLiteTag(MatchXmppDelay());
}

bool IsRoomTraffic(const TXMLTag& message)
{
    const TXMLTag* x = message.QueryXPLiteTag(MatchMucUser());
    if (!x)
        return false;
    // A sender without a resource is the room itself; with one it is an occupant, and only an
    // invite or decline counts.
    if (TJabberID(message.GetAttribute(QStringLiteral("from"))).Resource().isEmpty())
        return true;
    return x->TagExists(QStringLiteral("invite")) || x->TagExists(QStringLiteral("decline"));
}
