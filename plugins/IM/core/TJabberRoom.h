#pragma once

#include "TJabberID.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TXMLTag;

// One member of a room as the server's room list names it; the room
// window fills its own fields (role, status) on top.
struct TRoomMember
{
    QString Nick;
    QString JID;  // room JID "/" user name
    QString State;
    QString Affiliation;
    QString Username;
    QString Show;
    QString SavedShow;
    QString Role;
    QString RealJID;
};

// A fixed room of the server, from its "zarn:iq:room" list.
class TJabberRoom
{
public:
    explicit TJabberRoom(const TXMLTag& tag);

    TRoomMember* FindMember(const QString& jid) const;

    TJabberID JID;
    QString Name;
    QString Title;
    QString Subject;
    // Keyed by the member's JID, in list order.
    std::vector<std::pair<QString, std::unique_ptr<TRoomMember>>> Members;
};
