#pragma once

// A session without a server whose roster and presences the test sets,
// telling the windows through the session's own events.
#include "IMConstants.h"
#include "SessionTestSupport.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"

#include <memory>

// A roster push's item element.
inline std::unique_ptr<TXMLTag> RosterItemTag(const QString& jid, const QString& name, const QStringList& groups,
                                              const QString& subscription = QStringLiteral("both"), const QString& ask = QString())
{
    auto tag = std::make_unique<TXMLTag>(QStringLiteral("item"));
    tag->SetAttribute(QStringLiteral("jid"), jid);
    tag->SetAttribute(QStringLiteral("name"), name);
    tag->SetAttribute(QStringLiteral("subscription"), subscription);
    if (!ask.isEmpty())
        tag->SetAttribute(QStringLiteral("ask"), ask);
    for (const QString& group : groups)
        tag->AddBasicTag(QStringLiteral("group"), group);
    return tag;
}

// Stores the item in the session's roster (or changes the one stored), without telling anyone.
inline TJabberRosterItem* StoreRosterItem(TJabberSession& session, const TXMLTag& tag)
{
    const QString jid = tag.GetAttribute(QStringLiteral("jid"));
    TJabberRosterItem* item = session.Roster().Find(jid);
    if (!item) {
        auto created = std::make_unique<TJabberRosterItem>(&session);
        created->Parse(tag);
        return session.Roster().StoreItem(std::move(created));
    }
    item->Parse(tag);
    return item;
}

class RosterRig
{
public:
    RosterRig() : rig(QStringLiteral("demo"), QStringLiteral("pw"), 5222, QStringLiteral("localhost")), session(*rig.session) {}

    // Stores or changes a contact and tells of it as a roster push does.
    TJabberRosterItem* Contact(const QString& jid, const QString& name, const QStringList& groups,
                               const QString& subscription = QStringLiteral("both"), const QString& ask = QString())
    {
        const std::unique_ptr<TXMLTag> tag = RosterItemTag(jid, name, groups, subscription, ask);
        TJabberRosterItem* item = StoreRosterItem(session, *tag);
        for (const QString& group : groups)
            session.Roster().AddGroup(group);
        session.FireRosterEvent(QStringLiteral("/roster/item"), tag.get(), item);
        return item;
    }
    // The end of a roster fetch.
    void End()
    {
        session.FireEvent(QStringLiteral("/roster/start"), nullptr);
        session.FireEvent(QStringLiteral("/roster/end"), nullptr);
    }
    // A resource of the contact comes online or changes its show.
    void Online(const QString& jid, const QString& show = QString(), const QString& status = QString(),
                const QString& resource = QStringLiteral("r"))
    {
        const QString full = jid + u'/' + resource;
        // As the presence database tells of a presence: "online" when the
        // contact had none before, "available" always.
        const bool known = session.PPDB().FindJIDList(jid) != nullptr;
        if (const TJabberPres* old = session.PPDB().FindPres(jid, resource))
            session.PPDB().DeletePres(old);
        auto pres = std::make_unique<TJabberPres>();
        pres->SetFromJID(TJabberID(full));
        pres->SetShow(show);
        pres->SetStatus(status);
        pres->SetPriority(1);
        TJabberPres* kept = pres.get();
        session.PPDB().AddPres(std::move(pres));
        if (!known)
            session.FirePresence(IMConst::EvPresOnline, kept, kept);
        session.FirePresence(IMConst::EvPresAvailable, kept, kept);
    }
    void Offline(const QString& jid, const QString& resource = QStringLiteral("r"))
    {
        TJabberPres tag;
        tag.SetFromJID(TJabberID(jid + u'/' + resource));
        tag.SetPresType(QStringLiteral("unavailable"));
        if (const TJabberPres* old = session.PPDB().FindPres(jid, resource))
            session.PPDB().DeletePres(old);
        session.FirePresence(IMConst::EvPresOffline, &tag, &tag);
    }

    SessionRig rig;
    TJabberSession& session;
};
