#pragma once

#include "TMessagingWindows.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class QWidget;
class TRegController;
class TfrmChat;

// The messaging windows as the core sees them: toasts, the subscription
// window, notifications, message boxes, the registration watch and the
// values the platform's host frame hands over. Windows that come later
// answer as the plain implementation does.
class TMivoWindows : public TMessagingWindows
{
public:
    // The process's implementation, installed on first use.
    static TMivoWindows& Install();

    // Set by the platform's host frame at each activation.
    void SetPlatformValues(const QString& serverName, const PlatformConnection& connection);
    void ClearPlatformValues();
    // The SMS gateway's URL template (SYSTEM.SMSURL), set by the host frame.
    void SetSmsUrl(const QString& url) { m_smsUrl = url; }
    const QString& SmsUrl() const { return m_smsUrl; }
    // The platform user's name ("<UI:Name>"), set by the host frame: the
    // chat window's own nick for what the user sends.
    void SetPlatformUserName(const QString& name) { m_platformUserName = name; }
    const QString& PlatformUserName() const { return m_platformUserName; }

    // The lines DebugMsg received, oldest first (the last 2,000).
    const QStringList& DebugLines() const { return m_debugLines; }
    void ClearDebugLines() { m_debugLines.clear(); }
    TRegController* RegController() const;

    QString IMServerName() const override;
    std::optional<PlatformConnection> PlatformConnectionValues() const override;
    void ShowToast(const QString& text, int image) override;
    bool ShowToastHwnd(const QString& text, qint64 window, int image) override;

    QStringList SubscribeGroups() const override;
    void SetSubscribeGroups(const QStringList& groups) override;
    bool SubscribeHasRow(const QString& jid) const override;
    void AddSubscribeRow(const QString& caption, const QString& jid, const TJabberRosterItem* item) override;
    void ShowSubscribe(const QString& caption) override;
    void DoNotify(QObject* window, int bits, const QString& text, const QString& eventName, int image) override;

    bool ApplicationActive() const override;
    QObject* MainWindow() const override;
    QObject* UserActiveWindow(QObject* target) const override;
    bool Confirm(const QString& text, const QString& caption, bool okCancel) override;
    void DebugMsg(const QString& text) override;
    bool ForceForegroundWindow(QObject* window) override;
    void CenterOverMainWindow(QObject* form) override;

    std::unique_ptr<QObject> CreateRegController(TJabberSession& session) override;
    bool MonitorImplicitRegJID(const QString& jid, bool fullJid) override;
    void SetApplicationIcon(const QString& fileName) override;
    void MivoMessage() override;
    bool ShowCustomPresDialog() override;
    bool CreateDockableWindow(qint64 window) override;
    QObject* AddPluginMenuItem(PluginMenu menu, const QString& id, const QString& caption,
                               std::function<void(QObject*)> clicked) override;
    qint64 WindowHandle(const QObject* window) const override;
    qint64 IdleMilliseconds() const override;
    void ShowInvalidRoster() override;
    void AddPacket(const TXMLTag& packet) override;
    bool TrackWindowsMsg(int message) override;

