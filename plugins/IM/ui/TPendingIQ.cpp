#include "TPendingIQ.h"

#include "TJabberIQ.h"
#include "TJabberSession.h"

TPendingIQ::~TPendingIQ()
{
    Cancel();
}

void TPendingIQ::Cancel()
{
    delete std::exchange(m_iq, nullptr);
}

TJabberIQ* TPendingIQ::Create(TJabberSession& session, int timeoutSeconds, const QString& type, const QString& to, const QString& ns,
                              TSignalCallback callback, const QString& queryName)
{
    Cancel();
    m_iq = new TJabberIQ(
        session, timeoutSeconds,
        [this, callback = std::move(callback)](const QString& event, TXMLTag* reply) {
            m_iq = nullptr;
            callback(event, reply);
        },
        session.GenerateID());
    m_iq->SetType(type);
    m_iq->SetDestination(to);
    m_iq->SetNamespace(ns);
    if (queryName != QStringLiteral("query"))
        m_iq->Query()->SetName(queryName);
    return m_iq;
}
