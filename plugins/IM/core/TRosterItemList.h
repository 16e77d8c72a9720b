#pragma once

#include "TJabberRosterItem.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <vector>

// Contacts in the order they were stored, found by their JID in any case.
class TRosterItemList
{
public:
    TJabberRosterItem* Find(const QString& jid) const { return m_index.value(jid.toLower(), nullptr); }
    TJabberRosterItem* Items(int index) const { return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr; }
    int Count() const { return int(m_items.size()); }

    // Stores the contact under its JID; one stored there takes its values.
    TJabberRosterItem* Store(std::unique_ptr<TJabberRosterItem> item)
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
    void Remove(const TJabberRosterItem* item)
    {
        m_index.remove(item->JabberID.Full().toLower());
        std::erase_if(m_items, [&](const auto& p) { return p.get() == item; });
    }
    void Clear()
    {
        m_index.clear();
        m_items.clear();
    }

private:
    std::vector<std::unique_ptr<TJabberRosterItem>> m_items;
    QHash<QString, TJabberRosterItem*> m_index;  // key: lower-cased JID
};
