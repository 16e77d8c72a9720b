#pragma once

#include "TSignalListener.h"

#include <QString>
#include <deque>
#include <memory>
#include <vector>

class TSignalDispatcher;

// A change of a signal's listeners requested while it delivers; applied in
// request order when the outermost delivery ends.
struct TChangeListEvent
{
    enum Kind { Add = 0, Remove = 1 };
    Kind kind;
    QString key;
    TSignalListener* listener;
    std::unique_ptr<TSignalListener> added;  // owned until an Add is applied
};

// A signal: listeners under key texts, in registration order. A plain
// signal calls every listener whose key occurs in the lower-cased event path
// (an empty key: every event). Listeners may register and unregister during
// a delivery; the change waits until the delivery ends, except that a
// listener unregistered meanwhile is not called any more, since whatever it
// calls into may already be gone.
class TSignal
{
public:
    TSignal();
    virtual ~TSignal();
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    // Creates a listener for the callback and adds it under the key; nullptr
    // when this signal takes no listeners of that kind.
    virtual TSignalListener* RegisterListener(const QString& key, TSignalCallback callback);
    // True when the listener joined now, false when it waits for the delivery to end.
    bool AddListener(const QString& key, std::unique_ptr<TSignalListener> listener);
    // True when the listener was removed and freed now; false when it is not
    // a listener of this signal or its removal waits for the delivery to end.
    bool DelListener(TSignalListener* listener);

    virtual void Invoke(const QString& event, TXMLTag* tag);

    int Count() const { return int(m_entries.size()); }
    // The key and listener of the index-th entry, for the console's dump.
    const QString& KeyAt(int index) const { return m_entries.at(size_t(index)).key; }
    const TSignalListener& ListenerAt(int index) const { return *m_entries.at(size_t(index)).listener; }
    // What kind of signal this is, as the console names it.
    virtual QString KindName() const { return QStringLiteral("TSignal"); }
    bool Delivering() const { return m_delivering > 0; }
    TSignalDispatcher* Dispatcher() const { return m_dispatcher; }
    void SetDispatcher(TSignalDispatcher* dispatcher) { m_dispatcher = dispatcher; }

protected:
    struct Entry
    {
        QString key;
        std::unique_ptr<TSignalListener> listener;
    };

    // Runs a listener call; an exception it raises is swallowed and gives false.
    template <typename Call>
    static bool CallGuarded(Call&& call)
    {
        try {
            call();
            return true;
        } catch (...) {
            return false;
        }
    }

    void BeginDelivery() { ++m_delivering; }
    // Ends one delivery; the outermost applies the queued changes.
    void EndDelivery();
    void ApplyQueuedChanges();

    std::vector<Entry> m_entries;

private:
    void Append(const QString& key, std::unique_ptr<TSignalListener> listener);
    void Erase(TSignalListener* listener);

    std::deque<TChangeListEvent> m_queue;
    int m_delivering = 0;
    TSignalDispatcher* m_dispatcher = nullptr;
};
