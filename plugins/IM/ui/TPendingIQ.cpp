/*
 * Follows one request from Create to its report and sees to it that a lost connection is reported
 * as well. Create drops the previous request, wires the reply callback and a disconnect listener,
 * and returns the request for the caller to complete. A report, Cancel and the next Create all
 * pass through Forget, which removes the listener and raises m_round, making older deferred
 * reports void.
 */
#include "TPendingIQ.h"

#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"

#include <QTimer>

TPendingIQ::~TPendingIQ()
{
    Cancel();
}

void TPendingIQ::Cancel()
{
    Forget();
    delete std::exchange(m_iq, nullptr);
}

void TPendingIQ::Forget()
{
    ++m_round;
    if (m_session && m_disconnectListener >= 0)
        m_session->UnRegisterCallback(m_disconnectListener);
    m_disconnectListener = -1;
    m_session = nullptr;
}

TJabberIQ* TPendingIQ::Create(TJabberSession& session, int timeoutSeconds, const QString& type, const QString& to, const QString& ns,
                              TSignalCallback callback, const QString& queryName)
{
    Cancel();
    m_iq = new TJabberIQ(
        session, timeoutSeconds,
        [this, callback = std::move(callback)](const QString& event, TXMLTag* reply) {
            // Nulled without a delete, and before the callback: the callback may call Create
            // again, whose Cancel would otherwise delete the request that is just reporting.
            m_iq = nullptr;
            Forget();
            callback(event, reply);
        },
        session.GenerateID());
    m_iq->SetType(type);
    m_iq->SetDestination(to);
    m_iq->SetNamespace(ns);
    if (queryName != QStringLiteral("query"))
        m_iq->Query()->SetName(queryName);
    m_session = &session;
    m_disconnectListener = session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag*) {
        if (event == IMConst::EvDisconnected)
            ReportUnanswerable();
    });
    if (!session.LoggedIn()) {
        m_iq->Withhold();
        ReportUnanswerable();
    }
    return m_iq;
}

void TPendingIQ::ReportUnanswerable()
{
    QTimer::singleShot(0, &m_deferred, [this, round = m_round] {
        // A report deferred in round 4 finds round 5 or later once the request was answered,
        // cancelled or replaced, and does nothing.
        if (round == m_round && m_iq)
            m_iq->Abandon(IMConst::IQDisconnectedEvent);
    });
}

bool TPendingIQ::RefuseWithoutLogin(const TJabberSession* session)
{
    // A null session counts as not logged in.
    if (session && session->LoggedIn())
        return false;
    TMessagingWindows::Current().ShowToast(IMConst::ErrNotConnected, IMConst::ToastImage);
    return true;
}

void TPendingIQ::ToastIfDisconnected(const QString& event)
{
    if (event == IMConst::IQDisconnectedEvent)
        TMessagingWindows::Current().ShowToast(IMConst::ErrNotConnected, IMConst::ToastImage);
}

QString TPendingIQ::FailureText(const QString& event, const QString& otherwise)
{
    return event == IMConst::IQDisconnectedEvent ? IMConst::ErrNotConnected : otherwise;
}
