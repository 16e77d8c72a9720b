#pragma once

#include "TSignal.h"
#include "XMLUtils.h"

#include <functional>
#include <memory>

// A listener that also receives the model object an event is about (a
// roster item, a presence); nullptr when the event carries none.
template <typename Item>
using TItemCallback = std::function<void(const QString& event, TXMLTag* tag, Item* item)>;

template <typename Item>
class TItemListener : public TSignalListener
{
public:
    explicit TItemListener(TItemCallback<Item> callback)
        : TSignalListener(TSignalCallback()), m_itemCallback(std::move(callback))
    {
    }
    const TItemCallback<Item>& ItemCallback() const { return m_itemCallback; }

private:
    TItemCallback<Item> m_itemCallback;
};

// A signal whose events may carry a model object. Item listeners are
// registered with an empty key and receive every event; listeners
// registered through the dispatcher with a path receive (event, tag) for
// the events their key occurs in.
template <typename Item>
class TItemSignal : public TSignal
{
public:
    TSignalListener* RegisterItemListener(TItemCallback<Item> callback)
    {
        auto listener = std::make_unique<TItemListener<Item>>(std::move(callback));
        TSignalListener* raw = listener.get();
        AddListener(QString(), std::move(listener));
        return raw;
    }

    void Invoke(const QString& event, TXMLTag* tag, Item* item)
    {
        const QString matching = TrimText(event).toLower();
        BeginDelivery();
        const size_t count = m_entries.size();
        for (size_t i = 0; i < count; ++i) {
            const Entry& entry = m_entries[i];
            TSignalListener* listener = entry.listener.get();
            if (listener->Removed() || (!entry.key.isEmpty() && !matching.contains(entry.key)))
                continue;
            if (auto* itemListener = dynamic_cast<TItemListener<Item>*>(listener))
                CallGuarded([&] { itemListener->ItemCallback()(event, tag, item); });
            else if (listener->Callback())
                CallGuarded([&] { listener->Callback()(event, tag); });
        }
        EndDelivery();
    }
    // Events raised through the dispatcher carry no object.
    void Invoke(const QString& event, TXMLTag* tag) override { Invoke(event, tag, nullptr); }
};
