#include "TChatController.h"

#include "EAutomationError.h"
#include "IMConstants.h"
#include "MessageMatchers.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXPLite.h"


TChatController::TChatController(TJabberSession& session, TJabberChatList& list, const QString& jid, const QString& resource)
    : m_session(session), m_list(list), m_chatObject(std::make_shared<TMivoChat>())
{
    SetJID(resource.isEmpty() ? jid : jid + u'/' + resource);
    m_chatObject->SetChatController(this);
}

TChatController::~TChatController()
{
    *m_alive = false;
    m_session.UnRegisterCallback(m_listenerId);
    // The chat plug-ins hear of the end while the controller still exists;
    // a plug-in that keeps the object finds it bound to nothing.
    try {
        m_chatObject->Close();
    } catch (const EAutomationError& e) {
        qWarning("chat plug-in failed to close: %s", qUtf8Printable(e.Text()));
    }
    m_chatObject->SetChatController(nullptr);
}

void TChatController::SetJID(const QString& jid)
{
    m_session.UnRegisterCallback(std::exchange(m_listenerId, -1));
    const TJabberID parsed(jid);
    m_jid = parsed.Jid();
    m_resource = parsed.Resource();
    // The path selects by prefix, ignoring case; FromContact then keeps
    // only this contact, so "bob@x.com.other" or resource "R10" do not
    // reach the chat of "bob@x.com" or "R1".
    const QString path = QStringLiteral("/packet/message[@from=\"%1*\"]").arg(XPLiteQuote(jid.toLower()));
    m_listenerId = m_session.RegisterCallback(path, [this](const QString&, TXMLTag* tag) { MsgCallback(tag); });
}

bool TChatController::FromContact(const TXMLTag& tag) const
{
    const TJabberID from(tag.GetAttribute(QStringLiteral("from")));
    if (from.Jid().compare(m_jid, Qt::CaseInsensitive) != 0)
        return false;
    return m_resource.isEmpty() || from.Resource() == m_resource;
}

void TChatController::SetWindow(QObject* window)
{
    m_window = window;
    if (window)
        m_chatObject->FireNewWindow(TMessagingWindows::Current().WindowHandle(window));
}

QString TChatController::TakeSavedText()
{
    return std::exchange(SavedText, QString());
}

void TChatController::StartTimer(int seconds)
{
    m_timerLeft = seconds;
    m_timer = m_session.CreateTicker();
    m_timer->Start(IMConst::IQTickMs, [this] {
        if (--m_timerLeft > 0)
            return;
        m_timer->Stop();
        m_list.RemoveChat(this);
    });
}

void TChatController::StopTimer()
{
    if (m_timer)
        m_timer->Stop();
}

void TChatController::MsgCallback(TXMLTag* tag, bool replay)
{
    if (!tag || !FromContact(*tag))
        return;
    if (tag->QueryXPLiteTag(MatchXData()) || IsRoomTraffic(*tag) || tag->QueryXPLiteTag(MatchConference()))
        return;
    const TXMLTag* event = tag->QueryXPLiteTag(MatchEventAny());
    const bool notification = event && event->TagExists(QStringLiteral("composing")) && event->TagExists(QStringLiteral("id"));
    const QString type = tag->GetAttribute(QStringLiteral("type"));
    // A message the server refused, sent back without its body: only an
    // open window can say what happened to what the user sent.
    const bool bounce = type == u"error" && !tag->TagExists(QStringLiteral("body"));
    if ((notification || bounce) ? !OnMessage : !tag->TagExists(QStringLiteral("body")))
        return;
    if (type == u"groupchat")
        return;
    if (type != u"chat" && m_session.Prefs().GetInt(IMConst::PrefMsgTreatment) == 0 && !notification && !bounce)
        return;
    // The receipt goes once, when the message arrives, not again on replay.
    if (!replay && AsksForMessageEvent(*tag, QStringLiteral("delivered")))
        m_session.SendTag(BuildMessageEventReply(*tag, QStringLiteral("delivered")));
    if (m_session.Paused() && !replay) {
        const auto held = HeldMessageCopy(*tag);
        std::weak_ptr<bool> alive = m_alive;
        m_session.QueueEvent(IMConst::PacketListenerEvent, held.get(), [this, alive](const QString&, TXMLTag* copy) {
            if (alive.lock())
                MsgCallback(copy, true);
        });
        return;
    }
    if (OnMessage) {
        OnMessage(tag);
        return;
    }
    Queue.push_back(TXMLTag::CreateCopy(*tag));
    while (Queue.size() > size_t(IMConst::ChatQueueLimit))
        Queue.pop_front();
    m_session.FireEvent(IMConst::EvGuiChat, tag);
}
