/*
 * Answers presence subscription requests, reports refused ones, removes gateway registrations and
 * shows notices of contacts coming and going. TSubController works from session callbacks: the
 * gateways it collects from session events are the ones Subscribe later approves without asking.
 * TNotifyController follows one session at a time and checks pause, blocking and rooms before it
 * notifies. Both capture themselves in their callbacks and so unregister them when destroyed.
 */
#include "TSubController.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

TSubController::TSubController(TJabberSession& session) : m_session(session)
{
    auto path = [](const char* type) { return QStringLiteral("/packet/presence[@type=\"%1\"]").arg(QLatin1String(type)); };
    // The ids are kept so that the destructor can unregister each callback.
    m_listeners[0] = m_session.RegisterCallback(path("subscribe"), [this](const QString&, TXMLTag* tag) { Subscribe(tag); });
    m_listeners[1] = m_session.RegisterCallback(path("subscribed"), [](const QString&, TXMLTag*) {});
    m_listeners[2] = m_session.RegisterCallback(path("unsubscribe"), [](const QString&, TXMLTag*) {});
    m_listeners[3] = m_session.RegisterCallback(path("unsubscribed"), [this](const QString&, TXMLTag* tag) { Unsubscribed(tag); });
    m_listeners[4] = m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) { SessionCallback(event, tag); });
}

TSubController::~TSubController()
{
    for (const int id : m_listeners)
        m_session.UnRegisterCallback(id);
}

void TSubController::Subscribe(TXMLTag* tag)
{
    if (!tag)
        return;
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    const QString bare = from.Jid();
    // A gateway the user registered with is approved whatever the preference says, and the answer
    // goes to the full JID it wrote from, not the bare one.
    if (m_transports.contains(bare)) {
        SendSubscribed(from.Full(), m_session);
        return;
    }
    const int level = m_session.Prefs().GetInt(IMConst::PrefS10nAutoAccept);
    const TJabberRosterItem* contact = m_session.Roster().Find(bare);
    // A blocked sender is never approved behind the user's back: the request
    // goes the way a manual one does, where blocking is honoured.
    if (level <= 0 || (level == 1 && !contact) || m_session.IsBlockedID(from)) {
        m_session.FireEvent(IMConst::EvGuiSubscribe, tag);
        return;
    }
    const QString subscription = contact ? contact->Subscription : QString();
    // With no subscription either way, the client asks for one in return and approves this one.
    // With "to" the user already sees the contact, so approval alone is enough; with any other
    // value, such as "both", nothing is sent.
    if (!contact || subscription.isEmpty() || subscription == u"none") {
        SendSubscribe(bare, m_session);
        SendSubscribed(bare, m_session);
    } else if (subscription == u"to") {
        SendSubscribed(bare, m_session);
    }
}

void TSubController::Unsubscribed(TXMLTag* tag)
{
    if (!tag)
        return;
    const QString bare = TJabberID(tag->GetAttribute(QStringLiteral("from"))).Jid();
    TJabberRosterItem* contact = m_session.Roster().Find(bare);
    // Only a contact whose request is still waiting counts as a refusal. One who withdraws an
    // earlier approval stays in the roster, without a toast.
    if (!contact || contact->Ask != u"subscribe")
        return;
    TMessagingWindows::Current().ShowToast(IMSub::RefusedText.arg(bare), IMConst::ToastImage);
    contact->Remove();
}

void TSubController::SessionCallback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::EvSessionTransport && tag)
        m_transports << TJabberID(tag->GetAttribute(QStringLiteral("jid"))).Jid();
}

void RemoveTransport(TJabberSession& session, const QString& jid, bool quiet)
{
    // A quiet call skips the question; otherwise a declined one ends here, before any request
    // exists.
    if (!quiet && !TMessagingWindows::Current().Confirm(IMSub::RemoveQuestion, IMSub::ConfirmCaption, false))
        return;
    // The request frees itself after reporting, as a pending removal should.
    auto* iq = new TJabberIQ(session, IMConst::ServiceTimeoutSeconds, [](const QString& event, TXMLTag* reply) {
        QString text = IMSub::DoneText;
        // The timeout is told by the event name, so it is tested before the reply is looked at.
        if (event == IMConst::IQTimeoutEvent)
            text = IMSub::TimeoutText;
        else if (reply && reply->GetAttribute(QStringLiteral("type")) == u"error")
            text = IMSub::ErrorText;
        TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
    }, session.GenerateID());
    iq->SetType(QStringLiteral("set"));
    iq->SetNamespace(IMConst::IqRegisterNS);
    iq->SetDestination(jid);
    iq->Query()->AddTag(QStringLiteral("remove"));
    iq->Send();
}

TNotifyController::~TNotifyController()
{
    if (m_session)
        m_session->UnRegisterCallback(m_listenerId);
}

void TNotifyController::SetSession(TJabberSession& session)
{
    // The old callback goes first, while m_session and m_listenerId still belong together; both
    // are overwritten next.
    if (m_session)
        m_session->UnRegisterCallback(m_listenerId);
    m_session = &session;
    m_listenerId = session.RegisterPresenceCallback(TSignalCallback([this](const QString& event, TXMLTag* tag) { Callback(event, tag); }));
}

void TNotifyController::Callback(const QString& event, TXMLTag* tag)
{
    if (!m_session || !tag)
        return;
    TJabberSession& session = *m_session;
    if (session.Paused()) {
        // The queued event comes back through this method, so blocking, room and roster are
        // checked as they stand at delivery.
        session.QueueEvent(event, tag, [this](const QString& e, TXMLTag* t) { Callback(e, t); });
        return;
    }
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    const QString bare = from.Jid();
    TMessagingWindows& windows = TMessagingWindows::Current();
    if (session.IsBlocked(bare) || windows.IsRoom(bare))
        return;
    const TJabberRosterItem* contact = session.Roster().Find(bare);
    // Falls back to the user part of the JID when the sender is not in the roster or has no
    // nickname.
    const QString name = contact && !contact->Nickname().isEmpty() ? contact->Nickname() : from.User();
    if (event == IMConst::EvPresOnline)
        DoNotify(session, nullptr, IMConst::PrefNotifyOnline, name + IMSub::OnlineText, IMConst::ImageOnline);
    else if (event == IMConst::EvPresOffline)
        DoNotify(session, nullptr, IMConst::PrefNotifyOffline, name + IMSub::OfflineText, IMConst::ImageOffline);
    else if (event != IMConst::EvPresAvailable && event != IMConst::EvPresErrorEvent)
        windows.DebugMsg(QStringLiteral("Unknown notify event: ") + event);
}
