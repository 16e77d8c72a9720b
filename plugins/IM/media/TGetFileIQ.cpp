/*
 * Sends a request and waits for one outcome: an accepting "set" caught by an extra listener, the
 * usual answer handled by the base class, or a time-out. Acceptance and time-out both drop the
 * listeners before they report.
 */
#include "TGetFileIQ.h"

#include "IMConstants.h"
#include "TJabberID.h"
#include "TJabberSession.h"

TGetFileIQ::TGetFileIQ(TJabberSession& session, int timeoutSeconds, TSignalCallback callback, const QString& id)
    : TJabberIQ(session, timeoutSeconds, std::move(callback), id), m_timeoutSeconds(timeoutSeconds)
{
}

TGetFileIQ::~TGetFileIQ()
{
    // The listener's callback captures this object, so it must not stay registered; -1 means there
    // is none.
    if (m_acceptListener >= 0)
        Session().UnRegisterCallback(m_acceptListener);
}

void TGetFileIQ::Send()
{
    const QString path = QStringLiteral("/packet/iq[@id=\"%1\"]").arg(Id());
    // Registered before sending, so that an early acceptance finds its listener.
    m_acceptListener = Session().RegisterCallback(path, [this](const QString&, TXMLTag* tag) {
        if (tag)
            AcceptCallback(tag);
    });
    TJabberIQ::Send();
}

void TGetFileIQ::AcceptCallback(TXMLTag* reply)
{
    // Only the contact asked accepts; its "result" and "error" go the usual way.
    if (reply->GetAttribute(QStringLiteral("type")) != u"set")
        return;
    const TJabberID from(reply->GetAttribute(QStringLiteral("from")));
    const TJabberID to(GetAttribute(QStringLiteral("to")));
    // The address part ignores case but the resource must match exactly: "Ann@host/Home" answers
    // for "ann@host/Home", "ann@host/home" does not.
    if (from.Jid().compare(to.Jid(), Qt::CaseInsensitive) != 0 || from.Resource() != to.Resource())
        return;
    Session().UnRegisterCallback(std::exchange(m_acceptListener, -1));
    StopListening();
    Report(IMConst::IQReplyEvent, reply);
}

void TGetFileIQ::Timeout()
{
    // Each call counts one tick; with a limit of 3, two calls return here and the third reports.
    if (++m_ticks < m_timeoutSeconds)
        return;
    if (m_acceptListener >= 0)
        Session().UnRegisterCallback(std::exchange(m_acceptListener, -1));
    StopListening();
    Report(IMConst::IQTimeoutEvent, this);
}
