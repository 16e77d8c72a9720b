/*
 * Filters incoming message packets and passes on those that are not chats. A packet that survives
 * the filters is held back while the session is paused, and otherwise goes to the controller
 * registered for its sender or out as a session event. A held copy runs through MsgCallback again
 * with replay set, so the filters apply once more, with the preferences and open chats of that
 * moment.
 */
#include "TJabberMsgList.h"

#include "IMConstants.h"
#include "MessageMatchers.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberResponder.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

#include <algorithm>

TJabberMsgList::TJabberMsgList(TJabberSession& session) : m_session(session)
{
    m_listenerId = m_session.RegisterCallback(QStringLiteral("/packet/message"),
                                              [this](const QString&, TXMLTag* tag) { MsgCallback(tag, false); });
}

TJabberMsgList::~TJabberMsgList()
{
    // The registered callback captures this object, so it must not outlive it.
    m_session.UnRegisterCallback(m_listenerId);
}

int TJabberMsgList::AddController(const QString& jid, TMsgController* controller)
{
    // A JID may be registered twice; FindJID then returns the earlier entry. Handles count up and
    // are not reused, so removing an old one cannot hit a newer window.
    m_entries.push_back({m_nextHandle, jid, controller});
    return m_nextHandle++;
}

void TJabberMsgList::RemoveController(int handle)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.Handle == handle; });
}

TMsgController* TJabberMsgList::FindJID(const QString& jid) const
{
    for (const Entry& e : m_entries)
        if (e.Jid.compare(jid, Qt::CaseInsensitive) == 0)
            return e.Controller;
    return nullptr;
}

TMsgController* TJabberMsgList::FindID(const QString& jid) const
{
    const TJabberID id(jid);
    if (TMsgController* controller = FindJID(id.Full()))
        return controller;
    return FindJID(id.Jid());
}

void TJabberMsgList::MsgCallback(TXMLTag* tag, bool replay)
{
    QString type = tag->GetAttribute(QStringLiteral("type"));
    if (type == u"groupchat" || type == u"chat")
        return;
    // "normal" and a missing type mean the same; the tests below see both as empty.
    if (type == u"normal")
        type.clear();
    if (tag->QueryXPLiteTag(MatchXData()) || tag->QueryXPLiteTag(MatchMucUser()) || tag->QueryXPLiteTag(MatchConference()))
        return;
    const QString body = tag->GetBasicText(QStringLiteral("body")).trimmed();
    if (body.isEmpty() && !tag->QueryXPLiteTag(MatchOob()))
        return;
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    const int treatment = m_session.Prefs().GetInt(IMConst::PrefMsgTreatment);
    // Treatment 2 drops the message if a chat is open with the sender's bare JID or with that very
    // resource.
    if (treatment == 2 && (m_session.ChatList().FindChat(from.Jid(), QString()) ||
                           m_session.ChatList().FindChat(from.Jid(), from.Resource())))
        return;
    // Treatment 1 drops plain messages except those with roster items; headlines and errors still
    // pass.
    if (treatment == 1 && type.isEmpty() && !tag->QueryXPLiteTag(MatchRosterX2()))
        return;
    // Done before the pause check and skipped on replay, so an attachment is received once, even
    // during a pause.
    if (!replay && tag->TagExists(QStringLiteral("attachment")))
        TMessagingWindows::Current().ReceiveAttachmentMessage(*tag);
    if (m_session.Paused() && !replay) {
        m_session.QueueEvent(IMConst::PacketListenerEvent, HeldMessageCopy(*tag).get(),
                             [this](const QString&, TXMLTag* copy) { MsgCallback(copy, true); });
        return;
    }
    // A held message has returned above, so its sender gets "delivered" only after the replay.
    if (AsksForMessageEvent(*tag, QStringLiteral("delivered")))
        m_session.SendTag(BuildMessageEventReply(*tag, QStringLiteral("delivered")));
    if (type == u"headline") {
        m_session.FireEvent(IMConst::EvGuiHeadline, tag);
    } else if (TMsgController* controller = FindID(from.Full())) {
        controller->MsgCallback(tag, 0);
    } else {
        m_session.FireEvent(IMConst::EvGuiMsgEvent, tag);
    }
}
