/*
 * Fetch asks the server for the recent contacts and hands the answer to Callback, which stores
 * each item that has a JID and then has the session load its recent contacts.
 */
#include "TJabberLastRoster.h"

#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

void TJabberLastRoster::Fetch()
{
    TJabberIQ::SendGet(m_session, IMConst::RecentRosterNS, IMConst::RosterTimeoutSeconds,
                       [this](const QString& event, TXMLTag* tag) { Callback(event, tag); });
}

void TJabberLastRoster::Callback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::IQTimeoutEvent || !tag)
        return;
    // The list is not cleared first, so contacts the reply leaves out remain.
    for (const TXMLTag* element : tag->QueryXPTags(QStringLiteral("/iq/query/item"))) {
        if (element->GetAttribute(QStringLiteral("jid")).trimmed().isEmpty())
            continue;
        auto item = std::make_unique<TJabberRosterItem>(&m_session);
        item->Parse(*element);
        StoreItem(std::move(item));
    }
    m_session.LoadRecentContacts();
}
