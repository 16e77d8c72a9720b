/*
 * Delivers an event to the listeners whose key occurs in its path and keeps the listener list
 * steady meanwhile. Invoke raises a delivery count; while it is above zero, AddListener and
 * DelListener queue their changes, and EndDelivery applies them when it falls back to zero. The
 * dispatcher's id index is updated at once either way, so during a delivery it can be ahead of the
 * list.
 */
#include "TSignal.h"

#include "TSignalDispatcher.h"
#include "XMLUtils.h"

#include <algorithm>

TSignal::TSignal() = default;

TSignal::~TSignal() = default;

TSignalListener* TSignal::RegisterListener(const QString& key, TSignalCallback callback)
{
    auto listener = std::make_unique<TSignalListener>(std::move(callback));
    TSignalListener* raw = listener.get();
    AddListener(key, std::move(listener));
    return raw;
}

bool TSignal::AddListener(const QString& key, std::unique_ptr<TSignalListener> listener)
{
    TSignalListener* raw = listener.get();
    // The index knows the id at once, so a listener added and removed within
    // one delivery is really gone afterwards.
    if (m_dispatcher)
        m_dispatcher->AddListenerInfo(raw->Id(), this, raw);
    if (Delivering()) {
        m_queue.push_back({TChangeListEvent::Add, key, raw, std::move(listener)});
        return false;
    }
    Append(key, std::move(listener));
    return true;
}

bool TSignal::DelListener(TSignalListener* listener)
{
    if (!listener)
        return false;
    const bool present = std::any_of(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& e) { return e.listener.get() == listener; });
    // A listener added during this delivery is still owned by the queue. Its Remove is queued
    // behind its Add, so it joins the list first and is then found and freed.
    const bool pending = std::any_of(m_queue.begin(), m_queue.end(), [&](const TChangeListEvent& c) {
        return c.kind == TChangeListEvent::Add && c.listener == listener;
    });
    if (!present && !pending)
        return false;
    // A second request in the same delivery stops here; otherwise a Remove would stay queued for a
    // listener already freed.
    if (listener->Removed())
        return false;
    if (m_dispatcher)
        m_dispatcher->RemoveListenerInfo(listener->Id());
    if (Delivering()) {
        listener->MarkRemoved();
        m_queue.push_back({TChangeListEvent::Remove, QString(), listener, nullptr});
        return false;
    }
    Erase(listener);
    return true;
}

void TSignal::Append(const QString& key, std::unique_ptr<TSignalListener> listener)
{
    m_entries.push_back({key, std::move(listener)});
}

void TSignal::Erase(TSignalListener* listener)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.listener.get() == listener; });
}

void TSignal::EndDelivery()
{
    // For a delivery inside another the count goes 2, 1, 0: at 1 the outer loop still walks
    // m_entries, so nothing may change yet.
    if (--m_delivering == 0)
        ApplyQueuedChanges();
}

void TSignal::ApplyQueuedChanges()
{
    while (!m_queue.empty() && !Delivering()) {
        TChangeListEvent change = std::move(m_queue.front());
        m_queue.pop_front();
        if (change.kind == TChangeListEvent::Add)
            Append(change.key, std::move(change.added));
        else
            Erase(change.listener);
    }
}

void TSignal::Invoke(const QString& event, TXMLTag* tag)
{
    const QString matching = TrimText(event).toLower();
    BeginDelivery();
    // Changes wait while delivering, so the list stays as it was at the start.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[i];
        TSignalListener* listener = entry.listener.get();
        if (listener->Removed() || !listener->Callback())
            continue;
        // Keys are compared as stored: " /Session/Open " becomes "/session/open", which a key
        // "/session" matches and a key "/Session" does not.
        if (!entry.key.isEmpty() && !matching.contains(entry.key))
            continue;
        // An exception that escaped here would skip EndDelivery, and later changes would stay
        // queued.
        CallGuarded([&] { listener->Callback()(event, tag); });
    }
    EndDelivery();
}