    ChatWindow StartChat(const QString& jid, const QString& resource, bool show) override;
    bool StartChatNamed(const QString& jid, const QString& resource, const QString& nickname) override;
    QObject* AddWindowMenuItem(QObject* window, const QString& menuName, const QString& id, const QString& caption) override;
    QString WindowJid(const QObject* window) const override;
    QString MsgOutText(const QObject* window) const override;
    qint64 ControlHandle(const QObject* window, const QString& controlName) const override;
    void AddMsgOut(QObject* window, const QString& text) override;
    void SendChatText(QObject* window, const QString& text, const QByteArray& rtf) override;
    // Room windows.
    bool StartRoom(const QString& roomJid, const QString& nickname, const QString& password) override;
    bool IsRoom(const QString& jid) const override;
    void HandleInvite(TXMLTag& message) override;
    bool ShowJoinRoom(const QString& roomJid, const QString& nickname, const QString& password) override;
    // The preferences window, the XML console and the history windows.
    bool ShowPrefs(int page) override;
    bool ShowDebug() override;
    // The history window of a contact or room, installed by the program
    // (the page view lives in a target of its own); false until then.
    void SetMsgHistoryViewer(std::function<void(const QString& jid)> viewer) { m_msgHistoryViewer = std::move(viewer); }
    bool ShowMsgHistory(const QString& jid);
    // The media part's entry points, installed by it (it lives in a target above).
    struct TMediaHooks
    {
        std::function<void()> GetHostList;
        std::function<void()> BuildShareList;
        std::function<void()> ShowMyShare;
        // The send window of one file (empty: the user picks it).
        std::function<void(const QString& jid, const QString& file)> StartSendFile;
        // "获取共享列表": a contact's shares.
        std::function<void(const QString& jid)> OpenContactShareList;
        // The multi-file window of a chat's file panel: 0 none, 1 idle, 2 started.
        std::function<int(QWidget* panel)> MultiFileState;
        std::function<void(QWidget* panel)> CloseMultiFile;
        // Opens one for the JID when the panel has none and hands it the
        // files; false when none could be opened (an offline contact).
        std::function<bool(QWidget* panel, const QString& jid, const QStringList& files)> SendMultiFiles;
        // The screen image editor for a chat's "截屏": the confirmed picture,
        // or a null image. Unset where the screen cannot be captured.
        std::function<QImage()> ShowScreenImageEditor;
        // "Powerpoint演讲(&S)": the presenter's console for the file and the
        // contact's full JID, with its navigation bar in the chat window.
        std::function<void(QWidget* chat, const QString& file, const QString& jid)> OpenPresentation;
        // An accepted "powerpoint" offer: the viewer's console takes the task.
        std::function<void(QWidget* chat, QObject* task, const QString& jid, const QStringList& hosts,
                           const QString& fileName, qint64 fileSize)> AcceptPresentation;
        // "音视频向导": the audio and video set-up wizard.
        std::function<void()> ShowAVWizard;
        // Co-browsing: the leading window for the chat's contact (the full
        // JID), and the following window of a session the contact opened.
        std::function<void(TfrmChat* chat, const QString& jid)> OpenCoBrowse;
        std::function<void(const QString& guid, TfrmChat* chat, const QString& jid)> OpenCoBrowseViewer;
        // Requests in "Mivo:iq:browseweb" to the main session.
        std::function<void(TXMLTag& packet)> CoBrowseCallback;
        // The whiteboard with the contact (a bare JID is completed from its
        // presences), for the chat window's and the main window's commands.
        std::function<void(const QString& jid)> OpenWhiteboard;
        // A received voice or video message played in the panel (the
        // instant-mail window's pnlPlay); `userAsked` is false when the
        // window plays it on its own.
        std::function<void(const QString& file, QWidget* panel, bool userAsked)> PlayMediaFile;
        // The instant mail's "录制": a voice and video recorder made as a
        // child of the panel for attachment number `sequenceNo`; nullptr
        // when none can be made. `onClose` runs once when it closes: whether
        // the user added the recording, and its file. The recorder frees
        // itself after that call.
        std::function<QWidget*(QWidget* panel, int sequenceNo,
                               std::function<void(bool added, const QString& file)> onClose)>
            CreateRecorder;
        // Live calls: the chat window's "音频"/"视频" buttons pressed (down)
        // or released, its call panel made and placed, the window going
        // away, and the contact list's "开始语音对话"/"开始视频对话".
        std::function<void(TfrmChat* chat, bool down)> AudioButtonClick;
        std::function<void(TfrmChat* chat, bool down)> VideoButtonClick;
        std::function<void(TfrmChat* chat)> EnsureCallPanel;
        std::function<void(TfrmChat* chat)> ChatDestroying;
        std::function<void(const QString& jid)> StartAudioChat;
        std::function<void(const QString& jid)> StartVideoChat;
    };
    void SetMediaHooks(TMediaHooks hooks) { m_mediaHooks = std::move(hooks); }
    const TMediaHooks& MediaHooks() const { return m_mediaHooks; }
    // The media hooks when the client's windows are the installed ones;
    // nullptr beside other windows (a window test's stand-ins). Unlike
    // Install(), it never replaces the windows in use.
    static const TMediaHooks* InstalledMediaHooks();

    // Service forms, directories, registration and vCards.
    void ShowXDataForm(TXMLTag& message) override;
    bool ShowAddContact(const QString& jid) override;
    bool ShowProfile(const QString& jid) override;
    bool StartRegistration(const QString& serviceJid) override;
    bool StartContactSearch(const QString& searchJid) override;
    bool StartBrowser(const QString& jid) override;
    // A message with an attachment opens an instant-mail read window.
    void ReceiveAttachmentMessage(const TXMLTag& message) override;

    // Message windows and the event queue.
    void ShowEvent(std::unique_ptr<TJabberEvent> event) override;
    void LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image) override;
    bool MsgQueueVisible() const override;
    void ShowDockable() override;
    QObject* FindRecvWindow(const QString& jid) const override;
    void PushEvent(QObject* window, std::unique_ptr<TJabberEvent> event) override;
    bool StartMsg(const QString& jid) override;

private:
    QString m_serverName;
    std::optional<PlatformConnection> m_connection;
    QStringList m_debugLines;
    QString m_smsUrl;
    QString m_platformUserName;
    QPointer<QObject> m_regController;
    std::function<void(const QString&)> m_msgHistoryViewer;
    TMediaHooks m_mediaHooks;
};
