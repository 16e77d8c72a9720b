#pragma once

#include "TRosterExport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTabBar;
class QListView;
class QModelIndex;
class QProgressBar;
class QTimer;
class TJabberIQ;
class TJabberPres;
class TJabberRoom;
class TJabberRosterItem;
class TJabberSession;
class TRosterDelegate;
class TfrmMivo;
class TRosterModel;
class TXMLTag;

// The messaging client's contact list: the roster and presences of the
// session as grouped, sorted rows (TRosterModel drawn by TRosterDelegate in
// the list "LvUsers"), or, until the roster has arrived after a connect, the
// connect panel "pnlConnect" with its status text and link. It follows the
// session's "/session", "/roster" and "/presence" events, fetches missing
// nicknames from the contacts' cards, opens a chat on a double click or on
// WM_ROSTERSTARTCHAT (33768, lParam a QStringList whose item 0 is the JID,
// over ipc::MessageBus). One per process, made by the messaging host frame
// after the main window and found under its class name.
class TfrmRosterWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmRosterWindow(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmRosterWindow() override;

    // The one contact list, nullptr while none exists.
    static TfrmRosterWindow* Instance();

    // What the contact list asks of the main window: the receiver of
    // WM_IMLOGIN on the message bus, and the operations behind the link of
    // the connect panel and the roster tab. Unset members do nothing.
    struct MainWindowLinks
    {
        QPointer<QObject> MainWindow;
        std::function<void()> CancelConnect;           // "点击取消..."
        std::function<void()> StopReconnect;           // "点击这里取消连接": stops the countdown
        std::function<void()> ShowUserRegisterWizard;  // "点击这里开始注册"
        std::function<void()> ShowRosterTab;           // "/roster/start"
    };
    void SetMainWindowLinks(const MainWindowLinks& links) { m_links = links; }
    // Links this list and the messaging main window both ways; the host
    // frame calls it once after making both, before docking.
    void AttachTo(TfrmMivo& main);

    // Puts the window, filling it, into the main window's panel (pnlRoster
    // or pnlLeft, as the main window chooses by roster_messenger).
    void DockWindow(QWidget* panel);
    bool Docked() const { return m_docked; }

    // "offline" while the session has no stream, else the status word.
    QString GetStatusText() const;
    void ShowStatus(const QString& show) { m_status = show; }

    // The session's reactions; the main window calls RosterCallback with
    // "/roster/start" and "/roster/end" itself when it fetches no roster.
    void SessionCallback(const QString& event, TXMLTag* tag);
    void RosterCallback(const QString& event, TXMLTag* tag, TJabberRosterItem* item);
    void PresenceCallback(const QString& event, TXMLTag* tag, TJabberPres* presence);

    // The connect panel's texts (the main window's countdown sets them) and
    // its waiting animation.
    void SetConnectTexts(const QString& login, const QString& status);
    void HideAnimation();
    QString LoginText() const;
    QString StatusLabelText() const;
    bool ConnectPanelVisible() const;
    // Acts on the link's caption as a click does.
    void lblLoginClick();

    // 0 nothing, 1 a contact, 2 a group, 3 a room; sets the current
    // contact, group and room. Without a row the first selected one counts.
    int ClassifySelection(int row = -1);
    TJabberRosterItem* CurrentContact() const { return m_currentContact; }
    TJabberRoom* CurrentRoom() const { return m_currentRoom; }
    const QString& CurrentGroup() const { return m_currentGroup; }
    // The selected contact, or the members of the selected group; of
    // several selected rows the first counts. onlineOnly leaves out
    // contacts without presence. The list does not own the contacts.
    QList<TJabberRosterItem*> GetSelectedItems(bool onlineOnly);

    // Group rows and the whole list.
    void ExpandGroup(const QString& name);
    void CollapseGroup(const QString& name);
    void UpdateGroup(const QString& name);
    void DeleteGroup(const QString& name);
    void ExpandRooms();
    void CollapseRooms();
    void RefreshItem(TJabberRosterItem* item);
    void Redraw();

    // A click on a row (headers toggle) and a double click (opens a chat,
    // a message window or a room).
    void RowClicked(int row);
    void RowActivated(int row);

    // The blockers list as last read from the preferences.
    const QStringList& Blockers() const { return m_blockers; }

    TRosterModel& Model() const { return *m_model; }
    QListView* LvUsers() const { return m_list; }
    // The roster copy other programs read.
    TRosterExport& RosterExport() { return m_export; }

    // --- Search bar and recent contacts (TfrmRosterWindowSearch.cpp) ------
    // The name of the event filters the window deletes first when it goes.
    static inline const QString FilterName = QStringLiteral("zarnRosterFilter");
    void ShowListTabs();
    void RecentListCallback(const QStringList& jids);
    void ClearRecentList();
    void BuildSearchIndex();
    // The matching index entries' bare JIDs, in index order.
    QStringList Search(const QString& text) const;
    void ShowSearchResults(const QStringList& jids);
    void HideSearchResults();
    void ResetSearch();
    // The result line the edit's Enter or a click takes.
    void LbResultClick();
    void EdtFindEnter();
    // Opens popFind for the chosen contact, or from the recent list.
    void SpEnterClick();
    void PopFindFromRecent(const QPoint& at);
    void LbLastUserDblClick();
    QTabBar* TabUsers() const { return m_tabUsers; }
    QWidget* pnfind() const { return m_pnfind; }
    QLineEdit* EdtFind() const { return m_edtFind; }
    QListWidget* LbResult() const { return m_lbResult; }
    QListWidget* LbLastUser() const { return m_lbLastUser; }
    QMenu* popFind() const { return m_popFind; }
    // The bare JID of the contact the search chose, empty when none.
    const QString& FindChosen() const { return m_findChosen; }
    const QMap<QString, QString>& SearchIndex() const { return m_searchIndex; }
    // The contact popFind acts on (empty: its hint text).
    const QString& FindTarget() const { return m_findTarget; }
    const QString& FindHint() const { return m_findHint; }

    // --- Context menus, group commands and dragging (TfrmRosterWindowMenus.cpp)
    // Chooses and opens the menu for the row at the viewport point, as a
    // right click does; the menu opened.
    QMenu* LvUsersContextPopup(const QPoint& pos);
    QMenu* popRoster() const { return m_popRoster; }
    QMenu* popGroup() const { return m_popGroup; }
    QMenu* popActions() const { return m_popActions; }
    QMenu* popRoom() const { return m_popRoom; }
    // An item of the menus by its name.
    QAction* MenuItem(const QString& name) const;
    // Blocks or unblocks the contacts, asking first when there are several.
    void BlockContacts(const QList<TJabberRosterItem*>& items, bool block);
    void popRenameClick();
    void popGrpRenameClick();
    void popGrpRemoveClick();
    // Presence to the selection's online contacts, invisible or available.
    void SendDirectedPresence(bool invisible);
    void SendContactsClick();
    // "邀请加入会议": the invitation dialog with the selected contacts.
    void InviteSelected();
    // Moves the selected contact to the group of the row (a drop inside the list).
    void DropOnRow(int row);
    // Text dropped from another program on the row: a message to the
    // contact, or to the group's online members, carrying it as a link.
    void onURLDrop(int row, const QString& text);
    // Files dropped on a contact row go to the contact, one send window each.
    void onFilesDrop(int row, const QStringList& paths);

private:
    void CreateMenus();
    void AddContactItems(QMenu* menu, const QString& prefix);
    void ClientQuery(const QString& ns);
    void CreateSearchBar();
    void CreatePopFind();
    void PreparePopFind(const QString& jid, bool fromRecent, const QString& hint);
    void PrefsChanged();
    void RosterEnd();
    void RosterEndShown();
    // The rows of a changed contact; RefreshItem and the presences' road.
    void RefreshRows(TJabberRosterItem* item);
    // Rewrites the roster copy at the next turn of the event loop: a burst
    // of contact changes (a roster fetch, a run of pushes) costs one export.
    void ScheduleExport();
    void ExportPendingStatuses();
    void AddMissingHeaders(const TJabberRosterItem& item);
    void DropEmptiedGroups(const QStringList& left);
    void ShowConnectPanel(const QString& login, const QString& status, bool animate);
    void FetchCard(TJabberRosterItem& item);
    void ApplyVCard(const QString& from, const QString& nickname, const QString& mobile);
    void StartChatWith(const QString& jid);
    qint64 HandleMessage(quint32 message, const QVariant& lParam);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TJabberSession& m_session;
    TRosterModel* m_model = nullptr;
    TRosterDelegate* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_pnlConnect = nullptr;
    QLabel* m_lblStatus = nullptr;
    QLabel* m_lblLogin = nullptr;
    QProgressBar* m_animation = nullptr;
    // Since the busy bar last took a step of its animation.
    QElapsedTimer m_animationStep;
    QLabel* m_imgAd = nullptr;
    MainWindowLinks m_links;
    QString m_status = QStringLiteral("offline");
    QStringList m_blockers;
    QString m_transportGroup;
    bool m_docked = false;
    // The roster of this connection has arrived and the rows follow it.
    bool m_rosterShown = false;
    // The roster panel's hints (a contact's address) show only when the
    // rows do not show the status inline.
    bool m_showHints = true;
    TJabberRosterItem* m_currentContact = nullptr;
    TJabberRoom* m_currentRoom = nullptr;
    QString m_currentGroup;
    std::vector<int> m_listeners;
    QHash<QString, TJabberIQ*> m_pendingCards;  // by packet id
    QString m_adUrl;
    TRosterExport m_export;
    QTimer* m_exportTimer = nullptr;
    // Contacts whose presence changed since the event loop last turned.
    QStringList m_pendingStatus;
    QTimer* m_statusTimer = nullptr;
    QTabBar* m_tabUsers = nullptr;
    QWidget* m_pnfind = nullptr;
    QLineEdit* m_edtFind = nullptr;
    QListWidget* m_lbResult = nullptr;
    QListWidget* m_lbLastUser = nullptr;
    QMenu* m_popFind = nullptr;
    QMenu* m_popRoster = nullptr;
    QMenu* m_popGroup = nullptr;
    QMenu* m_popActions = nullptr;
    QMenu* m_popRoom = nullptr;
    QString m_findChosen;
    QMap<QString, QString> m_searchIndex;  // entry text -> bare JID
    QString m_findTarget;
    QString m_findHint;
};
