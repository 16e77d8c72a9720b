// The session's own presence, its block, unshare and recent-contact lists
// and the agents lists.
#include "TJabberSession.h"

#include "IMConstants.h"
#include "TAgents.h"
#include "TJabberID.h"
#include "TJabberLastRoster.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TPrefController.h"
#include "TXMLStream.h"
#include "TXMLTag.h"

// The values are stored before the stream check, so a presence chosen while offline is remembered
// although nothing is sent. With a stream, listeners of EvBeforePresence get the stanza first,
// then the plug-ins' XML is added, then it is sent, and EvPresence follows last.
void TJabberSession::SetPresence(const QString& show, const QString& status, int priority)
{
    m_show = show;
    m_status = status;
    m_priority = priority;
    if (!m_stream)
        return;
    // A priority of -1 goes out as 0 while m_priority keeps the -1; a 5 goes out as 5.
    auto presence = std::make_unique<TJabberPres>(show, status, priority == -1 ? 0 : priority);
    FireEvent(IMConst::EvBeforePresence, presence.get());
    for (const QString& xml : std::as_const(m_extraPresenceXML))
        presence->AddInsertedXML(xml);
    // With m_firstPresence set, an invisible session takes the other branch and sends one presence
    // of type invisible. Clearing the flag there makes later changes go to the visible list alone;
    // if that list is empty, nothing is sent.
    if (m_invisible && !m_firstPresence) {
        // While invisible only the contacts of the visible list see changes.
        for (const QString& jid : std::as_const(m_visibleList)) {
            presence->SetAttribute(QStringLiteral("to"), jid);
            m_stream->SendTag(*presence);
        }
    } else {
        if (m_invisible)
            presence->SetAttribute(QStringLiteral("type"), QStringLiteral("invisible"));
        SendTag(std::move(presence));
        m_firstPresence = false;
    }
    if (show == u"away" || show == u"xa")
        SaveServerPrefs();
    FireEvent(IMConst::EvPresence, nullptr);
    // Away, xa and dnd keep the queued events held back; another show, the empty one included,
    // replays them.
    if (m_paused && show != u"away" && show != u"xa" && show != u"dnd")
        Play();
}

// The mode is switched on before the send and stays on if the send fails; the status text changes
// only after SendTag succeeded. m_show and m_priority are left as they were.
void TJabberSession::SetInvisible()
{
    m_invisible = true;
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("type"), QStringLiteral("invisible"));
    if (!SendTag(std::move(presence)))
        return;
    m_status = IMConst::InvisibleStatus;
}

void TJabberSession::AddVisibleJID(const QString& jid)
{
    if (!m_visibleList.contains(jid))
        m_visibleList.append(jid);
}

void TJabberSession::RemoveVisibleJID(const QString& jid)
{
    m_visibleList.removeAll(jid);
}

// Bypasses SetPresence, so the stored show, status and priority stay as they are and no presence
// event fires. An empty `to` leaves the stanza without an addressee.
void TJabberSession::SendRawPresence(const QString& type, const QString& to)
{
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("type"), type);
    if (!to.isEmpty())
        presence->SetAttribute(QStringLiteral("to"), to);
    SendTag(std::move(presence));
}

void TJabberSession::SendNotAutoLoginPresence()
{
    if (!m_stream)
        return;
    // The preference holds bare service names: "gate" on server "host" is addressed as
    // "gate.host".
    for (const QString& name : m_prefs->FillStringList(IMConst::PrefNotAutoLogins))
        SendRawPresence(QStringLiteral("unavailable"), name + u'.' + Server());
}

// --- Block and unshare lists ----------------------------------------------

bool TJabberSession::InRoster(const TJabberID& jid) const
{
    // The bare JID is tried first; the full one finds an item stored together with its resource.
    return m_roster->Find(jid.Jid()) || m_roster->Find(jid.Full());
}

// A listed JID matches whatever its case or resource. Otherwise the non-roster preference decides:
// with it on, a stranger counts as listed and a roster contact does not; with it off, neither
// does.
bool TJabberSession::IsListed(const QString& listKey, const QString& nonRosterKey, const TJabberID& jid) const
{
    if (m_prefs->FillStringList(listKey).contains(jid.Jid(), Qt::CaseInsensitive))
        return true;
    return m_prefs->GetBool(nonRosterKey) && !InRoster(jid);
}

