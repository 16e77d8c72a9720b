#pragma once

#include "TSignalListener.h"

#include <QObject>
#include <QString>

class TJabberIQ;
class TJabberSession;

// The one request a window waits for. Freeing the holder (or starting the
// next request) cancels a request that has not reported, so that no reply
// reaches a window that is gone; the holder forgets the request before the
// callback runs.
//
// A request that cannot be answered does not wait for its time limit: made
// without a connection, or still on its way when the connection ends, it
// reports IMConst::IQDisconnectedEvent. A stream whose login has not
// finished counts as no connection: nothing is written on it. That report
// comes from the event loop, never from inside the session's own disconnect
// handling or the caller's Create, so the window has finished what it was
// doing (and may open a box) when it hears of it.
class TPendingIQ
{
public:
    TPendingIQ() = default;
    ~TPendingIQ();
    TPendingIQ(const TPendingIQ&) = delete;
    TPendingIQ& operator=(const TPendingIQ&) = delete;

    // A new request of that type, namespace and addressee; query element
    // "query" unless named otherwise. Not sent yet.
    TJabberIQ* Create(TJabberSession& session, int timeoutSeconds, const QString& type, const QString& to, const QString& ns,
                      TSignalCallback callback, const QString& queryName = QStringLiteral("query"));
    void Cancel();
    bool Pending() const { return m_iq != nullptr; }
    TJabberIQ* Request() const { return m_iq; }

    // What to tell the user of a request that came back without a reply:
    // the missing connection when that was the cause, `otherwise` else.
    static QString FailureText(const QString& event, const QString& otherwise);
    // For a window that says nothing of a time-out: shows 会话尚未连接 when
    // the missing connection was the cause.
    static void ToastIfDisconnected(const QString& event);
    // True, with 会话尚未连接 shown, when the session is not logged in: how a
    // window refuses to write to the server without waiting for a reply.
    static bool RefuseWithoutLogin(const TJabberSession* session);

private:
    void Forget();
    void ReportUnanswerable();

    TJabberIQ* m_iq = nullptr;
    TJabberSession* m_session = nullptr;
    int m_disconnectListener = -1;
    // Tells a deferred report which request it was meant for.
    quint64 m_round = 0;
    // Deferred reports go with the holder.
    QObject m_deferred;
};
