#pragma once

#include <QString>
#include <functional>

class TXMLTag;

// A listener of ordinary events: called with the event as dispatched and the
// event's tag (nullptr when there is none), which stays its dispatcher's.
using TSignalCallback = std::function<void(const QString& event, TXMLTag* tag)>;

// One registered listener. Its id comes from one process-wide counter that
// starts at 0, so ids are never reused while the process runs.
class TSignalListener
{
public:
    explicit TSignalListener(TSignalCallback callback);
    virtual ~TSignalListener();
    TSignalListener(const TSignalListener&) = delete;
    TSignalListener& operator=(const TSignalListener&) = delete;

    int Id() const { return m_id; }
    const TSignalCallback& Callback() const { return m_callback; }

    // Set once the listener has been unregistered, also while its removal
    // waits for a delivery to end: it is not called any more.
    // Who registered the listener, as the console's dispatcher dump names it.
    const QString& Owner() const { return m_owner; }
    void SetOwner(const QString& owner) { m_owner = owner; }

    bool Removed() const { return m_removed; }
    void MarkRemoved() { m_removed = true; }

private:
    int m_id;
    TSignalCallback m_callback;
    QString m_owner;
    bool m_removed = false;
};
