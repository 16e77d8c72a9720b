// The contact list's context menus (contact, group, actions, room, and the
// search's popFind), the commands behind them, and moving contacts between
// groups by dragging. Items that open windows this client does not have yet
// stay disabled.
#include "TfrmRosterWindow.h"

#include "AddressBook.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "MivoLater.h"
#include "TInstantForm.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TXMLTag.h"
#include "TFrmMessageManager.h"
#include "TfrmBroadcastMsg.h"
#include "TfrmBroadcastSMS.h"
#include "TfrmGetContact.h"
#include "TfrmGetHistory.h"
#include "TFrmUserSearch.h"
#include "TfrmGrpRemove.h"
#include "TfrmRemove.h"
#include "TfrmInputPass.h"
#include "TfrmMivo.h"
#include "TfrmSendContact.h"
#include "ZarnMessageBox.h"

#include <QCursor>
#include <functional>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QListView>
#include <QMenu>

namespace {

const QString kReservedRename = QStringLiteral("保留组不允许重命名!");
const QString kReservedRemove = QStringLiteral("保留组不允许删除!");
const QString kGroupExists = QStringLiteral("这个组已经存在!");
// The caption of popGroupBlock also carries its state: the popup sets one of these two texts, and
// the click handler compares with kUnblock to choose the direction. Both places must therefore use
// the constants rather than a copy of the text.
const QString kBlock = QStringLiteral("阻止(&K)");
const QString kUnblock = QStringLiteral("取消阻止");

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// Adds an item under an object name, which MenuItem() later uses to find it, so a name has to be
// unique among the menus of the window. The menu owns the action. With visible false the item is
// hidden but can still be connected and enabled.
QAction* Item(QMenu* menu, const char* name, const QString& caption, bool visible = true)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setVisible(visible);
    return action;
}

// An item opening a window this client does not have yet.
QAction* Later(QMenu* menu, const char* name, const QString& caption, bool visible = true)
{
    QAction* action = Item(menu, name, caption, visible);
    action->setEnabled(false);
    // Enable() reads this mark and leaves the item alone. Without it, the loops that enable a
    // whole menu before it opens would switch on an item that has no handler.
    action->setProperty("zarnLater", true);
    return action;
}

// "开始语音对话"/"开始视频对话": the calls of the media part, where it is
// there; placed disabled and hidden otherwise.
void CallItems(QMenu* menu, const char* audio, const char* video, std::function<QString()> target)
{
    // The choice is made once, while the menu is built: unless both hooks are there, two disabled
    // placeholders are added, and hooks installed later do not bring them to life. Placeholders
    // keep their object names, so MenuItem() finds them in either case.
    const TMivoWindows::TMediaHooks* hooks = TMivoWindows::InstalledMediaHooks();
    if (!hooks || !hooks->StartAudioChat || !hooks->StartVideoChat) {
        Later(menu, audio, QStringLiteral("开始语音对话(&A)"), false);
        Later(menu, video, QStringLiteral("开始视频对话(&V)"), false);
        return;
    }
    // The hooks are asked for again at the click because they may have changed since the menu was
    // built. The target is a function for the same reason: it runs on each click and gives the
    // contact current then, not the one current at creation. The menu as context object ends the
    // connection with it.
    QObject::connect(Item(menu, audio, QStringLiteral("开始语音对话(&A)")), &QAction::triggered, menu, [target] {
        if (const auto* hooks = TMivoWindows::InstalledMediaHooks(); hooks && hooks->StartAudioChat)
            hooks->StartAudioChat(target());
    });
    QObject::connect(Item(menu, video, QStringLiteral("开始视频对话(&V)")), &QAction::triggered, menu, [target] {
        if (const auto* hooks = TMivoWindows::InstalledMediaHooks(); hooks && hooks->StartVideoChat)
            hooks->StartVideoChat(target());
    });
}

// Changes only the enabled state, never the visibility, so hidden items stay hidden when a whole
// menu is enabled. A null action is ignored.
void Enable(QAction* action, bool enabled)
{
    if (action && !action->property("zarnLater").toBool())
        action->setEnabled(enabled);
}

