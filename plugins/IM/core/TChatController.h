#pragma once

#include "TMivoChat.h"
#include "TTicker.h"
#include "TXMLTag.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class TJabberChatList;
class TJabberSession;

// One conversation with one contact (a bare JID, or a JID with a
// resource): it takes that contact's messages and hands each to the chat
// window when one is bound, or queues it and asks the windows to open one,
// which then takes the queue. Owned by the chat list. GUI thread only.
class TChatController
{
public:
    TChatController(TJabberSession& session, TJabberChatList& list, const QString& jid, const QString& resource);
    ~TChatController();
    TChatController(const TChatController&) = delete;
    TChatController& operator=(const TChatController&) = delete;

    // Listens for the messages of the JID ("bare" or "bare/resource").
    void SetJID(const QString& jid);
    void SetWindow(QObject* window);
    QObject* Window() const { return m_window; }
    QString TakeSavedText();
    // The chat-memory timer: after that many seconds on the session's clock
    // the controller leaves the chat list and is freed.
    void StartTimer(int seconds);
    void StopTimer();

    // A message of this contact; `replay` when the session hands back one
    // it held while paused.
    void MsgCallback(TXMLTag* tag, bool replay = false);

    const QString& JID() const { return m_jid; }
    const QString& Resource() const { return m_resource; }
    // The bound window's handler; while unset, messages queue.
    std::function<void(TXMLTag*)> OnMessage;
    QString SavedText;
    // The automation object of this chat, made with the controller.
    TMivoChat& ChatObject() const { return *m_chatObject; }
    std::shared_ptr<TMivoChat> ChatObjectRef() const { return m_chatObject; }
    // Copies of the messages no window has taken yet, oldest first.
    std::deque<std::unique_ptr<TXMLTag>> Queue;

private:
    bool FromContact(const TXMLTag& tag) const;

    TJabberSession& m_session;
    TJabberChatList& m_list;
    QString m_jid;
    QString m_resource;
    int m_listenerId = -1;
    QPointer<QObject> m_window;
    std::unique_ptr<TTicker> m_timer;
    int m_timerLeft = 0;
    // Replays held by the session check it: a controller freed meanwhile
    // gets none.
    std::shared_ptr<TMivoChat> m_chatObject;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
