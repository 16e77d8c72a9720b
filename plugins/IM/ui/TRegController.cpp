/*
 * Turns two signals of the session into a call of StartWizard: a direct registration event, and a
 * 407 presence error from a watched JID. Each watch is a TRegProxy in m_pending with its own
 * listener, removed when it fires or when the controller goes. SetSession has to come first, since
 * watches asked for without a session are dropped.
 */
#include "TRegController.h"

#include "StanzaErrors.h"
#include "TJabberID.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

struct TRegController::TRegProxy
{
    QString Jid;
    bool Full = false;
    int ListenerId = -1;
};

TRegController::TRegController() = default;

TRegController::~TRegController()
{
    if (m_session) {
        m_session->UnRegisterCallback(m_listenerId);
        for (const auto& proxy : m_pending)
            m_session->UnRegisterCallback(proxy->ListenerId);
    }
}

void TRegController::SetSession(TJabberSession& session)
{
    m_session = &session;
    m_listenerId = session.RegisterCallback(QStringLiteral("/session/register"), [this](const QString&, TXMLTag* tag) {
        if (tag)
            Start(tag->GetAttribute(QStringLiteral("jid")));
    });
}

void TRegController::MonitorImplicitRegJID(const QString& jid, bool full)
{
    if (!m_session)
        return;
    auto proxy = std::make_unique<TRegProxy>();
    proxy->Jid = jid;
    proxy->Full = full;
    // The listener keeps this plain pointer. It stays valid while m_pending grows, because the
    // vector moves the unique_ptrs and not the proxies.
    TRegProxy* raw = proxy.get();
    // The filter's quoted value cannot hold a quote: such a JID is no JID.
    if (jid.contains(u'"'))
        return;
    const QString path = QStringLiteral("/packet/presence[@type=\"error\"][@from=\"%1\"]").arg(jid);
    raw->ListenerId = m_session->RegisterCallback(path, [this, raw](const QString&, TXMLTag* tag) { Fired(raw, tag); });
    m_pending.push_back(std::move(proxy));
}

void TRegController::Fired(TRegProxy* proxy, TXMLTag* tag)
{
    // Other presence errors leave the watch in place, so a later 407 still fires it.
    if (!tag || StanzaErrorCode(*tag) != 407)
        return;
    // For the JID a@gate/home the target is "gate", or the whole JID when Full is set.
    const QString target = proxy->Full ? proxy->Jid : TJabberID(proxy->Jid).Domain();
    // The listener goes before anything else runs, so it fires once.
    m_session->UnRegisterCallback(proxy->ListenerId);
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [proxy](const auto& p) { return p.get() == proxy; });
    std::unique_ptr<TRegProxy> keep;
    if (it != m_pending.end()) {
        // Holds the proxy until the function returns, after its entry has left the list.
        keep = std::move(*it);
        m_pending.erase(it);
    }
    // Last, because the wizard callback may add watches and so change m_pending.
    Start(target);
}

void TRegController::Start(const QString& jid)
{
    if (jid.isEmpty())
        return;
    // Recorded even when a wizard is set, and repeated JIDs are kept.
    Started << jid;
    if (StartWizard)
        StartWizard(jid);
}
