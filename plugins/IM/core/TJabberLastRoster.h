#pragma once

#include "TJabberRosterItem.h"

#include <QHash>
#include <memory>
#include <vector>

class TJabberSession;
class TXMLTag;

// The recent contacts the server keeps for the user ("zarn:iq:recentroster"),
// in the order the server lists them first.
class TJabberLastRoster
{
public:
    explicit TJabberLastRoster(TJabberSession& session) : m_session(session) {}

    // Asks the server (180 s); the reply updates the list and the session's
    // recent lists, a time-out changes nothing.
    void Fetch();
    TJabberRosterItem* Find(const QString& jid) const { return m_index.value(jid.toLower(), nullptr); }
    TJabberRosterItem* Items(int index) const;
    int Count() const { return int(m_items.size()); }
    // Stores a contact under its JID, replacing the one stored there.
    TJabberRosterItem* StoreItem(std::unique_ptr<TJabberRosterItem> item);
    void Clear();

private:
    void Callback(const QString& event, TXMLTag* tag);

    TJabberSession& m_session;
    std::vector<std::unique_ptr<TJabberRosterItem>> m_items;
    QHash<QString, TJabberRosterItem*> m_index;
};
