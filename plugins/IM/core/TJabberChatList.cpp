/*
 * Keeps the open one-to-one chats and opens one when a message arrives that no chat covers. A
 * session callback, registered for the object's whole life, filters incoming messages and hands
 * the first one to the new controller. Lookups compare the strings that Key builds, so adding,
 * finding and renaming must all go through it. The list is a plain vector in order of creation and
 * is searched from the front.
 */
#include "TJabberChatList.h"

#include "IMConstants.h"
#include "MessageMatchers.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberSession.h"
#include "TPrefController.h"

#include <algorithm>

TJabberChatList::TJabberChatList(TJabberSession& session) : m_session(session)
{
    m_listenerId = m_session.RegisterCallback(QStringLiteral("/packet/message"), [this](const QString&, TXMLTag* tag) { MsgCallback(tag); });
}

TJabberChatList::~TJabberChatList()
{
    // The callback holds `this`, so it must not outlive the list.
    m_session.UnRegisterCallback(m_listenerId);
}

QString TJabberChatList::Key(const QString& jid, const QString& resource)
{
    // Only the bare JID is lowercased: "User@Host" with "Home" gives "user@host/Home". A resource
    // inside `jid` is dropped; only the `resource` argument counts.
    const QString bare = TJabberID(jid).Jid().toLower();
    return resource.isEmpty() ? bare : bare + u'/' + resource;
}

TChatController* TJabberChatList::FindKey(const QString& key) const
{
    for (const auto& [k, chat] : m_chats)
        if (k == key)
            return chat.get();
    return nullptr;
}

TChatController* TJabberChatList::AddChat(const QString& jid, const QString& resource)
{
    auto chat = std::make_unique<TChatController>(m_session, *this, TJabberID(jid).Jid(), resource);
    TChatController* raw = chat.get();
    // Equal keys are not refused, and FindKey would return the older chat, so look for one before
    // adding.
    m_chats.emplace_back(Key(jid, resource), std::move(chat));
    return raw;
}

TChatController* TJabberChatList::FindChat(const QString& jid, const QString& resource) const
{
    const QString bare = TJabberID(jid).Jid();
    if (!resource.isEmpty())
        if (TChatController* chat = FindKey(Key(bare, resource)))
            return chat;
    if (TChatController* chat = FindKey(Key(bare, QString())))
        return chat;
    // Reached even when a resource was asked for, so the chat returned may belong to another
    // resource of the contact.
    const TJabberPPDB& ppdb = m_session.PPDB();
    for (const TJabberPres* pres = ppdb.FindPres(bare, QString()); pres; pres = ppdb.NextPres(pres))
        if (TChatController* chat = FindKey(Key(bare, pres->FromJID().Resource())))
            return chat;
    return nullptr;
}

void TJabberChatList::RemoveChat(const TChatController* controller)
{
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const auto& p) { return p.second.get() == controller; });
    if (it == m_chats.end())
        return;
    // Out of the list first: freeing it may reach code that looks it up.
    std::unique_ptr<TChatController> chat = std::move(it->second);
    m_chats.erase(it);
}

void TJabberChatList::RenameChat(TChatController* controller, const QString& jid, const QString& resource)
{
    for (auto& [key, chat] : m_chats) {
        if (chat.get() != controller)
            continue;
        key = Key(jid, resource);
        const QString bare = TJabberID(jid).Jid();
        // The controller gets the JID in the case given; only the key is lowercased.
        controller->SetJID(resource.isEmpty() ? bare : bare + u'/' + resource);
        return;
    }
}

void TJabberChatList::MsgCallback(TXMLTag* tag)
{
    const QString type = tag->GetAttribute(QStringLiteral("type"));
    if (type == u"groupchat" || type == u"headline")
        return;
    const int treatment = m_session.Prefs().GetInt(IMConst::PrefMsgTreatment);
    if (tag->QueryXPLiteTag(MatchXData()) || !tag->TagExists(QStringLiteral("body")))
        return;
    // Type "chat" passes at every setting. Other types, a missing one included, open a chat only
    // when the setting is neither 0 nor 2.
    if (type != u"chat" && (treatment == 0 || treatment == 2))
        return;
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    // Narrower than FindChat: a chat with another resource does not count, so a message from a
    // second resource opens its own chat.
    if (from.Jid().isEmpty() || FindKey(Key(from.Jid(), from.Resource())) || FindKey(Key(from.Jid(), QString())))
        return;
    // Checked before AddChat, so a blocked sender opens no chat.
    if (m_session.IsBlockedID(from))
        return;
    // Its own listener joins after this dispatch: it gets this message here.
    AddChat(from.Jid(), from.Resource())->MsgCallback(tag);
}
