#pragma once

#include "TChatController.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TJabberSession;
class TXMLTag;

// The open one-to-one chats, keyed by "bare JID/resource" or the bare JID.
// It makes a controller for the first chat message of a contact and owns
// its controllers; a chat window removes its own when it closes.
class TJabberChatList
{
public:
    explicit TJabberChatList(TJabberSession& session);
    ~TJabberChatList();
    TJabberChatList(const TJabberChatList&) = delete;
    TJabberChatList& operator=(const TJabberChatList&) = delete;

    TChatController* AddChat(const QString& jid, const QString& resource);
    // The controller of "jid/resource", else of the bare JID, else of the
    // first resource of the JID the presence database knows that has one.
    TChatController* FindChat(const QString& jid, const QString& resource) const;
    // Removes and frees the controller.
    void RemoveChat(const TChatController* controller);
    // Gives the controller a new contact (the window was re-addressed).
    void RenameChat(TChatController* controller, const QString& jid, const QString& resource);
    int Count() const { return int(m_chats.size()); }
    // The controller at that place of the list (oldest first).
    TChatController* At(int index) const { return m_chats.at(size_t(index)).second.get(); }

private:
    static QString Key(const QString& jid, const QString& resource);
    TChatController* FindKey(const QString& key) const;
    void MsgCallback(TXMLTag* tag);

    TJabberSession& m_session;
    int m_listenerId = -1;
    std::vector<std::pair<QString, std::unique_ptr<TChatController>>> m_chats;
};
