/*
 * Keeps a list of callbacks keyed by receiver id and offers bus messages to them. InstallAsBusHook
 * ties DispatchMessage to the bus; DispatchMessage picks the ids to try, and call looks each one
 * up afresh before running its callback. A callback sets the shared handled flag to end the round.
 */
#include "TMessageEventHandler.h"

#include "MessageBus.h"

#include <algorithm>

TMessageEventHandler& TMessageEventHandler::Instance()
{
    static TMessageEventHandler handler;
    return handler;
}

std::vector<TMessageEventHandler::TMessageEventObject>::iterator TMessageEventHandler::find(ipc::ReceiverId handle)
{
    return std::find_if(entries_.begin(), entries_.end(),
                        [handle](const TMessageEventObject& entry) { return entry.handle == handle; });
}

void TMessageEventHandler::RegisterHandler(ipc::ReceiverId handle, Callback callback, QObject* frame)
{
    if (find(handle) != entries_.end())
        return;
    // hasFrame remembers that a frame was given: once the frame is destroyed its QPointer reads
    // null, just like that of an entry registered without one, which must still run.
    entries_.push_back(TMessageEventObject{handle, std::move(callback), frame, frame != nullptr});
}

void TMessageEventHandler::UnregisterHandler(ipc::ReceiverId handle)
{
    const auto it = find(handle);
    if (it != entries_.end())
        entries_.erase(it);
}

bool TMessageEventHandler::IsRegistered(ipc::ReceiverId handle) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [handle](const TMessageEventObject& entry) { return entry.handle == handle; });
}

// Runs the entry's callback when the entry and its frame still exist; the
// callback may register or remove entries (a frame that closes removes its
// own), so nothing of the list is held across the call.
bool TMessageEventHandler::call(ipc::ReceiverId handle, const ipc::BusMessage& message, bool& handled)
{
    const auto it = find(handle);
    if (it == entries_.end() || (it->hasFrame && !it->frame))
        return false;
    // The copy keeps the function object alive when the callback unregisters its own handle, which
    // destroys the stored one in mid-call.
    const Callback callback = it->callback;
    callback(message, handled);
    return true;
}

void TMessageEventHandler::DispatchMessage(const ipc::BusMessage& message, bool& handled)
{
    if (entries_.empty())
        return;
    if (message.message == ipc::kCloseMessage) {
        call(message.receiver, message, handled);
        return;
    }
    // With ids 5, 7 and 9 registered, a callback of 5 that removes 7 makes call return false for
    // 7, and 9 is still tried; a new id added meanwhile waits for the next message.
    std::vector<ipc::ReceiverId> order;
    order.reserve(entries_.size());
    for (const TMessageEventObject& entry : entries_)
        order.push_back(entry.handle);
    for (const ipc::ReceiverId handle : order) {
        call(handle, message, handled);
        if (handled)
            return;
    }
}

void TMessageEventHandler::InstallAsBusHook()
{
    ipc::MessageBus::Instance().SetHook(
        [this](const ipc::BusMessage& message, bool& handled) { DispatchMessage(message, handled); });
}
