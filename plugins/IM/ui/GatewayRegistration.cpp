/*
 * Announces and sends gateway registrations, repeats waiting subscription requests, and keeps at
 * most one presence callback per watch.
 */
#include "GatewayRegistration.h"

#include "IMRoutines.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

void FireTransportEvent(TJabberSession& session, const QString& serviceJid)
{
    TXMLTag transport(QStringLiteral("transport"));
    transport.SetAttribute(QStringLiteral("jid"), serviceJid);
    transport.SetAttribute(QStringLiteral("name"), QString());
    session.FireEvent(QStringLiteral("/session/transport"), &transport);
}

void SendRegistration(TJabberSession& session, TJabberIQ& iq, const QString& key, const QString& serviceJid)
{
    if (!key.isEmpty())
        iq.Query()->AddBasicTag(QStringLiteral("key"), key);
    // Listeners learn of the registration before its reply, also when it then fails.
    FireTransportEvent(session, serviceJid);
    iq.Send();
}

void RenewGatewaySubscriptions(TJabberSession& session, const QString& gatewayJid)
{
    for (int i = 0; i < session.Roster().Count(); ++i) {
        const TJabberRosterItem* item = session.Roster().Items(i);
        // The domain is compared as a whole, so gatewayJid must be the bare domain: with a
        // resource appended it would match nothing.
        if (item->Ask == QStringLiteral("subscribe") && item->JabberID.Domain() == gatewayJid)
            SendSubscribe(item->JabberID.Jid(), session);
    }
}

void TPresenceWatch::Start(TJabberSession& session, TPresenceCallback callback)
{
    // The watch holds a single id; without this a second Start would leave the first callback
    // registered.
    Stop();
    m_session = &session;
    m_id = session.RegisterPresenceCallback(std::move(callback));
}

void TPresenceWatch::Stop()
{
    // The session must outlive an active watch, as its pointer is used here. Resetting the id
    // makes a repeated Stop, such as the destructor's, do nothing.
    if (m_id >= 0 && m_session)
        m_session->UnRegisterCallback(m_id);
    m_id = -1;
}
