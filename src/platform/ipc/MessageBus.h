#pragma once

#include "BusMessage.h"

#include <QObject>
#include <functional>
#include <map>

namespace ipc {

// Window messages between objects of the process, keyed by message number.
// Send delivers at once to the receiver; Post queues the message, and when it
// comes due the hook sees it first (as an application's message hook sees
// what is posted to its queue) and it reaches the receiver only when the
// hook leaves it unhandled. GUI thread only, except Post, which may be called
// from any thread.
class MessageBus {
public:
    using Receiver = std::function<qint64(const BusMessage& message)>;
    using Hook = std::function<void(const BusMessage& message, bool& handled)>;

    static MessageBus& Instance();

    // The id under which `object` receives messages.
    static ReceiverId IdOf(const QObject* object) { return reinterpret_cast<ReceiverId>(object); }

    // Registers `receiver` under its id, replacing a former registration; it
    // is removed when the object is destroyed.
    void Register(QObject* receiver, Receiver handler);
    void Unregister(const QObject* receiver);
    bool IsRegistered(ReceiverId id) const { return receivers_.count(id) != 0; }

    // The receiver's answer; 0 when nobody is registered under `to`.
    qint64 Send(ReceiverId to, quint32 message, qint64 wParam = 0, const QVariant& lParam = {});
    void Post(ReceiverId to, quint32 message, qint64 wParam = 0, const QVariant& lParam = {});

    // One hook at a time; an empty function removes it.
    void SetHook(Hook hook) { hook_ = std::move(hook); }

    // Observers see every message sent or coming due, before the hook and
    // the receiver, and change nothing; any number beside the one hook.
    using Observer = std::function<void(const BusMessage& message)>;
    int AddObserver(Observer observer);
    void RemoveObserver(int id);

private:
    void deliverPosted(const BusMessage& message);

    struct Registration {
        Receiver handler;
        QMetaObject::Connection destroyed;
    };
    void notifyObservers(const BusMessage& message) const;

    std::map<ReceiverId, Registration> receivers_;
    Hook hook_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
};

} // namespace ipc
