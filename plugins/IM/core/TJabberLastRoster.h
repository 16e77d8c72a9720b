#pragma once

#include "TRosterItemList.h"

#include <memory>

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
    TJabberRosterItem* Find(const QString& jid) const { return m_items.Find(jid); }
    TJabberRosterItem* Items(int index) const { return m_items.Items(index); }
    int Count() const { return m_items.Count(); }
    // Stores a contact under its JID, replacing the one stored there.
    TJabberRosterItem* StoreItem(std::unique_ptr<TJabberRosterItem> item) { return m_items.Store(std::move(item)); }
    void Clear() { m_items.Clear(); }

private:
    void Callback(const QString& event, TXMLTag* tag);

    TJabberSession& m_session;
    TRosterItemList m_items;
};
