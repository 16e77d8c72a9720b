/*
 * Turns a contact's presence, block state and pending request into a picture index. ShowImage
 * gives the base status, BlockedOr lets a block override it, and GatewayImage swaps the result for
 * the gateway's own picture when the domain has a known prefix. The picker takes another path and
 * computes offsets from the gateway's offline picture.
 */
#include "RosterStatusImage.h"

#include "TJabberPres.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <array>

namespace RosterStatusImage {

namespace {

struct Gateway
{
    const char* prefix;
    int offline, online, away, dnd, blocked;
};

// Each row keeps the same spacing around its offline picture: online -1, dnd +1, away +2, blocked
// +3. PickerImage calculates with that spacing instead of reading the columns, so a new row must
// follow it.
constexpr std::array<Gateway, 5> kGateways{{
    {"oicq.", 49, 48, 51, 50, 52},
    {"msn.", 44, 43, 46, 45, 47},
    {"icq.", 54, 53, 56, 55, 57},
    {"aim.", 59, 58, 61, 60, 62},
    {"yahoo.", 64, 63, 66, 65, 67},
}};

const Gateway* FindGateway(const QString& domain)
{
    // The dot belongs to the prefix and case counts: "msn.example.org" matches, "msnfoo.org" does
    // not.
    for (const Gateway& g : kGateways)
        if (domain.startsWith(QLatin1String(g.prefix)))
            return &g;
    return nullptr;
}

int BlockedOr(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence, int other)
{
    if (session.IsBlockedID(item.JabberID))
        return presence ? 14 : 15;
    return other;
}

} // namespace

int ShowImage(const TJabberPres* presence)
{
    if (!presence)
        return 0;
    const QString& show = presence->Show();
    if (show == u"away")
        return 2;
    if (show == u"xa")
        return 6;
    if (show == u"dnd")
        return 3;
    return 1;
}

int GatewayBase(const QString& domain)
{
    const Gateway* g = FindGateway(domain);
    return g ? g->offline : -1;
}

int GatewayImage(const QString& domain, int base)
{
    const Gateway* g = FindGateway(domain);
    if (!g)
        return base;
    switch (base) {
    case 0: return g->offline;
    case 1: return g->online;
    // Gateways have one picture for both "away" (2) and "xa" (6).
    case 2:
    case 6: return g->away;
    case 3: return g->dnd;
    case 14:
    case 15: return g->blocked;
    default: return base;
    }
}

int ContactImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence)
{
    const bool pending = item.Ask == u"subscribe";
    // A block outranks a pending request: a blocked contact without presence gets 15 even while
    // its request is open.
    const int base = BlockedOr(session, item, presence, pending ? 5 : ShowImage(presence));
    if (base == 5)
        return 5;
    return GatewayImage(item.JabberID.Domain(), base);
}

int TreeImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence)
{
    return GatewayImage(item.JabberID.Domain(), BlockedOr(session, item, presence, ShowImage(presence)));
}

int PickerImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence)
{
    const int show = ShowImage(presence);
    const int base = GatewayBase(item.JabberID.Domain());
    // Contacts outside the gateways leave here, before the block check, so their row shows
    // presence alone.
    if (base < 0)
        return show;
    if (session.IsBlockedID(item.JabberID))
        return base + 3;
    // For "msn." the base is 44: online gives 43, dnd 45, away or xa 46, and without presence it
    // stays 44.
    switch (show) {
    case 1: return base - 1;
    case 2:
    case 6: return base + 2;
    case 3: return base + 1;
    default: return base;
    }
}

} // namespace RosterStatusImage
