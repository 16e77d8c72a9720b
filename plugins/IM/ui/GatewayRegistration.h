#pragma once

#include "TPresenceSignal.h"

#include <QString>

class TJabberIQ;
class TJabberSession;

// What both gateway registration windows do around a registration.

// Tells the session's listeners that a registration with the service is
// being sent ("/session/transport"), before its reply.
void FireTransportEvent(TJabberSession& session, const QString& serviceJid);
// Adds the service's registration key (when it gave one), tells the
// listeners, then sends the registration request.
void SendRegistration(TJabberSession& session, TJabberIQ& iq, const QString& key, const QString& serviceJid);
// Asks again for the presence of the gateway's contacts whose request waited.
void RenewGatewaySubscriptions(TJabberSession& session, const QString& gatewayJid);

// The presence listener a registration window keeps until the gateway shows
// itself; removed when stopped or freed.
class TPresenceWatch
{
public:
    TPresenceWatch() = default;
    ~TPresenceWatch() { Stop(); }
    TPresenceWatch(const TPresenceWatch&) = delete;
    TPresenceWatch& operator=(const TPresenceWatch&) = delete;

    void Start(TJabberSession& session, TPresenceCallback callback);
    void Stop();
    bool Active() const { return m_id >= 0; }

private:
    TJabberSession* m_session = nullptr;
    int m_id = -1;
};
