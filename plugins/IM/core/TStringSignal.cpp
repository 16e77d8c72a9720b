/*
 * Delivers raw traffic to text listeners, registering them all under an empty key and turning the
 * inherited tag-based calls into no-ops.
 */
#include "TStringSignal.h"

TSignalListener* TStringSignal::RegisterListener(TStringCallback callback)
{
    auto listener = std::make_unique<TStringListener>(std::move(callback));
    TSignalListener* raw = listener.get();
    AddListener(QString(), std::move(listener));
    return raw;
}

TSignalListener* TStringSignal::RegisterListener(const QString&, TSignalCallback)
{
    return nullptr;
}

void TStringSignal::Invoke(const QString& event, int value, const QString& text)
{
    BeginDelivery();
    // The count is taken before the loop, so a listener added by a callback first hears the next
    // event. Indexing, unlike iterators, survives growth of the list.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        auto* listener = dynamic_cast<TStringListener*>(m_entries[i].listener.get());
        if (listener && !listener->Removed())
            CallGuarded([&] { listener->StringCallback()(event, value, text); });
    }
    EndDelivery();
}

void TStringSignal::Invoke(const QString&, TXMLTag*) {}
