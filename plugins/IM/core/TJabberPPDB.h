#pragma once

#include "TJabberPres.h"

#include <QHash>  // std::hash<QString>
#include <unordered_map>
#include <QString>
#include <memory>
#include <vector>

class TJabberSession;
class TXMLTag;

// The presence database: for each bare JID that has any, the current
// presence of each of its resources, best first (descending priority, the
// newer one first among equals). It turns every presence packet into the
// presence events of the rest of the client. GUI thread only.
class TJabberPPDB
{
public:
    using PresList = std::vector<std::unique_ptr<TJabberPres>>;

    // Listens for presence packets of the session.
    explicit TJabberPPDB(TJabberSession& session);
    ~TJabberPPDB();
    TJabberPPDB(const TJabberPPDB&) = delete;
    TJabberPPDB& operator=(const TJabberPPDB&) = delete;

    // The presences of the bare JID (any case), nullptr when it has none.
    const PresList* FindJIDList(const QString& jid) const;
    // With a resource the presence stored under it (any case); without, the
    // best presence of the JID; nullptr when none.
    TJabberPres* FindPres(const QString& jid, const QString& resource) const;
    // The presence after the given one in its JID's list; nullptr at the end
    // or when the presence is not stored.
    TJabberPres* NextPres(const TJabberPres* pres) const;
    // Stores the presence in priority order; the database owns it.
    void AddPres(std::unique_ptr<TJabberPres> pres);
    // Removes and frees a stored presence.
    void DeletePres(const TJabberPres* pres);
    void Clear();
    int Count() const { return int(m_entries.size()); }
    // Counts the changes of the stored presences (added, deleted, cleared):
    // while it stays the same, FindPres gives what it gave before.
    quint64 Changes() const { return m_changes; }

    // A copy of the presence read from the last presence packet, nullptr
    // before the first; it stays valid whatever becomes of the stored one.
    const TJabberPres* LastPresence() const { return m_last.get(); }

private:
    void Callback(TXMLTag* tag);
    TJabberPres* FindExact(const QString& jid, const QString& resource) const;
    template <typename Pred>
    TJabberPres* FindIf(const QString& jid, Pred pred) const;

    TJabberSession& m_session;
    int m_listenerId = -1;
    std::unordered_map<QString, PresList> m_entries;  // key: lower-cased bare JID
    std::unique_ptr<TJabberPres> m_last;
    quint64 m_changes = 0;
};
