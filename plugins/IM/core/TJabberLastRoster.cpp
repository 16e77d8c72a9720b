#include "TJabberLastRoster.h"

#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

void TJabberLastRoster::Fetch()
{
    auto* iq = new TJabberIQ(m_session, IMConst::RosterTimeoutSeconds,
                             [this](const QString& event, TXMLTag* tag) { Callback(event, tag); }, m_session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(IMConst::RecentRosterNS);
    iq->Send();
}

TJabberRosterItem* TJabberLastRoster::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

TJabberRosterItem* TJabberLastRoster::StoreItem(std::unique_ptr<TJabberRosterItem> item)
{
    const QString key = item->JabberID.Full().toLower();
    if (TJabberRosterItem* old = m_index.value(key, nullptr)) {
        *old = *item;
        return old;
    }
    TJabberRosterItem* raw = item.get();
    m_items.push_back(std::move(item));
    m_index.insert(key, raw);
    return raw;
}

void TJabberLastRoster::Clear()
{
    m_index.clear();
    m_items.clear();
}

void TJabberLastRoster::Callback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::IQTimeoutEvent || !tag)
        return;
    for (const TXMLTag* element : tag->QueryXPTags(QStringLiteral("/iq/query/item"))) {
        if (element->GetAttribute(QStringLiteral("jid")).trimmed().isEmpty())
            continue;
        auto item = std::make_unique<TJabberRosterItem>(&m_session);
        item->Parse(*element);
        StoreItem(std::move(item));
    }
    m_session.LoadRecentContacts();
}
