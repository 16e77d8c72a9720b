/*
 * Turns session events into window actions. The constructor registers one callback with the
 * session and the destructor removes it, so the session, held by reference, must outlive this
 * object. SessionCallback picks a branch by exact event name and ignores other events; a
 * subscription request goes on to Subscribe, which may drop it before any window shows.
 */
#include "TGUIFactory.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberEvent.h"
#include "TJabberID.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

TGUIFactory::TGUIFactory(TJabberSession& session) : m_session(session)
{
    m_listenerId = m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) { SessionCallback(event, tag); });
}

TGUIFactory::~TGUIFactory()
{
    m_session.UnRegisterCallback(m_listenerId);
}

void TGUIFactory::SessionCallback(const QString& event, TXMLTag* tag)
{
    if (!tag)
        return;
    TMessagingWindows& windows = TMessagingWindows::Current();
    if (event == IMConst::EvGuiChat) {
        const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
        m_session.AddRecentContact(from.Jid(), from.Resource());
        // Bit 0x04 of the preference turns the third argument of StartChat off: a value of 5 gives
        // false, a value of 1 gives true.
        const int bits = m_session.Prefs().GetInt(IMConst::PrefNotifyNewChat);
        const TMessagingWindows::ChatWindow chat = windows.StartChat(from.Jid(), from.Resource(), (bits & 0x04) == 0);
        DoNotify(m_session, chat.Window, IMConst::PrefNotifyNewChat, IMConst::TextChatFrom + chat.ContactName, IMConst::ImageNewChat);
    } else if (event == IMConst::EvGuiHeadline) {
        std::unique_ptr<TJabberEvent> headline = CreateJabberEvent(*tag);
        // Copied out first: in one call the event could be moved away before its text is read.
        const QString text = headline->Text;
        windows.LogEvent(std::move(headline), text, IMConst::ImageHeadline);
        if (!windows.MsgQueueVisible())
            windows.ShowDockable();
    } else if (event == IMConst::EvGuiMsgEvent) {
        Deliver(CreateJabberEvent(*tag), m_session);
    } else if (event == IMConst::EvPresError) {
        if (m_session.Roster().Find(tag->GetAttribute(QStringLiteral("from"))) &&
            m_session.Prefs().GetBool(IMConst::PrefRosterPresErrors)) {
            windows.ShowInvalidRoster();
            windows.AddPacket(*tag);
        }
    } else if (event == IMConst::EvGuiSubscribe) {
        Subscribe(*tag);
    }
}

void TGUIFactory::Subscribe(const TXMLTag& tag)
{
    const TJabberID from(tag.GetAttribute(QStringLiteral("from")));
    const QString bare = from.Jid();
    const TJabberRosterItem* contact = m_session.Roster().Find(bare);
    // With "from" or "both" the contact already receives the user's presence, so there is nothing
    // left to authorise.
    if (contact && (contact->Subscription == u"from" || contact->Subscription == u"both"))
        return;
    if (m_session.IsBlockedID(from) || IsMSNGatewayJID(bare))
        return;
    TMessagingWindows& windows = TMessagingWindows::Current();
    // The groups are filled in only while the window has none, so later requests keep the list.
    if (windows.SubscribeGroups().isEmpty()) {
        QStringList groups = m_session.Roster().Groups;
        RemoveReservedGroups(groups, m_session);
        windows.SetSubscribeGroups(groups);
    }
    // A repeated request adds no second row, yet still notifies and shows the window again.
    if (!windows.SubscribeHasRow(bare))
        windows.AddSubscribeRow(from.User(), bare, contact);
    DoNotify(m_session, nullptr, IMConst::PrefNotifyS10n, bare + IMConst::TextAsksAuthorisation, IMConst::ImageSubscribe);
    windows.ShowSubscribe(IMConst::SubscribeCaption);
}
