/*
 * Keeps the stored presences in step with the presence packets and raises the matching session
 * events. Callback parses each packet and either removes a presence, passes on a subscription or
 * error without storing it, or replaces the sender's old entry with the new one. Every list is
 * sorted by priority, and a list that becomes empty is erased, so finding a list means that the
 * JID has at least one presence.
 */
#include "TJabberPPDB.h"

#include "IMConstants.h"
#include "TJabberSession.h"

#include <algorithm>

TJabberPPDB::TJabberPPDB(TJabberSession& session) : m_session(session)
{
    m_listenerId = m_session.RegisterCallback(QStringLiteral("/packet/presence"),
                                              [this](const QString&, TXMLTag* tag) { Callback(tag); });
}

TJabberPPDB::~TJabberPPDB()
{
    m_session.UnRegisterCallback(m_listenerId);
}

const TJabberPPDB::PresList* TJabberPPDB::FindJIDList(const QString& jid) const
{
    const auto it = m_entries.find(jid.toLower());
    return it == m_entries.end() ? nullptr : &it->second;
}

TJabberPres* TJabberPPDB::FindPres(const QString& jid, const QString& resource) const
{
    const PresList* list = FindJIDList(jid);
    if (!list || list->empty())
        return nullptr;
    // The list is sorted, so its front is the best presence.
    if (resource.isEmpty())
        return list->front().get();
    return FindIf(jid, [&](const TJabberPres& p) { return p.FromJID().Resource().compare(resource, Qt::CaseInsensitive) == 0; });
}

template <typename Pred>
TJabberPres* TJabberPPDB::FindIf(const QString& jid, Pred pred) const
{
    if (const PresList* list = FindJIDList(jid))
        for (const auto& pres : *list)
            if (pred(*pres))
                return pres.get();
    return nullptr;
}

// Callback needs this instead of FindPres, which would answer an empty resource with the best
// presence and so let the wrong entry be removed.
TJabberPres* TJabberPPDB::FindExact(const QString& jid, const QString& resource) const
{
    // A resource-less sender has its own entry: an empty resource matches only that.
    return resource.isEmpty() ? FindIf(jid, [](const TJabberPres& p) { return p.FromJID().Resource().isEmpty(); })
                              : FindPres(jid, resource);
}

TJabberPres* TJabberPPDB::NextPres(const TJabberPres* pres) const
{
    // The JID is read from the given presence, so it must still be alive, even if it is no longer
    // stored.
    if (!pres)
        return nullptr;
    const PresList* list = FindJIDList(pres->FromJID().Jid());
    if (!list)
        return nullptr;
    const auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == pres; });
    if (it == list->end() || std::next(it) == list->end())
        return nullptr;
    return std::next(it)->get();
}

// Nothing is replaced here; Callback deletes the resource's old entry first. With priorities 5, 3,
// 3 stored, a new 3 goes in right after the 5.
void TJabberPPDB::AddPres(std::unique_ptr<TJabberPres> pres)
{
    ++m_changes;
    PresList& list = m_entries[pres->FromJID().Jid().toLower()];
    // Before the first entry whose priority is not higher: the newer first among equals.
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->Priority() <= pres->Priority(); });
    list.insert(at, std::move(pres));
}

void TJabberPPDB::DeletePres(const TJabberPres* pres)
{
    if (!pres)
        return;
    // The key is copied before the erase, which frees the presence it comes from.
    const QString key = pres->FromJID().Jid().toLower();
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    ++m_changes;
    std::erase_if(it->second, [&](const auto& p) { return p.get() == pres; });
    if (it->second.empty())
        m_entries.erase(it);
}

void TJabberPPDB::Clear()
{
    ++m_changes;
    m_entries.clear();
}

void TJabberPPDB::Callback(TXMLTag* tag)
{
    auto pres = std::make_unique<TJabberPres>();
    pres->Parse(*tag);
    // Copied before any event is raised, so handlers can already read it, also for packets that
    // are not stored.
    m_last = pres->Copy();
    const QString bare = pres->FromJID().Jid();
    const QString resource = pres->FromJID().Resource();
    // Must be read before the old entry is deleted: for a JID with a single resource that removes
    // the whole list, and each update would then look like coming online.
    const bool known = FindJIDList(bare) != nullptr;
    const QString& type = pres->PresType();

    if (type == u"unavailable") {
        // A resource that was not stored going offline raises no event. The event carries the new
        // presence, as the stored one is already freed.
        if (TJabberPres* stored = FindExact(bare, resource)) {
            DeletePres(stored);
            m_session.FirePresence(IMConst::EvPresOffline, tag, pres.get());
        }
        return;
    }
    if (pres->IsSubscription()) {
        m_session.FirePresence(IMConst::EvPresSubscription, tag, pres.get());
        return;
    }
    if (type == u"error") {
        // The server refused the invisible presence (XEP-0018 servers answer
        // 400 from nowhere): fall back to being visible.
        if (m_session.Invisible() && pres->ErrorCode() == u"400" && tag->GetAttribute(QStringLiteral("from")).isEmpty()) {
            m_session.LeaveInvisible();
            m_session.SetPresence(QString(), IMConst::AvailableStatus, m_session.Priority());
            return;
        }
        const QString& code = pres->ErrorCode();
        // These three codes raise an additional event; the general error event follows for every
        // code that gets here.
        if (code == u"500" || code == u"502" || code == u"504")
            m_session.FireEvent(IMConst::EvPresError, tag);
        m_session.FirePresence(IMConst::EvPresErrorEvent, tag, pres.get());
        return;
    }
    if (TJabberPres* stored = FindExact(bare, resource))
        DeletePres(stored);
    // The move below empties the smart pointer, so the events use this plain one. Storing comes
    // first, so that handlers find the new presence in the database.
    TJabberPres* kept = pres.get();
    AddPres(std::move(pres));
    // Online is raised for a JID's first presence only, available for each one. Two resources
    // signing on give one online and two available events.
    if (!known)
        m_session.FirePresence(IMConst::EvPresOnline, tag, kept);
    m_session.FirePresence(IMConst::EvPresAvailable, tag, kept);
}
