#pragma once

#include "BusMessage.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

// The process's message hook: routes the messages posted inside the process
// to the frames that registered for them, each under the id of the control
// the messages are addressed to (a browser frame under its browser). The main
// window installs it as the message bus's hook.
class TMessageEventHandler {
public:
    using Callback = std::function<void(const ipc::BusMessage& message, bool& handled)>;

    static TMessageEventHandler& Instance();

    // Ignored when an entry for `handle` exists.
    void RegisterHandler(ipc::ReceiverId handle, Callback callback, QObject* frame);
    void UnregisterHandler(ipc::ReceiverId handle);
    bool IsRegistered(ipc::ReceiverId handle) const;
    int Count() const { return int(entries_.size()); }

    // A close message goes only to the entry of its own receiver; any other
    // message goes to every entry in registration order until one handles it.
    void DispatchMessage(const ipc::BusMessage& message, bool& handled);

    // Makes DispatchMessage the hook of ipc::MessageBus.
    void InstallAsBusHook();

private:
    struct TMessageEventObject {
        ipc::ReceiverId handle;
        Callback callback;
        QPointer<QObject> frame;
        bool hasFrame;  // an entry whose frame is gone is skipped
    };
    std::vector<TMessageEventObject>::iterator find(ipc::ReceiverId handle);
    bool call(ipc::ReceiverId handle, const ipc::BusMessage& message, bool& handled);

    std::vector<TMessageEventObject> entries_;
};