// Takes only drags that start in the list itself, from a contact row.
class DragFilter : public QObject
{
    Q_OBJECT
public:
    explicit DragFilter(TfrmRosterWindow& window) : QObject(&window), m_window(window)
    {
        setObjectName(TfrmRosterWindow::FilterName);
    }

protected:
    // Sorts a drag into four cases: a contact row from this list, local files, text, and the rest.
    // The three drag events it handles return true, which keeps the list view's own drag handling
    // from running; other events pass through. Files are tested before text because a file manager
    // often supplies the paths as text as well.
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        QListView* list = m_window.LvUsers();
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        // The dragged contact is not read from the drag data: the first selected row stands for
        // it, here and again in DropOnRow(). Dragging a row of another kind, such as a group
        // header, is therefore not an own drag and ends up refused below.
        const bool own = drop->source() == list && !selected.isEmpty() &&
                         m_window.Model().Kind(selected.first().row()) == TRosterModel::RowKind::Contact;
        // A source of null means the drag comes from another program. Only the first URL decides
        // that these are files; non-local ones further on are left out when the paths are
        // collected.
        if (!own && !drop->source() && drop->mimeData()->hasUrls() && drop->mimeData()->urls().first().isLocalFile()) {
            // Files from a file manager: each goes to the contact under the drop point.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (type == QEvent::Drop) {
                // The filter sits on the viewport, so the event position already has the
                // coordinates indexAt() expects. Empty space below the rows gives an invalid index
                // and is passed on as -1.
                const QModelIndex at = list->indexAt(drop->position().toPoint());
                QStringList paths;
                for (const QUrl& url : drop->mimeData()->urls())
                    if (url.isLocalFile())
                        paths << url.toLocalFile();
                m_window.onFilesDrop(at.isValid() ? at.row() : -1, paths);
            }
            return true;
        }
        if (!own && !drop->source() && drop->mimeData()->hasText()) {
            // Text from another program.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (type == QEvent::Drop) {
                const QModelIndex at = list->indexAt(drop->position().toPoint());
                m_window.onURLDrop(at.isValid() ? at.row() : -1, drop->mimeData()->text());
            }
            return true;
        }
        if (!own) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        if (type == QEvent::Drop) {
            const QModelIndex at = list->indexAt(drop->position().toPoint());
            m_window.DropOnRow(at.isValid() ? at.row() : -1);
            // The list itself moves nothing: the roster push does.
            drop->setDropAction(Qt::IgnoreAction);
        }
        return true;
    }

private:
    TfrmRosterWindow& m_window;
};

} // namespace

