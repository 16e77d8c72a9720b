#pragma once

#include "TJabberResponder.h"
#include "TfrmDockable.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TExRichEdit;
class TJabberEvent;
class TJabberSession;
class TMivoChat;

// The message window's hook in the session's message list: further
// messages of the sender reach the window through it.
class TExMsgController : public TMsgController
{
public:
    std::function<void(TXMLTag* tag)> Notify;
    void MsgCallback(TXMLTag* tag, int) override
    {
        if (Notify)
            Notify(tag);
    }
};

// A window for normal messages: shows received ones one after another and
// answers them, or composes a new message to one or several contacts.
class TfrmMsgRecv : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmMsgRecv(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmMsgRecv() override;

    // Registers the window's controller for the JID (the sender).
    void Register(const QString& jid);
    void ShowEvent(std::unique_ptr<TJabberEvent> event);
    void PushEvent(std::unique_ptr<TJabberEvent> event);
    // Compose mode to the JIDs; the contact menu only serves one.
    void Compose(const QStringList& jids);
    // "回复": joins the room of an invitation, else opens the reply area.
    void ReplyClick();
    void CancelClick();
    // "发送(&S)" (or Ctrl+Enter): one message per recipient.
    void SendClick();
    // "关闭" / "下一条消息".
    void NextClick();
    // A "Resources" item: the first recipient becomes bare JID + "/" + resource.
    void SelectResource(const QString& resource);
    QString GetJid() const;
    // What the automation layer adds to every message sent.
    void AddExtraXML(const QString& xml) { m_extraXML += xml; }
    void AddMsgOut(const QString& text);
    void PluginMenuClick(const QObject* item);

    int Mode() const { return m_mode; }
    const QStringList& Recipients() const { return m_recipients; }
    const TMsgController* Controller() const { return &m_controller; }
    int QueuedEvents() const { return int(m_queue.size()); }
    TMivoChat* ChatObject() const { return m_chat.get(); }
    std::shared_ptr<TMivoChat> ChatObjectRef() const { return m_chat; }

    QLabel* lblFrom() const { return m_lblFrom; }
    QLabel* txtFrom() const { return m_txtFrom; }
    QLabel* lblSubject2() const { return m_lblSubject2; }
    QLineEdit* txtSubject() const { return m_txtSubject; }
    QLineEdit* txtSendSubject() const { return m_txtSendSubject; }
    QWidget* pnlError() const { return m_pnlError; }
    QWidget* pnlReply() const { return m_pnlReply; }
    TExRichEdit* txtMsg() const { return m_txtMsg; }
    TExRichEdit* MsgOut() const { return m_msgOut; }
    QPushButton* btnReply() const { return m_btnReply; }
    QPushButton* btnNext() const { return m_btnNext; }
    QPushButton* btnSend() const { return m_btnSend; }
    QToolButton* btnClose() const { return m_btnClose; }
    QMenu* popContact() const { return m_popContact; }
    QMenu* popClipboard() const { return m_popClipboard; }
    QMenu* mnuResources() const { return m_mnuResources; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ApplyPrefs();
    void SetCaptions(const QString& jid, bool compose);
    void SetContactMenuEnabled(bool enabled);
    void FillResources(const QString& bareJid);
    void ShowReplyArea(bool show);
    void QueueMessage(TXMLTag* tag);
    void Query(const QString& ns);
    QString FirstOnlineResource() const;
    void OpenLinkAt(TExRichEdit* edit, const QPoint& at);

    TJabberSession& m_session;
    int m_mode = 1;
    // Opened to write a new message rather than to read received ones.
    bool m_compose = false;
    QStringList m_recipients;
    std::deque<std::unique_ptr<TJabberEvent>> m_queue;
    TExMsgController m_controller;
    int m_msgListIndex = -1;
    QString m_extraXML;
    QString m_firstBareJid;
    std::shared_ptr<TMivoChat> m_chat;

    QLabel* m_lblFrom = nullptr;
    QLabel* m_txtFrom = nullptr;
    QWidget* m_pnlSubject = nullptr;
    QLabel* m_lblSubject2 = nullptr;
    QLineEdit* m_txtSubject = nullptr;
    QWidget* m_pnlSendSubject = nullptr;
    QLineEdit* m_txtSendSubject = nullptr;
    QWidget* m_pnlError = nullptr;
    TExRichEdit* m_txtMsg = nullptr;
    QWidget* m_pnlReply = nullptr;
    TExRichEdit* m_msgOut = nullptr;
    QPushButton* m_btnSend = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QWidget* m_pnlButtons = nullptr;
    QPushButton* m_btnReply = nullptr;
    QPushButton* m_btnNext = nullptr;
    QToolButton* m_btnClose = nullptr;
    QMenu* m_popContact = nullptr;
    QMenu* m_mnuResources = nullptr;
    QMenu* m_popClipboard = nullptr;
};

// An event to its window: kind 2 to the invitation notice, 3 to the
// receive-contacts dialog, others to a new message window registered for
// the sender.
void ShowEvent(std::unique_ptr<TJabberEvent> event);
TfrmMsgRecv* StartMsg(const QString& jid);
TfrmMsgRecv* StartMsgToMany(const QStringList& jids);
// The message window registered for the JID (full, else bare).
TfrmMsgRecv* FindMsgRecvWindow(const QString& jid);
