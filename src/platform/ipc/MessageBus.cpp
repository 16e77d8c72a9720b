/*
 * Delivers messages to handlers looked up by the receiver's address. Send runs observers and the
 * handler within the call and returns the answer; Post goes through the application's event queue,
 * and the hook may stop it there. Handlers, hook and observers may change the registrations while
 * they run, so each is copied before it is called.
 */
#include "MessageBus.h"

#include <QCoreApplication>

namespace ipc {

MessageBus& MessageBus::Instance()
{
    static MessageBus bus;
    return bus;
}

void MessageBus::Register(QObject* receiver, Receiver handler)
{
    // Also drops the old destroyed connection, so registering again does not pile up connections.
    Unregister(receiver);
    const ReceiverId id = IdOf(receiver);
    // The receiver itself is the context: the lambda cannot outlive it.
    QMetaObject::Connection destroyed =
        QObject::connect(receiver, &QObject::destroyed, receiver, [this, id] { receivers_.erase(id); });
    receivers_[id] = Registration{std::move(handler), destroyed};
}

void MessageBus::Unregister(const QObject* receiver)
{
    const auto it = receivers_.find(IdOf(receiver));
    if (it == receivers_.end())
        return;
    QObject::disconnect(it->second.destroyed);
    receivers_.erase(it);
}

qint64 MessageBus::Send(ReceiverId to, quint32 message, qint64 wParam, const QVariant& lParam)
{
    // Observers run before the lookup, so a receiver that one of them unregisters is not called.
    notifyObservers(BusMessage{to, message, wParam, lParam});
    const auto it = receivers_.find(to);
    if (it == receivers_.end())
        return 0;
    // A copy: the receiver may unregister itself while it runs.
    const Receiver handler = it->second.handler;
    return handler(BusMessage{to, message, wParam, lParam});
}

void MessageBus::Post(ReceiverId to, quint32 message, qint64 wParam, const QVariant& lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    BusMessage posted{to, message, wParam, lParam};
    // With the application object as context, delivery runs in its thread whichever thread posted.
    // The message is captured by value because the caller's arguments are gone by then.
    QMetaObject::invokeMethod(app, [this, posted] { deliverPosted(posted); }, Qt::QueuedConnection);
}

void MessageBus::deliverPosted(const BusMessage& message)
{
    notifyObservers(message);
    bool handled = false;
    if (hook_) {
        const Hook hook = hook_;
        hook(message, handled);
    }
    if (!handled) {
        // Looked up only when due: a message whose receiver has unregistered since posting is
        // dropped.
        const auto it = receivers_.find(message.receiver);
        if (it != receivers_.end()) {
            const Receiver handler = it->second.handler;
            handler(message);
        }
    }
}

int MessageBus::AddObserver(Observer observer)
{
    const int id = nextObserver_++;
    observers_[id] = std::move(observer);
    return id;
}

void MessageBus::RemoveObserver(int id)
{
    observers_.erase(id);
}

void MessageBus::notifyObservers(const BusMessage& message) const
{
    if (observers_.empty())
        return;
    // A copy: an observer may remove itself or others.
    const auto observers = observers_;
    // An observer removed during this round is still called once from the copy.
    for (const auto& [id, observer] : observers)
        observer(message);
}

} // namespace ipc