// Builds the four menus of the list once and connects them; LvUsersContextPopup() later only
// adjusts and opens them. Handlers that act on a row read m_currentContact, m_currentGroup or
// m_currentRoom when an item is clicked, so ClassifySelection() has to have run for the row first.
// m_list must exist already, since its context menu and drag filter are set up at the end.
void TfrmRosterWindow::CreateMenus()
{
    auto current = [this] { return m_currentContact ? m_currentContact->JabberID.Jid() : QString(); };

    m_popRoster = new QMenu(this);
    m_popRoster->setObjectName(QStringLiteral("popRoster"));
    connect(Item(m_popRoster, "popMsg", QStringLiteral("发送消息(&S)"), false), &QAction::triggered, this,
            [current] { TMessagingWindows::Current().StartMsg(current()); });
    connect(Item(m_popRoster, "popChat", QStringLiteral("开始对话(&C)")), &QAction::triggered, this,
            [current] { TMessagingWindows::Current().StartChat(current(), QString(), true); });
    CallItems(m_popRoster, "A1", "V1", current);
    connect(Item(m_popRoster, "popSendFile", QStringLiteral("发送文件或照片(&F)")), &QAction::triggered, this,
            [current] { MivoLater::StartSendFile(current()); });
    connect(Item(m_popRoster, "popInstantMail", QStringLiteral("发送即时邮件(&I)"), false), &QAction::triggered, this,
            [current] { TInstantForm::StartInstantMail(current()); });
    connect(Item(m_popRoster, "M1", QStringLiteral("发送邮件(&E)"), false), &QAction::triggered, this, [current] {
        TfrmMivo::StartNewMail(AddressBook::GetContactEmail(current()));
    });
    connect(Item(m_popRoster, "InvitetoConference1", QStringLiteral("邀请加入会议(R)")), &QAction::triggered, this,
            [this] { InviteSelected(); });
    connect(Item(m_popRoster, "N8", QStringLiteral("群发消息(&B)")), &QAction::triggered, this,
            [this] { ShowBroadcastMsg(GetSelectedItems(false)); });
    connect(Item(m_popRoster, "N12", QStringLiteral("群发短信(&M)"), false), &QAction::triggered, this,
            [this] { ShowBroadcastSMS(GetSelectedItems(false)); });
    connect(Item(m_popRoster, "popSendContacts", QStringLiteral("发送联系人名单(&X)...")), &QAction::triggered, this,
            &TfrmRosterWindow::SendContactsClick);
    QMenu* info = m_popRoster->addMenu(QStringLiteral("Client Info"));
    info->setObjectName(QStringLiteral("ClientInfo"));
    info->menuAction()->setObjectName(QStringLiteral("mnuClientInfo"));
    // The entry of a submenu in its parent is its menuAction(), so that is what has to be hidden;
    // the visibility of the QMenu itself only concerns the opened popup.
    info->menuAction()->setVisible(false);
    connect(Item(info, "popVersion", QStringLiteral("Version Request")), &QAction::triggered, this,
            [this] { ClientQuery(QStringLiteral("jabber:iq:version")); });
    connect(Item(info, "popTime", QStringLiteral("Time Request")), &QAction::triggered, this,
            [this] { ClientQuery(QStringLiteral("jabber:iq:time")); });
    connect(Item(info, "popLast", QStringLiteral("Last Activity")), &QAction::triggered, this,
            [this] { ClientQuery(QStringLiteral("jabber:iq:last")); });
    QMenu* presence = m_popRoster->addMenu(QStringLiteral("Presence"));
    presence->setObjectName(QStringLiteral("Presence"));
    presence->menuAction()->setObjectName(QStringLiteral("mnuPresence"));
    presence->menuAction()->setVisible(false);
    connect(Item(presence, "popSendPres", QStringLiteral("Send Available")), &QAction::triggered, this,
            [this] { SendDirectedPresence(false); });
    connect(Item(presence, "popSendInvisible", QStringLiteral("Send Invisible")), &QAction::triggered, this,
            [this] { SendDirectedPresence(true); });
    connect(Item(presence, "popSendSubscribe", QStringLiteral("Subscribe")), &QAction::triggered, this,
            [this, current] { SendSubscribe(current(), m_session); });
    connect(Item(m_popRoster, "S1", QStringLiteral("发送认证请求(&S)"), false), &QAction::triggered, this,
            [this, current] { SendSubscribe(current(), m_session); });
    connect(Item(m_popRoster, "popRename", QStringLiteral("重命名(N)"), false), &QAction::triggered, this,
            &TfrmRosterWindow::popRenameClick);
    connect(Item(m_popRoster, "popHistory", QStringLiteral("历史记录(L)")), &QAction::triggered, this, [this] {
        const QString jid = m_currentContact ? m_currentContact->JabberID.Jid()
                            : m_currentRoom  ? m_currentRoom->JID.Jid()
                                             : QString();
        ShowHistoryOf(m_session, jid, this);
    });
    connect(Item(m_popRoster, "popGetShareList", QStringLiteral("获取共享列表(&S)")), &QAction::triggered, this, [this] {
        if (m_currentContact)
            MivoLater::OpenContactShareList(m_currentContact->JabberID.Jid());
    });
    connect(Item(m_popRoster, "popBlock", kBlock), &QAction::triggered, this, [this] {
        // The direction comes from the session's block state at the click, so it follows a change
        // made while the menu was open. The caption set in the popup is display only here, unlike
        // that of popGroupBlock.
        if (m_currentContact)
            BlockContacts({m_currentContact}, !m_session.IsBlockedID(m_currentContact->JabberID));
    });
    connect(Item(m_popRoster, "popRemove", QStringLiteral("删除(&D)")), &QAction::triggered, this, [this] {
        if (m_currentContact) {
            ShowRemoveContact(m_session, m_currentContact->JabberID.Full(), m_currentGroup, false);
            return;
        }
        QString jid;
        if (ShowGetContact(m_session, QStringLiteral("删除联系人"), QStringLiteral("请在下面选择您想删除的联系人，然后单击“确定”。"),
                           QStringLiteral("请输入您想删除的联系人的Zarn ID。"), false, jid, this) &&
            !jid.isEmpty())
            ShowRemoveContact(m_session, jid, QString(), false);
    });
    connect(Item(m_popRoster, "popProperties", QStringLiteral("属性(&P)...")), &QAction::triggered, this,
            [current] { TMessagingWindows::Current().ShowProfile(current()); });
    m_popRoster->addSeparator()->setObjectName(QStringLiteral("popPluginSeparator"));

    m_popGroup = new QMenu(this);
    m_popGroup->setObjectName(QStringLiteral("popGroup"));
    QMenu* sendPresence = m_popGroup->addMenu(QStringLiteral("Send Presence"));
    sendPresence->menuAction()->setObjectName(QStringLiteral("mnuSendPresence"));
    sendPresence->menuAction()->setVisible(false);
    connect(Item(sendPresence, "popGrpAvailable", QStringLiteral("Available")), &QAction::triggered, this,
            [this] { SendDirectedPresence(false); });
    connect(Item(sendPresence, "popGrpInvisible", QStringLiteral("Invisible")), &QAction::triggered, this,
            [this] { SendDirectedPresence(true); });
    connect(Item(m_popGroup, "popGrpInvite", QStringLiteral("邀请加入会议(&R)")), &QAction::triggered, this,
            [this] { InviteSelected(); });
    connect(Item(m_popGroup, "BroadcastMessage1", QStringLiteral("群发消息(&B)")), &QAction::triggered, this,
            [this] { ShowBroadcastMsg(GetSelectedItems(false)); });
    connect(Item(m_popGroup, "BroadcastSMS", QStringLiteral("群发短信(&M)")), &QAction::triggered, this,
            [this] { ShowBroadcastSMS(GetSelectedItems(false)); });
    connect(Item(m_popGroup, "SendContactsTo1", QStringLiteral("发送联系人名单(&X)")), &QAction::triggered, this,
            &TfrmRosterWindow::SendContactsClick);
    connect(Item(m_popGroup, "popGroupBlock", kBlock), &QAction::triggered, this, [this] {
        const QList<TJabberRosterItem*> items = GetSelectedItems(false);
        // A group has no single block state, so the caption decides: the popup sets kUnblock only
        // when every counted member is blocked, and any other caption means block.
        BlockContacts(items, MenuItem(QStringLiteral("popGroupBlock"))->text() != kUnblock);
    });
    connect(Item(m_popGroup, "popGrpRename", QStringLiteral("重命名(&N)")), &QAction::triggered, this,
            &TfrmRosterWindow::popGrpRenameClick);
    connect(Item(m_popGroup, "popGrpRemove", QStringLiteral("删除(&D)")), &QAction::triggered, this,
            &TfrmRosterWindow::popGrpRemoveClick);
    connect(Item(m_popGroup, "NewGroup1", QStringLiteral("创建新组(G)")), &QAction::triggered, this, [] {
        if (TfrmMivo* main = TfrmMivo::Instance())
            main->NewGroup2Click();
    });

    m_popActions = new QMenu(this);
    m_popActions->setObjectName(QStringLiteral("popActions"));
    connect(Item(m_popActions, "popSearch", QStringLiteral("查找用户(&F)")), &QAction::triggered, this, [this] {
        // The user directory of the server the platform configured; the
        // session's own server until the host frame has set one.
        QString server = TMessagingWindows::Current().IMServerName();
        if (server.isEmpty())
            server = m_session.Server();
        ShowUserSearch(QStringLiteral("user.") + server);
    });
    connect(Item(m_popActions, "popAddContact", QStringLiteral("添加联系人(&C)")), &QAction::triggered, this, [] {
        if (TfrmMivo* main = TfrmMivo::Instance())
            main->mnuAddContactClick();
    });
    connect(Item(m_popActions, "popNewGroup", QStringLiteral("创建新组(&G)")), &QAction::triggered, this, [] {
        if (TfrmMivo* main = TfrmMivo::Instance())
            main->NewGroup2Click();
    });
    QAction* onlineOnly = Item(m_popActions, "popOnlineOnly", QStringLiteral("只显示联机联系人"));
    onlineOnly->setCheckable(true);
    // Uses triggered, not toggled: triggered comes only from the user, so the setChecked() that
    // syncs the mark in LvUsersContextPopup() does not write the preference or redraw. The
    // preference is stored even without an active session, while the list is redrawn only with
    // one.
    connect(onlineOnly, &QAction::triggered, this, [this](bool checked) {
        m_session.Prefs().SetBool(QStringLiteral("roster_only_online"), checked);
        if (m_session.Active()) {
            PrefsChanged();
            Redraw();
        }
        BuildSearchIndex();
    });
    Later(m_popActions, "popMailInbox", QStringLiteral("转到我的电子邮件收件箱(&M)"), false);
    connect(Item(m_popActions, "popPrefs", QStringLiteral("选项设置(&P)")), &QAction::triggered, this,
            [] { TMessagingWindows::Current().ShowPrefs(0); });
    connect(Item(m_popActions, "popMyShare", QStringLiteral("我的共享(&S)")), &QAction::triggered, this, [] { MivoLater::ShowMyShare(); });
    connect(Item(m_popActions, "popMsgManager", QStringLiteral("消息管理(&M)")), &QAction::triggered, this,
            [this] { ShowMessageManager(m_session); });
    Later(m_popActions, "popActProperties", QStringLiteral("属性(&P)..."));

    m_popRoom = new QMenu(this);
    m_popRoom->setObjectName(QStringLiteral("popRoom"));
    connect(Item(m_popRoom, "popRoomEnter", QStringLiteral("进入群组(&E)")), &QAction::triggered, this, [this] {
        if (m_currentRoom)
            TMessagingWindows::Current().StartRoom(m_currentRoom->JID.Jid(), m_session.Username(), QString());
    });
    connect(Item(m_popRoom, "popRoomHistory", QStringLiteral("历史记录(&L)")), &QAction::triggered, this, [this] {
        if (m_currentRoom)
            ShowHistoryOf(m_session, m_currentRoom->JID.Jid(), this);
    });

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, as Qt does for scroll areas, which is why
    // LvUsersContextPopup() hands it to indexAt() unchanged and maps it through the viewport.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { LvUsersContextPopup(at); });
    // Contacts move between groups by dragging inside the list.
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->viewport()->installEventFilter(new DragFilter(*this));
}

