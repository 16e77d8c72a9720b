#pragma once

#include "TSignalListener.h"
#include "TTicker.h"
#include "TXMLTag.h"

#include <QString>
#include <memory>

class TJabberSession;

// One request-reply exchange: an "iq" element with one "query" child, sent
// once. The reply (found by its id) or, after the time-out, the lack of one
// is reported to the callback exactly once, as ("xml", reply) or
// ("timeout", nullptr); the request then frees itself, so the callback must
// forget its pointer before anything else. Create it with new: it owns
// itself from Send on. A request sent without a callback listens for
// nothing and is freed by its creator. Freeing a request that has not
// reported cancels it without a call.
class TJabberIQ : public TXMLTag
{
public:
    TJabberIQ(TJabberSession& session, int timeoutSeconds, TSignalCallback callback, const QString& id);
    ~TJabberIQ() override;

    void SetNamespace(const QString& ns) { m_namespace = ns; }
    void SetType(const QString& type) { m_type = type; }
    // Empty: to the server.
    void SetDestination(const QString& jid) { m_destination = jid; }
    const QString& Id() const { return m_id; }
    TXMLTag* Query() const { return m_query; }
    TJabberSession& Session() const { return m_session; }
    int ElapsedSeconds() const { return m_elapsed; }

    // Completes the element, starts listening for the reply and the clock,
    // and writes the element to the session's stream. Without a stream
    // nothing is written and the request reports its time-out in due course.
    void Send();
    // Keeps Send from writing or waiting: for a request refused before it
    // goes out, which its creator reports with Abandon.
    void Withhold() { m_withheld = true; }
    // Reports (event, nullptr) now and frees the request: for a request that
    // can no longer be answered. The clock and the reply listener stop first.
    void Abandon(const QString& event);
    // Sends a "get" with an empty query of the namespace to the server.
    static void SendGet(TJabberSession& session, const QString& ns, int timeoutSeconds, TSignalCallback callback);

protected:
    // Each tick of the one-second clock; reports the time-out when due. A
    // derived request may replace it.
    virtual void Timeout();
    // Reports once and frees the request.
    void Report(const QString& event, TXMLTag* reply);
    void StopListening();

private:
    void IqCallback(TXMLTag* reply);
    // Only a result or error from the addressee answers the request.
    bool IsReply(const TXMLTag& packet) const;

    QString m_id;
    TJabberSession& m_session;
    TSignalCallback m_callback;
    int m_listenerId = -1;
    std::unique_ptr<TTicker> m_timer;
    int m_elapsed = 0;
    int m_timeout;
    QString m_namespace;
    QString m_type;
    QString m_destination;
    TXMLTag* m_query;  // child
    bool m_registered = false;
    bool m_withheld = false;
};
