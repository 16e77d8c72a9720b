/*
 * Ties a session callback for "get" queries of one namespace to the lifetime of an object; the
 * session must outlive it, since the destructor unregisters there.
 */
#include "TJabberResponder.h"

#include "TJabberSession.h"
#include "TXPLite.h"

TJabberResponder::TJabberResponder(TJabberSession& session, const QString& ns) : m_session(session)
{
    const QString path = QStringLiteral("/packet/iq[@type=\"get\"]/query[@xmlns=\"%1\"]").arg(XPLiteQuote(ns));
    m_listenerId = m_session.RegisterCallback(path, [this](const QString& event, TXMLTag* tag) { iqCallback(event, tag); });
}

TJabberResponder::~TJabberResponder()
{
    m_session.UnRegisterCallback(m_listenerId);
}
