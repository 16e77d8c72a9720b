/*
 * Delivers a packet to each listener whose filter accepts it, and passes it on as unhandled when
 * no callback ran successfully. BeginDelivery and EndDelivery must enclose the whole pass,
 * including that fallback.
 */
#include "TPacketSignal.h"

#include "IMConstants.h"
#include "TPacketListener.h"
#include "TSignalDispatcher.h"

TSignalListener* TPacketSignal::RegisterListener(const QString& path, TSignalCallback callback)
{
    // The filter is the path without its event prefix, cut by length alone, so the path must start
    // with PacketEvent.
    auto listener = std::make_unique<TPacketListener>(path.mid(IMConst::PacketEvent.size()), std::move(callback));
    TSignalListener* raw = listener.get();
    AddListener(path, std::move(listener));
    return raw;
}

void TPacketSignal::Invoke(const QString&, TXMLTag* tag)
{
    BeginDelivery();
    bool handled = false;
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        auto* listener = dynamic_cast<TPacketListener*>(m_entries[i].listener.get());
        // A listener removed earlier in this pass is still in the list and must be skipped.
        if (!listener || listener->Removed() || !listener->Filter().Compare(tag))
            continue;
        if (CallGuarded([&] { listener->Callback()(IMConst::PacketListenerEvent, tag); }))
            handled = true;
    }
    if (!handled && Dispatcher()) {
        // Still delivering: changes made by "/unhandled" listeners to this
        // signal wait for the queue like any other.
        Dispatcher()->DispatchSignal(IMConst::UnhandledEvent, tag);
    }
    EndDelivery();
}
