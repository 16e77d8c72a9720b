#pragma once

#include "TJabberID.h"

#include <QHash>
#include <QStringList>
#include <vector>

class TJabberSession;

// One contact of the roster.
struct TJabberRosterItem
{
    TJabberID Jid;
};

// The user's contact list as the server keeps it. The session needs only
// lookup, clearing and the expanded groups of it; the rest of the model
// grows here.
class TJabberRoster
{
public:
    explicit TJabberRoster(TJabberSession& session) : m_session(session) {}

    // The item of that JID (bare or full), nullptr when none.
    const TJabberRosterItem* Find(const QString& jid) const
    {
        const auto it = m_items.constFind(jid.toLower());
        return it == m_items.constEnd() ? nullptr : &*it;
    }
    void AddItem(const TJabberID& jid) { m_items.insert(jid.Full().toLower(), TJabberRosterItem{jid}); }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }

    // Groups the contact list shows open.
    QStringList ExpandedGroups;

private:
    [[maybe_unused]] TJabberSession& m_session;
    QHash<QString, TJabberRosterItem> m_items;
};
