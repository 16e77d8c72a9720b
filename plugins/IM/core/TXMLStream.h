#pragma once

#include "TSignalListener.h"
#include "TStreamEnd.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class TJabberProfile;
class TParseThread;
class TXMLTag;

// The connection of a messaging session to its server: opens it for a
// profile, sends XML text and reports, on the GUI thread, "connected",
// "disconnected", "commerror", "commtimeout" and "xml" (with a received
// element) to its listeners, and the raw traffic to a data callback. Each
// connection receives on a worker thread (TParseThread) that the stream owns
// and stops when it goes.
//
// A listener must not delete the stream while it is being called; a session
// that ends its stream on "disconnected" uses deleteLater().
class TXMLStream : public QObject
{
    Q_OBJECT
public:
    // direction 0 received, 1 sent
    using DataCallback = std::function<void(int direction, const QString& text)>;

    explicit TXMLStream(const QString& rootTagName, QObject* parent = nullptr);
    ~TXMLStream() override;

    void RegisterStreamCallback(TSignalCallback callback);
    void SetDataCallback(DataCallback callback);
    // Drops every listener and the data callback: a stream its owner has
    // given up reports nothing more.
    void ClearListeners();

    // Starts connecting; the outcome arrives later as an event. The profile
    // may be adjusted (a system proxy that is off becomes no proxy).
    virtual void Connect(TJabberProfile& profile) = 0;
    virtual void Send(const QString& text) = 0;
    virtual void Disconnect() = 0;
    // Sends the tag's XML; the tag stays the caller's.
    void SendTag(const TXMLTag& tag);

    bool Active() const { return m_active; }
    const QString& LocalAddress() const { return m_localAddress; }
    const QString& RootTagName() const { return m_rootTagName; }
    // Why the last connection failed or ended; empty while it is sound.
    QString ErrorText() const;
    // How the last connection ended, as far as its reader knows.
    TStreamEnd EndCause() const;

protected slots:
    // Turns a code of the worker into events: 8025 and 8034 here, the rest
    // in the transport.
    virtual void StreamMessage(int code);

protected:
    // Calls every listener in order, then frees the tag.
    void DoCallbacks(const QString& event, std::unique_ptr<TXMLTag> tag = nullptr);
    void CallListeners(const QString& event, TXMLTag* tag);
    void DoDataCallback(int direction, const QString& text);
    // Hands every waiting log line of the worker to the data callback.
    void FlushLogLines();
    bool HasDataCallback() const { return bool(m_dataCallback); }

    // Starts the worker on a thread of its own; its codes reach StreamMessage.
    void StartWorker(std::unique_ptr<TParseThread> worker);
    TParseThread* Worker() const { return m_worker.get(); }
    // Stops the worker and waits for its thread.
    void ReleaseWorker();
    // The connection has ended: inactive, the worker released, then the
    // event (when not empty) and "disconnected" to the listeners.
    virtual void Closed(const QString& event);

    bool m_active = false;
    QString m_localAddress;

private:
    std::vector<TSignalCallback> m_listeners;
    DataCallback m_dataCallback;
    QString m_rootTagName;
    QString m_lastError;
    TStreamEnd m_lastEndCause = TStreamEnd::Unknown;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<TParseThread> m_worker;
};
