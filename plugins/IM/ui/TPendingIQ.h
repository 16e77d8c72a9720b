#pragma once

#include "TSignalListener.h"

#include <QString>

class TJabberIQ;
class TJabberSession;

// The one request a window waits for. Freeing the holder (or starting the
// next request) cancels a request that has not reported, so that no reply
// reaches a window that is gone; the holder forgets the request before the
// callback runs.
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

private:
    TJabberIQ* m_iq = nullptr;
};