// Builds the menu shared by the search and the recent contacts. Its handlers work on m_findTarget,
// a JID, instead of the list's selection, so PreparePopFind() has to fill that before each popup.
void TfrmRosterWindow::CreatePopFind()
{
    m_popFind = new QMenu(this);
    m_popFind->setObjectName(QStringLiteral("popFind"));
    // Falls back to m_findHint for someone who is not in the roster. PreparePopFind() then leaves
    // just chat and properties enabled, and both go through this function.
    auto target = [this] { return m_findTarget.isEmpty() ? m_findHint : m_findTarget; };
    connect(Item(m_popFind, "popFindMsg", QStringLiteral("发送消息(&S)"), false), &QAction::triggered, this,
            [this] { TMessagingWindows::Current().StartMsg(m_findTarget); });
    connect(Item(m_popFind, "popFindChat", QStringLiteral("开始对话(&C)")), &QAction::triggered, this,
            [target] { TMessagingWindows::Current().StartChat(target(), QString(), true); });
    CallItems(m_popFind, "FindA1", "FindV1", [this] { return TJabberID(m_findTarget).Jid(); });
    connect(Item(m_popFind, "popFindSendFile", QStringLiteral("发送文件或照片(&F)")), &QAction::triggered, this,
            [this] { MivoLater::StartSendFile(TJabberID(m_findTarget).Jid()); });
    connect(Item(m_popFind, "popFindInstantMai", QStringLiteral("发送即时邮件(&I)"), false), &QAction::triggered, this,
            [this] { TInstantForm::StartInstantMail(TJabberID(m_findTarget).Jid()); });
    connect(Item(m_popFind, "FindM1", QStringLiteral("发送邮件(&E)"), false), &QAction::triggered, this,
            [this] { TfrmMivo::StartNewMail(AddressBook::GetContactEmail(m_findTarget)); });
    connect(Item(m_popFind, "FindInvitetoConference1", QStringLiteral("邀请加入会议(R)")), &QAction::triggered, this,
            [this] { MivoLater::ShowInviteContacts(QString(), {TJabberID(m_findTarget).Jid()}); });
    connect(Item(m_popFind, "FindS1", QStringLiteral("发送认证请求(&S)"), false), &QAction::triggered, this,
            [this] { SendSubscribe(m_findTarget, m_session); });
    connect(Item(m_popFind, "popFindHistory", QStringLiteral("历史记录(L)")), &QAction::triggered, this, [this] {
        if (!m_findTarget.isEmpty())
            ShowHistoryOf(m_session, m_findTarget, this);
    });
    connect(Item(m_popFind, "popFindGetShareList", QStringLiteral("获取共享列表(&S)")), &QAction::triggered, this, [target] {
        if (!target().isEmpty())
            MivoLater::OpenContactShareList(target());
    });
    connect(Item(m_popFind, "popFindBlock", kBlock), &QAction::triggered, this, [this] {
        TJabberRosterItem* item = m_session.Roster().Find(m_findTarget);
        if (!item)
            return;
        const bool block = !m_session.IsBlockedID(item->JabberID);
        const QString question = block ? QStringLiteral("您是否要阻止当前联系人") : QStringLiteral("您是否要解除对联系人的阻止");
        if (ZarnMessageBox::Show(this, question, QStringLiteral("确认"), ZarnMessageBox::Icon::Question,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        block ? m_session.Block(item->JabberID) : m_session.UnBlock(item->JabberID);
        if (!block || !m_session.Prefs().GetBool(QStringLiteral("roster_hide_block")))
            RefreshItem(item);
    });
    connect(Item(m_popFind, "popFindRemove", QStringLiteral("删除(&D)")), &QAction::triggered, this, [this] {
        if (!m_findTarget.isEmpty())
            ShowRemoveContact(m_session, m_findTarget, QString(), false);
    });
    connect(Item(m_popFind, "popFindProperties", QStringLiteral("属性(&P)...")), &QAction::triggered, this,
            [target] { TMessagingWindows::Current().ShowProfile(target()); });
}

// Sets up popFind for one person, with two outcomes. A JID found in the roster becomes
// m_findTarget and the items are enabled; an empty or unknown one leaves m_findTarget empty,
// disables the items and then allows chat and properties on the hint. Block and remove are shown
// only for calls from the search, where fromRecent is false.
void TfrmRosterWindow::PreparePopFind(const QString& jid, bool fromRecent, const QString& hint)
{
    m_findTarget.clear();
    m_findHint.clear();
    MenuItem(QStringLiteral("popFindBlock"))->setVisible(!fromRecent);
    MenuItem(QStringLiteral("popFindRemove"))->setVisible(!fromRecent);
    const TJabberRosterItem* item = jid.isEmpty() ? nullptr : m_session.Roster().Find(jid);
    const QList<QAction*> actions = m_popFind->actions();
    if (!item) {
        for (QAction* action : actions)
            action->setEnabled(false);
        m_findHint = hint;
        for (const char* name : {"popFindChat", "popFindProperties"})
            Enable(MenuItem(QString::fromLatin1(name)), true);
        return;
    }
    // The JID is kept, not the item, because a roster push may free the contact while the menu is
    // open.
    m_findTarget = item->JabberID.Jid();
    for (QAction* action : actions)
        Enable(action, true);
    MenuItem(QStringLiteral("popFindBlock"))->setText(m_session.IsBlockedID(item->JabberID) ? kUnblock : kBlock);
}

// Searches the whole window, submenus included, by the object name given in Item(). An unknown
// name gives null, and the popup code uses the result directly, so renaming an item means changing
// its name at each lookup too.
QAction* TfrmRosterWindow::MenuItem(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Chooses and prepares the menu for a right click, opens it and returns it. Kind 1 is a contact, 2
// a group or several rows, 3 a room; anything else gets popActions. Selection, current contact and
// captions are settled before popup(), which returns at once while the menu stays open.
QMenu* TfrmRosterWindow::LvUsersContextPopup(const QPoint& pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        m_list->clearSelection();
    int kind = ClassifySelection(index.isValid() ? index.row() : -1);
    // Several selected rows count as a group even if the click hit a contact: with three contacts
    // selected, kind goes from 1 to 2 and the group menu acts on all three.
    if (m_list->selectionModel()->selectedRows().size() >= 2)
        kind = 2;
    TPrefController& prefs = m_session.Prefs();
    const bool onlineOnly = prefs.GetBool(QStringLiteral("roster_only_online"));
    MenuItem(QStringLiteral("popOnlineOnly"))->setChecked(onlineOnly);
    MenuItem(QStringLiteral("popSearch"))->setVisible(prefs.GetBool(QStringLiteral("server_roster_search")));

    QMenu* menu = m_popActions;
    const bool noneSelected = m_list->selectionModel()->selectedRows().isEmpty();
    MenuItem(QStringLiteral("popActProperties"))->setEnabled(false);
    MenuItem(QStringLiteral("popAddContact"))->setVisible(noneSelected);
    MenuItem(QStringLiteral("popNewGroup"))->setVisible(noneSelected);
    if (kind == 1) {
        menu = m_popRoster;
        m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // Classified again after the selection changed, so that m_currentContact belongs to the
        // clicked row when it is read below and by the handlers.
        ClassifySelection(index.row());
        const TJabberPres* pres = m_session.PPDB().FindPres(m_currentContact->JabberID.Jid(), QString());
        for (QAction* action : m_popRoster->actions())
            Enable(action, true);
        // Runs after the loop that enables the menu, or the loop would undo it. These three need a
        // known presence of the contact and are switched off without one; the loop switches them
        // on again for the next contact.
        for (const char* name : {"popVersion", "popTime", "popInstantMail"})
            MenuItem(QString::fromLatin1(name))->setEnabled(pres != nullptr);
        MenuItem(QStringLiteral("popBlock"))->setText(m_session.IsBlockedID(m_currentContact->JabberID) ? kUnblock : kBlock);
    } else if (kind == 2) {
        MenuItem(QStringLiteral("BroadcastSMS"))->setVisible(false);
        // The transport group keeps the general menu, so it can't be renamed, removed or blocked
        // from here. An empty m_transportGroup is ruled out first, or it would match a selection
        // without a current group.
        if (!m_transportGroup.isEmpty() && m_currentGroup == m_transportGroup) {
            menu = m_popActions;
        } else {
            menu = m_popGroup;
            const int selectedCount = int(m_list->selectionModel()->selectedRows().size());
            if (selectedCount <= 1 && index.isValid())
                m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            MenuItem(QStringLiteral("popGrpRename"))->setEnabled(selectedCount < 2);
            int blocked = 0;
            const QList<TJabberRosterItem*> members = GetSelectedItems(onlineOnly);
            // Counts blocked members, each true adding 1. Of three members, 3 blocked offers
            // unblock, 0 offers block, and 1 or 2 shows block disabled, as one click could not
            // serve both. With no members the caption is block and the item is enabled.
            for (const TJabberRosterItem* item : members)
                blocked += m_blockers.contains(item->JabberID.Jid(), Qt::CaseInsensitive);
            QAction* block = MenuItem(QStringLiteral("popGroupBlock"));
            const bool all = !members.isEmpty() && blocked == members.size();
            block->setText(all ? kUnblock : kBlock);
            block->setEnabled(all || blocked == 0);
        }
    } else if (kind == 3) {
        menu = m_popRoom;
    }
    menu->popup(m_list->viewport()->mapToGlobal(pos));
    return menu;
}

// Asks the contact's client for the given namespace. The query goes to the full JID its presence
// came from, because in XMPP a server answers for an address without a resource; with no presence
// known it goes to Jid().
void TfrmRosterWindow::ClientQuery(const QString& ns)
{
    if (!m_currentContact)
        return;
    const TJabberPres* pres = m_session.PPDB().FindPres(m_currentContact->JabberID.Jid(), QString());
    const QString to = pres ? pres->FromJID().Full() : m_currentContact->JabberID.Jid();
    SendIQGetQuery(m_session, to, ns, [](const QString& event, TXMLTag* reply) {
        TMessagingWindows::Current().QueryReply(event, reply);
    });
}

void TfrmRosterWindow::BlockContacts(const QList<TJabberRosterItem*>& items, bool block)
{
    if (items.isEmpty())
        return;
    if (items.size() > 1) {
        const QString question = (block ? QStringLiteral("阻止联系人 %1 ?") : QStringLiteral("解除对联系人 %1 的阻止?")).arg(items.size());
        if (ZarnMessageBox::Show(this, question, QStringLiteral("确认"), ZarnMessageBox::Icon::Question,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    const bool hide = m_session.Prefs().GetBool(QStringLiteral("roster_hide_block"));
    // The contacts' JIDs first: refreshing rows may rebuild the list.
    QStringList jids;
    for (const TJabberRosterItem* item : items)
        jids << item->JabberID.Jid();
    for (const QString& jid : jids) {
        TJabberRosterItem* item = m_session.Roster().Find(jid);
        if (!item)
            continue;
        block ? m_session.Block(item->JabberID) : m_session.UnBlock(item->JabberID);
        if (!block || !hide)
            RefreshItem(item);
    }
}

void TfrmRosterWindow::popRenameClick()
{
    if (!m_currentContact)
        return;
    // Taken by value before the input box opens: a roster push may free the contact while the user
    // types, so the JID is looked up again afterwards.
    const QString jid = m_currentContact->JabberID.Jid();
    QString name = m_currentContact->Nickname();
    if (!ShowInputBox(QStringLiteral("重命名"), QStringLiteral("输入新的昵称: "), name, false))
        return;
    // The server's push changes the contact and its row.
    if (const TJabberRosterItem* item = m_session.Roster().Find(jid)) {
        TJabberRosterItem changed = *item;
        changed.RawNickname = name;
        changed.Update();
    }
}

// Renames a group by changing its members one by one, since in XMPP a group exists only as a name
// on its contacts. The checks come in order: no group, reserved group, cancelled box, name blank
// or unchanged, name taken.
void TfrmRosterWindow::popGrpRenameClick()
{
    const QString old = m_currentGroup;
    if (old.isEmpty())
        return;
    if (TfrmMivo::IsReservedGroupName(old)) {
        Toast(kReservedRename);
        return;
    }
    QString name = old;
    if (!ShowInputBox(QStringLiteral("重命名组"), QStringLiteral("新建组:"), name, false))
        return;
    name = name.trimmed();
    if (name.isEmpty() || name == old)
        return;
    // Example with the groups Friends and Work: renaming Friends to Work is refused, while friends
    // passes the test because it is still the same group.
    TJabberRoster& roster = m_session.Roster();
    // A rename that only changes the case is the same group spelled anew.
    if (IndexOfGroup(roster.Groups, name) >= 0 && !SameGroup(name, old)) {
        Toast(kGroupExists);
        return;
    }
    for (int i = 0; i < roster.Count(); ++i) {
        // A contact may carry several spellings of the group: each goes.
        TJabberRosterItem changed = *roster.Items(i);
        if (RenameGroupIn(changed.Groups, old, name))
            changed.Update();
    }
    // The local list is changed at once, without waiting for the pushes. The old spellings must go
    // before the new name is added: after renaming Friends to friends the two are the same group,
    // so removing last would take the new name out as well.
    roster.Groups.removeIf([&](const QString& g) { return SameGroup(g, old); });
    roster.AddGroup(name);
    Redraw();
}

void TfrmRosterWindow::popGrpRemoveClick()
{
    const QString group = m_currentGroup;
    if (TfrmMivo::IsReservedGroupName(group)) {
        Toast(kReservedRemove);
        return;
    }
    // One row or none means the current group as a whole, and DeleteGroup() follows only if the
    // dialog returns true. Several rows mean the contacts they stand for, passed with an empty
    // group name; DeleteGroup() is not called then.
    if (m_list->selectionModel()->selectedRows().size() <= 1) {
        if (group.isEmpty())
            return;
        if (ShowGrpRemove(m_session, group, {}, this))
            DeleteGroup(group);
    } else {
        ShowGrpRemove(m_session, QString(), GetSelectedItems(false), this);
    }
}

// Sends a presence to each online contact of the selection on its own, repeating the session's
// show, status and priority. Such a directed presence changes what that contact sees without
// touching the general one.
void TfrmRosterWindow::SendDirectedPresence(bool invisible)
{
    for (const TJabberRosterItem* item : GetSelectedItems(true)) {
        const TJabberPres* pres = m_session.PPDB().FindPres(item->JabberID.Jid(), QString());
        const QString to = pres ? pres->FromJID().Full() : item->JabberID.Full();
        auto tag = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        tag->SetAttribute(QStringLiteral("to"), to);
        if (!m_session.Show().isEmpty())
            tag->AddBasicTag(QStringLiteral("show"), m_session.Show());
        if (!m_session.Status().isEmpty())
            tag->AddBasicTag(QStringLiteral("status"), m_session.Status());
        // A missing priority element counts as 0 in XMPP, so 0 is left out.
        if (m_session.Priority() > 0)
            tag->AddBasicTag(QStringLiteral("priority"), QString::number(m_session.Priority()));
        // The session's list of JIDs that see it while it is invisible is kept in step. Sent
        // available during invisibility, the JID is added; sent invisible, it is removed. A
        // visible session leaves the list alone.
        if (invisible) {
            tag->SetAttribute(QStringLiteral("type"), QStringLiteral("invisible"));
            if (m_session.Invisible())
                m_session.RemoveVisibleJID(to);
        } else if (m_session.Invisible()) {
            m_session.AddVisibleJID(to);
        }
        m_session.SendTag(std::move(tag));
    }
}

void TfrmRosterWindow::SendContactsClick()
{
    ShowSendContacts(m_session, GetSelectedItems(false), this);
}

// Moves the dragged contact, the first selected row, to the group of the target row. Nothing
// happens for -1, a row past the end, a dragged row without a contact, a target that names no
// group, or a group the contact is in already.
void TfrmRosterWindow::DropOnRow(int row)
{
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty() || row < 0 || row >= m_model->rowCount())
        return;
    TJabberRosterItem* item = m_model->Item(selected.first().row());
    if (!item)
        return;
    // A header names its group; a contact row the group it is listed under.
    QString group;
    if (m_model->Kind(row) == TRosterModel::RowKind::GroupHeader)
        group = m_model->FirstSubItem(row);
    else if (m_model->Kind(row) == TRosterModel::RowKind::Contact)
        group = m_model->SecondSubItem(row);
    if (group.isEmpty() || IndexOfGroup(item->Groups, group) >= 0)
        return;
    TJabberRosterItem moved = *item;
    // The groups are replaced, not added to: a contact in Friends and Work that is dropped on
    // Family is then in Family only. Dropped on Work, it would have stopped at the test above and
    // kept both.
    moved.Groups = QStringList{group};
    moved.Update();
}

void TfrmRosterWindow::InviteSelected()
{
    QStringList jids;
    for (const TJabberRosterItem* item : GetSelectedItems(false))
        jids << item->JabberID.Jid();
    MivoLater::ShowInviteContacts(QString(), jids);
}

#include "TfrmRosterWindowMenus.moc"