bool TJabberSession::IsBlockedID(const TJabberID& jid) const
{
    return IsListed(IMConst::PrefBlockers, IMConst::PrefBlockNonRoster, jid);
}

bool TJabberSession::IsBlocked(const QString& jid) const
{
    return IsBlockedID(TJabberID(jid));
}

bool TJabberSession::IsUnSharedID(const TJabberID& jid) const
{
    return IsListed(IMConst::PrefUnShares, IMConst::PrefUnShareNonRoster, jid);
}

bool TJabberSession::IsUnShared(const QString& jid) const
{
    return IsUnSharedID(TJabberID(jid));
}

void TJabberSession::Block(const TJabberID& jid)
{
    const QString bare = jid.Jid();
    QStringList blockers = m_prefs->FillStringList(IMConst::PrefBlockers);
    if (!blockers.contains(bare, Qt::CaseInsensitive)) {
        blockers.append(bare);
        m_prefs->SetStringList(IMConst::PrefBlockers, blockers);
    }
    TXMLTag element(QStringLiteral("block"));
    element.SetAttribute(QStringLiteral("jid"), bare);
    // The event fires even if the JID was already blocked. The element lives on the stack, so a
    // listener that needs it later must copy it.
    FireEvent(IMConst::EvBlock, &element);
}

void TJabberSession::UnBlock(const TJabberID& jid)
{
    const QString bare = jid.Jid();
    QStringList blockers = m_prefs->FillStringList(IMConst::PrefBlockers);
    // Removes each spelling that differs only in case, and saves the preference only if something
    // was removed.
    if (blockers.removeIf([&](const QString& item) { return item.compare(bare, Qt::CaseInsensitive) == 0; }) > 0)
        m_prefs->SetStringList(IMConst::PrefBlockers, blockers);
    TXMLTag element(QStringLiteral("unblock"));
    element.SetAttribute(QStringLiteral("jid"), bare);
    FireEvent(IMConst::EvUnblock, &element);
}

// --- Agents lists ----------------------------------------------------------

TAgents* TJabberSession::NewAgentsList(const QString& server)
{
    // The list is held by pointer, so the address returned stays valid when m_agents grows. No
    // search is made for an existing entry.
    m_agents.emplace_back(server, std::make_unique<TAgents>(*this, server));
    return m_agents.back().second.get();
}

TAgents* TJabberSession::GetAgentsList(const QString& server) const
{
    // The server name is compared case-sensitively, and the earliest entry added wins.
    for (const auto& [name, agents] : m_agents)
        if (name == server)
            return agents.get();
    return nullptr;
}

TAgents* TJabberSession::FirstAgentsList() const
{
    return m_agents.empty() ? nullptr : m_agents.front().second.get();
}

// --- Recent contacts -------------------------------------------------------

void TJabberSession::AddRecentContact(const QString& bareJid, const QString& resource)
{
    // m_recentKeys and m_recentJids run in parallel: an index means the same contact in both, so
    // they must change together. The key includes the resource, so one bare JID used with two
    // resources takes two places, and using one of them again moves just that one to the front.
    const QString key = bareJid + resource;
    const qsizetype at = m_recentKeys.indexOf(key);
    if (at >= 0) {
        m_recentKeys.removeAt(at);
        m_recentJids.removeAt(at);
    }
    m_recentKeys.prepend(key);
    m_recentJids.prepend(bareJid);
    if (m_recentHook)
        m_recentHook(m_recentJids);
}

void TJabberSession::LoadRecentContacts()
{
    m_recentKeys.clear();
    m_recentJids.clear();
    // Keys are built as in AddRecentContact, so that it finds the loaded entries. Appending keeps
    // the order of the last roster, whose item 0 becomes the most recent.
    for (int i = 0; i < m_lastRoster->Count(); ++i) {
        const TJabberID& jid = m_lastRoster->Items(i)->JabberID;
        m_recentKeys.append(jid.Jid() + jid.Resource());
        m_recentJids.append(jid.Jid());
    }
    if (m_recentHook)
        m_recentHook(m_recentJids);
}
