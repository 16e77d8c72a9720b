#pragma once

#include <QString>

class TJabberPres;
class TJabberRosterItem;
class TJabberSession;

// The status pictures of contacts, as indices into ImgLst24b, shared by the
// contact list, the roster tree and the pickers.
namespace RosterStatusImage {

// 0 without presence, 1 available or "chat", 2 "away", 3 "dnd", 6 "xa".
int ShowImage(const TJabberPres* presence);

// The gateway's own picture for a base status (0, 1, 2, 3, 6, 14, 15) when
// the domain begins with a gateway prefix ("oicq.", "msn.", "icq.", "aim.",
// "yahoo."); the base status itself otherwise.
int GatewayImage(const QString& domain, int base);
// Whether the domain belongs to a gateway, and the first picture of its row
// (offline); -1 for none.
int GatewayBase(const QString& domain);

// A contact row of the contact list: blocked 14/15, a pending request 5,
// else by show; gateways take their own picture (a pending request keeps 5).
int ContactImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence);

// A contact node of the roster tree: blocked 14/15, else by show, gateways
// their own picture.
int TreeImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence);

// A row of the contact picker: by show; a gateway contact takes its base
// picture moved by the status (online -1, away and xa +2, dnd +1, blocked +3).
int PickerImage(const TJabberSession& session, const TJabberRosterItem& item, const TJabberPres* presence);

} // namespace RosterStatusImage
