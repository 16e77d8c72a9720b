#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class TJabberEvent;
class TJabberMessage;
class TJabberRosterItem;
class TJabberSession;
class TXMLTag;

// What the messaging core needs of the messaging windows, which live in a
// higher target: that target installs its implementation at start-up. Until
// one is installed (command-line tools, tests of the core) a plain
// implementation without windows answers.
class TMessagingWindows
{
public:
    virtual ~TMessagingWindows() = default;

    // The messaging client's folder: the install root followed by
    // "plugins/IM/", ending in "/". Never empty.
    virtual QString GetIMPluginsFolder() const;
    // The messaging server the platform configured, as the host frame last
    // set it; empty before its first activation.
    virtual QString IMServerName() const;

    // The connection values the platform's messaging host frame stored at
    // its last activation, copied into the active profile before every
    // connection; nothing before its first activation.
    struct PlatformConnection
    {
        QString Server;
        int Port = 0;
        QString Username;
        QString Password;
    };
    virtual std::optional<PlatformConnection> PlatformConnectionValues() const;

    // Shows the messaging client's toast with the text and the image of the
    // main window's image list. The plain implementation writes it to the log.
    virtual void ShowToast(const QString& text, int image);

    // --- What the message, chat and event models open and fill ------------
    // The plain implementation has no windows: events handed to it are
    // dropped, chats stay queued with their controllers.

