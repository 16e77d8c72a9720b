#pragma once

#include "TFrmUserMsgHistory.h"
#include "TfrmBaseChat.h"

#include <QPointer>
#include <memory>

class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class TChatController;
class TJabberID;
class TJabberMessage;
class TJabberPres;
class TJabberSession;
class TMivoChat;
class TXMLTag;

// The one-to-one chat window: one contact, one chat controller. It shows
// the conversation and the contact's presence, sends what the user types
// with its rich text, answers and raises typing notices, and queues the
// conversation for the contact's message log.
class TfrmChat : public TfrmBaseChat
{
    Q_OBJECT
public:
    explicit TfrmChat(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmChat() override;

    // A notice line in the conversation (presence changes, the connection's
    // end, a message refused).
    void DisplayPresenceLine(const QString& text);

    void SetJID(const QString& jid);
    // The controller's message callback.
    void MessageEvent(TXMLTag* tag);
    void SendMsg(const QString& text);
    // For the automation layer: sends without showing or logging.
    void SendText(const QString& text, const QByteArray& rtf);
    void SendInput() override;
    void PluginMenuClick(QAction* item) override;
    bool IsChatWindow() const override { return true; }
    QString PartnerJid() const override { return Jid; }
    // Takes the controller's queued messages in order.
    void ProcessQueue();
    void RefreshOfflineNotice();
    void ShowPresence(const QString& show, const QString& status);
    void StopFlash();
    void ApplyPrefs();
    // The window forgets its controller without freeing it (CloseAllChats)
    // or leaves it to the chat list, which frees it (block, close).
    void ReleaseController() { Controller = nullptr; }
    void DetachController();
    TMivoChat* ChatObject() const;
    // The bar menu, and the pop-up menu of the contact's name.
    QMenuBar* MenuBar() const { return m_menuBar; }
    QMenu* popContact() const { return m_popContact; }
    QLabel* lblNick() const { return m_lblNick; }
    QLabel* lblJID() const { return m_lblJID; }
    QLabel* imgStatus() const { return m_imgStatus; }
    QPlainTextEdit* MMState() const { return m_mmState; }
    QWidget* PnShow() const { return m_pnShow; }
    // The file panel beside the conversation: one form at a time, the
    // contact's message manager or a file transfer.
    QWidget* PnFile() const { return m_pnFile; }
    // Between the conversation and the file panel.
    QSplitter* SpFile() const { return m_spFile; }
    // The width the file panel may take when asked for `newSize`: never so
    // much that less than 350 pixels of the window are left to the
    // conversation.
    int SpFileCanResize(int newSize) const;
    TFrmUserMsgHistory* HistoryPanel() const { return m_history; }
    // Shows the file panel, widening a floating window by its width, or
    // hides it and narrows the window; the profile panel takes its turn.
    void ShowFilePanel(bool visible);
    // Closes the message manager when it sits in the file panel, and hides it.
    void CloseHistoryPanel();
    // "聊天记录": opens the contact's message manager in the file panel, or
    // closes it.
    void MsgLogButtonClick();
    // "发送文件": the chosen files go to a multi-file window in the file panel.
    void mnuSendFileClick();
    // "使用白板(&W)": the whiteboard with the contact while it is online.
    void N12Click();
    // Chosen or dropped files to the panel's multi-file window (opened when none).
    void SendFiles(const QStringList& paths);
    // "显示历史记录...": the contact's stored conversation as a page.
    void doHistory();
    // "显示个人资料": the contact's profile window.
    void doProfile();
    // The commands that need the server, the media part or a direct
    // connection, on or off as things stand.
    void UpdateCommands();
    QTableWidget* ProfileGrid() const { return m_grid; }
    QWidget* btnClose() const { return m_btnClose; }
    QTimer* timFlash() const { return m_timFlash; }
    QTimer* timBusy() const { return m_timBusy; }
    // A menu by object name (either copy), nullptr when none.
    QAction* Item(const QString& name) const;
    // The client queries: "Version Request", "Time Request", "Last Activity".
    void CTCPClick(const QString& query);
    void mnuSaveClick();
    void mnuBlockClick();
    // "添加到联系人名单...": a contact already authorised only hears so.
    void doAddToRoster();
    void NotificationOptionsClick();
    void FillProfile(const TXMLTag& reply);
    void ShowQueryReply(const TXMLTag& reply);
    // A presence the server's component reported for the contact.
    void HandlePresenceReply(TXMLTag& presence) { HandlePresence(&presence); }
    // "Powerpoint演讲(&S)": a presentation of a chosen file to the contact.
    void Powerpoint1Click();
    // An accepted presentation offer: the window shows itself and hands the
    // task to a viewer console.
    void AcceptPresentationTask(QObject* task, const QString& jid, const QStringList& hosts, const QString& fileName,
                                qint64 fileSize);
    // The call panel `pnlRight` (made by the media part), placed beside the
    // conversation and hidden until shown.
    void SetCallPanel(QWidget* panel);
    QWidget* CallPanel() const { return m_pnlRight.data(); }
    bool CallPanelShown() const;
    // "显示侧边条(&R)": shows or hides the call panel; a floating window
    // widens or narrows by its width, the profile panel makes way.
    void mnuViewRightClick();
    // The panel needs `width` and at least `height`: the window follows.
    void CallPanelLayoutChanged(int width, int height);
    // The presentation console bound to this window, while it lives.
    QPointer<QWidget> PresentationConsole;
    // The shown name's current state of the presence picture.
    int StatusImage = 1;
    int SavedStatusImage = 1;
    int FlashImage = 1;
    int FlashCount = 0;
    QString SavedStatusHint;

    QString Jid;
    std::unique_ptr<TJabberID> JabberId;
    int PresenceListenerId = -1;
    int SessionListenerId = -1;
    QString ThreadId;
    QString Nick;
    // The partner is an occupant of a room, known by "room/nick": the
    // conversation is kept apart from the room's own log.
    bool RoomOccupant = false;
    // The JID whose log holds this conversation.
    QString LogJid() const;
    bool ComposingRequested = false;
    QString LastSentId;
    bool PeerWantsComposing = false;
    QString PeerMessageId;
    bool WarnCloseBusy = true;
    int ChatActivityNotify = 0;
    TChatController* Controller = nullptr;
    // The co-browsing window of this contact; it sets and clears the
    // reference, the chat window only closes it.
    QPointer<QWidget> CoBrowseForm;
    TJabberSession& Session() const { return m_session; }
    // "共同浏览网页(&W)": leads the contact (online only) through web pages.
    void W1Click();

    // The presence picture of a show value.
    static int ShowImage(const QString& show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool KeyTyped(QChar key) override;
    void MsgOutChanged() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildHead();
    void BuildMenus();
    void BuildSidePanel();
    void BindCallButtons();
    void HandlePresence(TXMLTag* tag);
    void SessionCallback(const QString& event, TXMLTag* tag);
    void ShowIncoming(TXMLTag& tag);
    // A message of the user's the server sent back as refused.
    void ShowBounce(const TXMLTag& tag);
    void SetStatusPicture(int image, const QString& hint);
    void FlashTick();
    void ShowNotice(const QString& t);
    const TJabberPres* ShownPresence() const;
    void RemovePresenceListener();
    void SetCommandsEnabled(bool enabled);
    void SetFilePanelWidth(int panelWidth);
    // The side panels (file, call) widen a floating window and give the
    // width back: the first to open notes the width to return to.
    bool SidePanelShown() const;
    void SidePanelOpening();
    void SidePanelClosed(int panelWidth);
    // A floating window's width changed by the panels (the height set too);
    // what the panels changed is kept apart from what the user changes.
    void WidenForSidePanel(int change, int newHeight);
    void DisplayLine(const TJabberMessage& message);
    QString ShownNick() const;
    // The name the conversation shows for the user: the platform user's,
    // else the messaging user's.
    QString OwnName() const;
    QString QueryTarget() const;
    // Flips a window option, saves its preference and checks both menu copies.
    // What sending and SendText share: the plug-ins' say, the thread, the
    // message; then its element asking for typing notices.
    std::unique_ptr<TJabberMessage> OutgoingMessage(QString& text, const QString& nick);
    std::unique_ptr<TXMLTag> OutgoingTag(TJabberMessage& message, QString& text);
    QAction* AddCommand(const QString& name, const QString& text, QMenu* pop, QMenu* bar, bool enabled);

    TJabberSession& m_session;
    QLabel* m_imgStatus = nullptr;
    QLabel* m_lblNick = nullptr;
    QLabel* m_lblJID = nullptr;
    QWidget* m_btnClose = nullptr;
    QPlainTextEdit* m_mmState = nullptr;
    QWidget* m_pnShow = nullptr;
    QWidget* m_pnFile = nullptr;
    QSplitter* m_spFile = nullptr;
    QPointer<TFrmUserMsgHistory> m_history;
    QTableWidget* m_grid = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_popContact = nullptr;
    QMenu* m_barMenu = nullptr;
    QTimer* m_timFlash = nullptr;
    QTimer* m_timBusy = nullptr;
    bool m_freeing = false;
    int m_rosterListenerId = -1;
    // The session's stream is up (the window starts as if it were).
    bool m_connected = true;
    QPointer<QWidget> m_pnlRight;
    // A floating window's width before its first side panel opened; -1 none.
    int m_widthWithoutPanels = -1;
    // The width the panels made it, without the user's own changes.
    int m_widthWithPanels = -1;
};

// The lines a client query's result shows ("Version Response", ...),
// separated by carriage returns; empty for anything else.
QString ClientQueryText(const TXMLTag& reply);

// Opens (or brings forward) the chat window of the contact, binds it to its
// chat controller and shows the queued messages.
TfrmChat* StartChat(const QString& jid, const QString& resource, bool show, const QString& nick = QString());
// Frees every chat controller with its window, last first.
void CloseAllChats();
// The chat window of the session's chat list bound to that window, if any.
TfrmChat* FindChatWindow(const QString& jid, const QString& resource = QString());
// The contact opened a co-browsing session: the chat window of the contact
// and the following window of that session (the request's id is not needed
// to answer, which the request handler does).
TfrmChat* StartCoBrowseView(const QString& jid, const QString& requestId, const QString& guid);
