#pragma once

#include "TMivoSkin.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QSplitter;
class QTabWidget;
namespace idle {
class IdleSource;
}
class QThread;
class TMivoBus;
class QTimer;
class QToolButton;
class TJabberRosterItem;
class TXMLTag;
class TfrmDockable;

// The messaging client's main window and controller. It shows no menu or
// tool bar of its own: the contact list sits in one of its panels, and when
// windows dock they are tabs of its page control. It follows the session's
// events, connects, counts down and reconnects after a lost connection,
// and restores the user's presence after each login. One per process.
class TfrmMivo : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMivo(QWidget* parent = nullptr);
    ~TfrmMivo() override;

    // The one main window, nullptr while none exists.
    static TfrmMivo* Instance();

    void FinishStartup();
    void SessionCallback(const QString& event, TXMLTag* tag);
    // Tells the user of a message refused for its size.
    void ShowOversized(const TXMLTag& skipped);
    void ShowLogin();
    void DoConnect();
    void CancelConnect();
    void ActLogoutExecute();
    bool IsPlatformUserRegistered() const;
    void ShowUserRegisterWizard();
    static QString GetIMPluginsFolder();
    static bool IsReservedGroupName(const QString& name);

    // What the platform hands over: its user's registration flag, and its
    // registration wizard started in the mode given.
    std::function<bool()> OnIsPlatformUserRegistered;
    std::function<void(const QString& mode)> OnShowUserRegisterWizard;
    // Runs before every connect and reconnect: the host brings the profile
    // up to its current connection settings (a proxy changed meanwhile).
    std::function<void()> OnBeforeConnect;

    // The contact list in the roster panel and what the window asks of it.
    struct ContactList
    {
        QPointer<QWidget> Window;
        std::function<void(const QString& login, const QString& status)> SetConnectTexts;
        std::function<void()> HideAnimation;
        std::function<void(const QString& event)> RosterEvent;
        std::function<void()> Refresh;
        // The selected contacts for a drop on a tab (groups expanded).
        std::function<QList<const TJabberRosterItem*>(bool onlineOnly)> SelectedItems;
        // The messaging status word the platform shows.
        std::function<QString()> GetStatusText;
        // What the list's drags carry (TRosterModel::DragToken).
        QByteArray DragToken;
    };
    void SetContactList(const ContactList& list);
    const ContactList& GetContactList() const { return m_contactList; }
    // Puts the contact list into pnlRoster or pnlLeft (roster_messenger).
    void DockContactList();

    // Layout from event_width, roster_messenger and expanded.
    void restoreRoster();

    // The page control of docked windows.
    QTabWidget* Tabs() const { return m_tabs; }
    QWidget* tbsRoster() const { return m_tbsRoster; }
    QWidget* pnlRoster() const { return m_pnlRoster; }
    QWidget* pnlLeft() const { return m_pnlLeft; }
    QWidget* pnlRight() const { return m_pnlRight; }
    QWidget* AddDockPage(TfrmDockable* form);
    void RemoveDockPage(QWidget* page);
    void SetPageImage(QWidget* page, int image);
    int PageImage(QWidget* page) const;
    static QWidget* GetDockedForm(QWidget* page);
    // Tab menu: "关闭窗口" and "浮动窗口" on the tab the menu was opened on,
    // else (Ctrl+F4) on the active page.
    void CloseActiveTab();
    void FloatActiveTab();
    QMenu* TabMenu() const { return m_tabMenu; }
    // Contacts dropped on the tab of a chat (sent as a contact list) or a
    // room (invited); the selection of the contact list.
    void DropContactsOnPage(int pageIndex);

    void PreModal(QWidget* dialog);
    void PostModal();

    // The tools menu ("工具(&T)") shown as a button over the contact list.
    QMenu* Tools1() const { return m_tools1; }
    QToolButton* Tools1Button() const { return m_tools1Button; }

    TMivoSkin& Skin() { return m_skin; }

    // State read by other windows and tests.
    bool NoReconnect = false;
    bool Quitting = false;
    bool Closing = false;
    bool newAccount = false;
    bool Restoring = false;
    QString SavedShow;
    QString SavedStatus;
    int SavedPriority = 0;
    int ReconnectAttempts = 0;
    int ReconnectSeconds = 0;
    int ReconnectTicks = 0;
    bool HiddenInTray = false;
    bool CloseToTray = false;
    // Auto-away in force (the idle detection sets them).
    bool AutoAway = false;
    bool AutoXA = false;
    bool IsAutoAway() const { return AutoAway; }
    bool IsAutoXA() const { return AutoXA; }
    bool IsMinimized() const;
    int StateIcon() const { return m_stateIcon; }
    // The conversation window activated last (the emoticon picker's owner).
    QPointer<QWidget> CurrentChat;

    QTimer* timReconnect() const { return m_timReconnect; }
    QTimer* timAutoAway() const { return m_timAutoAway; }
    QTimer* timBuildShareList() const { return m_timBuildShareList; }
    // One tick of the reconnect countdown.
    void timReconnectTimer();
    // The draw of 0..19 for a random countdown, and the clock that seeds it.
    std::function<int(quint64 seed)> RandomDraw;
    std::function<quint64()> Clock;

    // Tray alert of the notifications (the tray itself is the platform's).
    void StartTrayAlert();
    void StopTrayAlert();
    bool TrayAlert() const { return m_trayAlert; }

    // --- Commands the contact list, the preferences and the chat windows
    // invoke (TfrmMivoCommands.cpp) ---------------------------------------
    void mnuChatClick();
    void mnuAddContactClick();
    void NewGroup2Click();
    void mnuPasswordClick();
    // "启用白板(&W)": asks for a contact and opens the whiteboard with it.
    void mnuWhiteboardClick();
    // The SMS gateway gets "own bare JID:text" for the contact's number;
    // the request runs on a TSMSThread, waited for at shutdown.
    void SendSMS(const QString& jid, const QString& text);
    static void StartNewMail(const QString& address);
    // The bare JID of the contact list's selected contact, empty when none.
    QString SelectedContactJid() const;
    // Time-out of each gateway request.
    int SmsTimeoutMs = 15000;

    // --- Auto-away (TfrmMivoAutoAway.cpp) ---------------------------------
    // Finds the idle source (the X11 screen-saver extension) at creation.
    void SetupAutoAway();
    // The idle::TickCount() of the user's last input, 0 when unknown.
    quint64 GetLastInputTick() const;
    // One check of timAutoAway.
    void timAutoAwayTimer();
    void SetAutoAway();
    void SetAutoXA();
    void SetAutoAvailable();
    bool IdleAvailable = false;
    bool AutoAwaySwitch = true;
    bool AutoAwayTestSwitch = false;
    quint64 LastInput = 0;
    // Replace the idle source and the tick clock (tests).
    std::function<quint64()> LastInputSource;
    std::function<quint64()> TickClock;

    // --- Other running clients (TMivoBus) -----------------------------------
    // A presence another client of the user sent: adopted unless equal,
    // without sending it on again.
    void AdoptPresence(const QString& show, const QString& status);
    TMivoBus* Bus() const { return m_bus; }

    // Messages of the process's message bus that plug-ins follow: each one
    // tracked fires "/windows/msg" (msg, hwnd, lparam, wparam).
    void TrackWindowsMsg(quint32 message);
    const QList<quint32>& TrackedMessages() const { return m_trackedMessages; }
    // The record another program asked for with WM_IMRESTART, in the user
    // hive: command line, folder, show, status, priority, profile.
    void WriteRestartRecord();

    // --- Notification-area state, system commands, session end
    // (TfrmMivoTray.cpp) ---------------------------------------------------
    static constexpr quint32 WM_SYSCOMMAND = 0x0112;
    static constexpr qint64 SC_MINIMIZE = 0xF020;
    static constexpr qint64 SC_CLOSE = 0xF060;
    static constexpr qint64 SC_RESTORE = 0xF120;
    // A system command (low four bits ignored): minimise hides the window
    // to the tray, close does the same with close_min unless quitting,
    // restore shows it. False: the usual handling.
    bool WMSysCommand(qint64 command);
    // The desktop session ends: the query is answered yes; both set Quitting.
    bool QueryEndSession();
    void EndSession();
    // State 0 offline, 1 online, 2 away, 3 dnd, 4 chat, 6 xa, 16 invisible.
    void SetTrayIcon(int state);
    void SetTrayTip(const QString& text);
    int TrayState() const { return m_stateIcon; }
    const QString& TrayTip() const { return m_trayTip; }
    bool TrayAlertOn() const { return m_trayAlertOn; }
    // The state picture shown now: TrayState, or TrayState + 8 (at most 13)
    // in the alert's "on" phase.
    int TrayPicture() const { return m_trayPicture; }
    // One tick of timTrayAlert.
    void timTrayAlertTimer();
    QTimer* timTrayAlert() const { return m_timTrayAlert; }
    // A tray came (back): tip and picture are refreshed; no icon is added.
    void TaskbarCreated();
    class TrayWatch* TrayWatcher() const { return m_trayWatch; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    qint64 HandleMessage(quint32 message);
    void Post(quint32 message);
    void LoginSteps();
    void DisconnectSteps();
    void ProcessNoAccount();
    void PrefsChanged();
    void SetStateIcon(int icon);
    void SetContactTexts(const QString& login, const QString& status);
    void Teardown();
    void CloseOwnWindows();
    // Closing: the listener goes, then the whole messaging client.
    void ShutDown();

    int m_sessionListenerId = -1;
    int m_stateIcon = 0;
    bool m_trayAlert = false;
    bool m_torndown = false;
    ContactList m_contactList;
    TMivoSkin m_skin;
    QWidget* m_panel1 = nullptr;
    QWidget* m_pnlLeft = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_tbsRoster = nullptr;
    QSplitter* m_rosterSplitter = nullptr;
    QWidget* m_pnlRoster = nullptr;
    QWidget* m_pnlRight = nullptr;
    QMenu* m_tabMenu = nullptr;
    // The page whose tab the menu was opened on, while the menu is up.
    QPointer<QWidget> m_menuPage;
    QWidget* MenuPage() const;
    QMenu* m_tools1 = nullptr;
    QToolButton* m_tools1Button = nullptr;
    QTimer* m_timReconnect = nullptr;
    QTimer* m_timAutoAway = nullptr;
    QTimer* m_timTrayAlert = nullptr;
    QTimer* m_timBuildShareList = nullptr;
    QList<QPointer<QWidget>> m_pages;
    QList<int> m_pageImages;
    QList<QPointer<QThread>> m_smsThreads;
    std::shared_ptr<idle::IdleSource> m_idleSource;
    TMivoBus* m_bus = nullptr;
    QList<quint32> m_trackedMessages;
    int m_busObserver = 0;
    void WaitForSmsThreads();
    void RefreshTray();
    QString m_trayTip;
    bool m_trayAlertOn = false;
    int m_trayPicture = 0;
    class TrayWatch* m_trayWatch = nullptr;
};