    // Opens or reuses the chat window of the contact, shown or not; it binds
    // itself to the contact's chat controller and takes its queued messages
    // before returning.
    struct ChatWindow
    {
        QObject* Window = nullptr;
        QString ContactName;
    };
    virtual ChatWindow StartChat(const QString& jid, const QString& resource, bool show);
    // Opens a message window for the event, which takes it.
    virtual void ShowEvent(std::unique_ptr<TJabberEvent> event);
    // The event queue window: lists the event with its text and image.
    virtual void LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image);
    virtual bool MsgQueueVisible() const;
    // Shows the event queue window (docked when windows dock).
    virtual void ShowDockable();
    // The message window open for events of that sender, nullptr when none,
    // and handing it one more event.
    virtual QObject* FindRecvWindow(const QString& jid) const;
    virtual void PushEvent(QObject* window, std::unique_ptr<TJabberEvent> event);
    // The window of contacts whose presence the server refused.
    virtual void ShowInvalidRoster();
    virtual void AddPacket(const TXMLTag& packet);
    // The one subscription-request window ("请求同意"): its group choice,
    // its rows (caption, bare JID, the contact or nullptr), and showing it.
    virtual QStringList SubscribeGroups() const;
    virtual void SetSubscribeGroups(const QStringList& groups);
    virtual bool SubscribeHasRow(const QString& jid) const;
    virtual void AddSubscribeRow(const QString& caption, const QString& jid, const TJabberRosterItem* item);
    virtual void ShowSubscribe(const QString& caption);
    // The instant-mail receiver: a message carrying an "attachment".
    virtual void ReceiveAttachmentMessage(const TXMLTag& message);
    // Carries out a notification by its bits (0x01 toast, 0x04 tab mark or
    // flash, 0x10 tray alert, 0x20 to the front) on the target (the main
    // window when nullptr); DoNotifyFlags has already applied the rules of
    // when to notify. The plain implementation writes it to the log.
    virtual void DoNotify(QObject* window, int bits, const QString& text, const QString& eventName, int image);

    // --- Responders, notifications, confirmations -------------------------
    // A form message (jabber:x:data) and a room invitation for the windows.
    virtual void ShowXDataForm(TXMLTag& message);
    virtual void HandleInvite(TXMLTag& message);
    // How long the user has not touched the keyboard or the mouse.
    virtual qint64 IdleMilliseconds() const;
    // Whether the messaging program is the active application; the main
    // window; and the window the user works in for a notice aimed at the
    // target (the form docked in the main window's current tab stands for
    // the main window). The plain implementation has no windows.
    virtual bool ApplicationActive() const;
    virtual QObject* MainWindow() const;
    virtual QObject* UserActiveWindow(QObject* target) const;
    // A question box with a question icon: Yes/No, or OK/Cancel. The plain
    // implementation has nobody to ask and answers no.
    virtual bool Confirm(const QString& text, const QString& caption, bool okCancel);
    // A line for the XML console.
    virtual void DebugMsg(const QString& text);
    // Whether a room window is open for the JID.
    virtual bool IsRoom(const QString& jid) const;
    // The main window's handler of query replies ("xml" with the reply, or
    // "timeout").
    virtual void QueryReply(const QString& event, TXMLTag* reply);
    // Restores the window and brings it in front of the others; whether it
    // now is. Centres a form over the main window (CenterOverRect).
    virtual bool ForceForegroundWindow(QObject* window);
    virtual void CenterOverMainWindow(QObject* form);


    // --- Start-up, start actions and the automation interface -------------
    // The window operations answer false while the window they need is not
    // open (always in the plain implementation); the automation members
    // then fail.

    // The registration controller of the windows, attached to the session;
    // nullptr in the plain implementation.
    virtual std::unique_ptr<QObject> CreateRegController(TJabberSession& session);
    virtual bool MonitorImplicitRegJID(const QString& jid, bool fullJid);
    // The application's icon from an image file.
    virtual void SetApplicationIcon(const QString& fileName);
    // Another start with the same preferences file stopped and sent
    // "Mivo_MESSAGE" (the main window comes to the front).
    virtual void MivoMessage();
    // Start actions and the controller's window members.
    virtual bool StartChatNamed(const QString& jid, const QString& resource, const QString& nickname);
    virtual bool StartRoom(const QString& roomJid, const QString& nickname, const QString& password);
    virtual bool ShowAddContact(const QString& jid);
    virtual bool StartMsg(const QString& jid);
    virtual bool ShowProfile(const QString& jid);
    virtual bool StartRegistration(const QString& serviceJid);
    virtual bool StartContactSearch(const QString& searchJid);
    virtual bool StartBrowser(const QString& jid);
    virtual bool ShowJoinRoom(const QString& roomJid, const QString& nickname, const QString& password);
    virtual bool ShowPrefs(int page);
    virtual bool ShowCustomPresDialog();
    virtual bool ShowDebug();
    virtual bool ShowToastHwnd(const QString& text, qint64 window, int image);
    // A dockable messaging window becomes the parent of the foreign window
    // (an X11 window id) and both are shown.
    virtual bool CreateDockableWindow(qint64 window);
    virtual bool TrackWindowsMsg(int message);
    virtual bool SkinForm(qint64 window);
    // A menu item named by the id, appended to the main window's tools menu
    // or to the contact list's pop-up menu; the menu owns it. Its click goes
    // to clicked. nullptr while the window is not open.
    enum class PluginMenu { Tools, Contacts };
    virtual QObject* AddPluginMenuItem(PluginMenu menu, const QString& id, const QString& caption,
                                       std::function<void(QObject*)> clicked);
    // The contact list's selection: the selected contact's full JID, the
    // current group, the selected contacts (online ones only when asked).
    virtual bool ActiveContact(QString& jid) const;
    virtual bool ActiveGroup(QString& name) const;
    virtual bool ActiveContacts(bool onlineOnly, QStringList& jids) const;
    // The X11 window id of a window, 0 when it has none.
    virtual qint64 WindowHandle(const QObject* window) const;

    // What the chat automation object needs of a chat, room or message
    // window. Menus: "popContact", "popRoom", "popOut", "popClipboard";
    // controls: "MsgOut", "MsgList", "txtMsg".
    virtual QObject* AddWindowMenuItem(QObject* window, const QString& menuName, const QString& id, const QString& caption);
    virtual QString WindowJid(const QObject* window) const;
    virtual QString MsgOutText(const QObject* window) const;
    virtual qint64 ControlHandle(const QObject* window, const QString& controlName) const;
    virtual void AddMsgOut(QObject* window, const QString& text);
    virtual void SendChatText(QObject* window, const QString& text, const QByteArray& rtf);

    // The installed implementation, else the plain one.
    static TMessagingWindows& Current();
    // Does not take ownership; nullptr returns to the plain implementation.
    static void Install(TMessagingWindows* windows);
};
