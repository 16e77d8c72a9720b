/*
 * Builds a room and its member list from one element of the server's room list. Members start
 * offline and are found by room JID and user name, ignoring case.
 */
#include "TJabberRoom.h"

#include "IMConstants.h"
#include "TXMLTag.h"

#include <QHash>

TJabberRoom::TJabberRoom(const TXMLTag& tag)
    : JID(tag.GetAttribute(QStringLiteral("jid"))), Name(tag.GetAttribute(QStringLiteral("name"))),
      Title(tag.GetAttribute(QStringLiteral("title"))), Subject(tag.GetAttribute(QStringLiteral("subject")))
{
    const TXMLTag* members = tag.GetFirstTag(QStringLiteral("members"));
    if (!members)
        return;
    QHash<QString, TRoomMember*> seen;  // a long list must not cost its square
    for (const TXMLTag* element : members->ChildTags()) {
        auto member = std::make_unique<TRoomMember>();
        member->Nick = element->GetAttribute(QStringLiteral("name"));
        member->Username = element->GetAttribute(QStringLiteral("username"));
        member->JID = JID.Jid() + u'/' + member->Username;
        member->Affiliation = element->GetAttribute(QStringLiteral("affil"));
        member->State = IMConst::RoomMemberOffline;
        const QString key = member->JID.toLower();
        // A repeated member overwrites the first one in place: the later data wins, the earlier
        // position stays. The plain pointers in the map remain good while Members grows, because
        // the vector moves only the owning pointers, not the members.
        if (TRoomMember* same = seen.value(key)) {
            *same = *member;
        } else {
            seen.insert(key, member.get());
            Members.emplace_back(member->JID, std::move(member));
        }
    }
}

TRoomMember* TJabberRoom::FindMember(const QString& jid) const
{
    for (const auto& [key, member] : Members)
        if (key.compare(jid, Qt::CaseInsensitive) == 0)
            return member.get();
    return nullptr;
}
