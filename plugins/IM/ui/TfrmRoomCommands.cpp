// The room window's menus: the occupant actions beyond moderation, the room
// menu in the view's pop-up and its tool-bar twins, the lists, destroying
// the room, saving the conversation and the window's switches.
#include "SafeFileWriter.h"
#include "TfrmRoom.h"

#include "ContactDrops.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "JabberUtils.h"
#include "TExRichEdit.h"
#include "TJabberBookmark.h"
#include "TJabberID.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TfrmChat.h"
#include "TfrmCustomNotify.h"
#include "TfrmInvite.h"
#include "TfrmRoomAdminList.h"
#include "ZarnFileDialog.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Compared with a member's Show text to tell a blocked occupant, so it must stay identical to the
// text stored there.
const QString kBlocked = QStringLiteral("被阻止");
const QString kNoSelection = QStringLiteral("请先选择要进行操作的用户");

// The name goes on the menu's action, not on the menu, because Item and the SetItems methods look
// for actions. The returned action lets the caller hide the whole menu.
QAction* BarMenu(QMenuBar* bar, const QString& name, QMenu* menu)
{
    QAction* action = bar->addMenu(menu);
    action->setObjectName(name);
    return action;
}
} // namespace

// Both actions run the same slot and differ only in name: "popKick" in the pop-up menu becomes
// "popKick1" in the bar. With pop null, as for "mnuExit", only "mnuExit1" exists. The result is
// the pop-up action if there is one, else the bar's.
QAction* TfrmRoom::AddTwin(const QString& name, const QString& text, QMenu* pop, QMenu* bar, const std::function<void()>& slot)
{
    QAction* first = nullptr;
    for (QMenu* menu : {pop, bar}) {
        if (!menu)
            continue;
        QAction* action = menu->addAction(text);
        action->setObjectName(menu == pop ? name : name + u'1');
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        if (!first)
            first = action;
    }
    return first;
}

// Searches all actions below the window, submenus included, by exact object name. A twin is a
// separate name, so callers list "x" and "x1" when both are meant; a name without an action is
// ignored.
void TfrmRoom::SetItemsVisible(const QStringList& names, bool visible)
{
    for (QAction* action : findChildren<QAction*>())
        if (names.contains(action->objectName()))
            action->setVisible(visible);
}

// Visibility and enabling are independent: enabling an item that was hidden does not bring it
// back, and several callers build on that.
void TfrmRoom::SetItemsEnabled(const QStringList& names, bool enabled)
{
    for (QAction* action : findChildren<QAction*>())
        if (names.contains(action->objectName()))
            action->setEnabled(enabled);
}

// Needs the occupant list, the subject label, the message view and the chat column to exist
// already, since it hooks into all of them. The calls that look up items by name come after the
// items are made.
void TfrmRoom::BuildMenus()
{
    // text goes in as the initial value and comes out as the answer. Cancelling overwrites it with
    // an empty string, so callers pass a copy and use it only when the result is true. An empty
    // text that was confirmed still counts as true.
    AskText = [this](const QString& caption, const QString& prompt, QString& text) {
        bool ok = false;
        text = TModalGuard::Ask(this, [&] { return QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, text, &ok); });
        // Left or disconnected while asked: the room closes, nothing is sent.
        return ok && !TModalGuard::Closing(this);
    };

    // The occupant list's pop-up menu and the tool bar's "操作" menu.
    m_popRoster = new QMenu(this);
    m_popRoster->setObjectName(QStringLiteral("popRoster"));
    auto* actions = new QMenu(QStringLiteral("操作(&A)"), this);
    actions->setObjectName(QStringLiteral("mnuActions"));
    AddTwin(QStringLiteral("popRosterChat"), QStringLiteral("开始对话(&C)..."), m_popRoster, actions, [this] { ChatClick(); });
    AddTwin(QStringLiteral("popMsg"), QStringLiteral("消息(&M)"), m_popRoster, actions, [this] { MsgClick(); });
    AddTwin(QStringLiteral("popSendSID"), QStringLiteral("发送我的SID(&S)"), m_popRoster, actions, [this] { SendSIDClick(); });
    AddTwin(QStringLiteral("popBlock"), QStringLiteral("阻止/取消阻止联系人(&B)"), m_popRoster, actions, [this] { BlockClick(); });
    m_popRoster->addSeparator();
    AddTwin(QStringLiteral("popKick"), QStringLiteral("请出会议(&K)"), m_popRoster, actions, [this] { KickClick(); });
    AddTwin(QStringLiteral("popBan"), QStringLiteral("设为黑名单(&N)"), m_popRoster, actions, [this] { BanClick(); });
    AddTwin(QStringLiteral("popVoice"), QStringLiteral("禁止发言"), m_popRoster, actions, [this] { VoiceClick(); });
    AddTwin(QStringLiteral("popOwner"), QStringLiteral("设为主持人(&M)"), m_popRoster, actions, [this] { OwnerClick(); });
    // A normal message to an occupant is a tool-bar command only.
    Item(QStringLiteral("popMsg"))->setVisible(false);
    m_lstRoster->setContextMenuPolicy(Qt::CustomContextMenu);
    // The block item is reworded each time the menu opens, by the first selected occupant alone.
    // Only the pop-up item changes; its twin "popBlock1" keeps the caption that covers both
    // directions.
    connect(m_lstRoster, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QList<TRoomMember*> members = SelectedMembers();
        Item(QStringLiteral("popBlock"))
            ->setText(!members.isEmpty() && members.first()->Show == kBlocked ? QStringLiteral("解除阻止") : QStringLiteral("阻止"));
        // A scroll area reports this position relative to its viewport, so the viewport has to do
        // the mapping.
        m_popRoster->popup(m_lstRoster->viewport()->mapToGlobal(pos));
    });
    connect(m_lstRoster, &QListWidget::itemDoubleClicked, this, [this] { ChatClick(); });
    actions->addSeparator();

    // The room menu: the view's pop-up menu, and the tool bar's "文件",
    // "操作" and "管理" menus.
    QMenu* pop = popMsgList();
    pop->addSeparator();
    auto* file = new QMenu(QStringLiteral("文件(&F)"), this);
    file->setObjectName(QStringLiteral("mnuFile"));
    AddTwin(QStringLiteral("mnuSubject"), QStringLiteral("更改主题(&S)"), pop, actions, [this] { SubjectClick(); });
    AddTwin(QStringLiteral("mnuNick"), QStringLiteral("更改昵称(&N)"), pop, actions, [this] { NickClick(); });
    AddTwin(QStringLiteral("mnuBookmark"), QStringLiteral("把会议加入书签"), pop, actions, [this] { BookmarkClick(); });
    AddTwin(QStringLiteral("mnuInvite"), QStringLiteral("邀请联系人加入会议(&I)"), pop, actions, [this] { InviteClick(); });
    // Empties the view only; the stored history has its own item, mnuClearHistory.
    AddTwin(QStringLiteral("mnuClear"), QStringLiteral("清屏"), pop, actions, [this] { MsgList()->clear(); });
    pop->addSeparator();
    AddTwin(QStringLiteral("mnuHistory"), QStringLiteral("查看历史记录"), pop, file, [this] { HistoryClick(); });
    AddTwin(QStringLiteral("mnuClearHistory"), QStringLiteral("清除历史记录"), pop, file, [this] { ClearHistoryClick(); });
    AddTwin(QStringLiteral("mnuSave"), QStringLiteral("聊天记录另存为..."), pop, file, [this] { SaveClick(); });

    m_mnuAdmin = pop->addMenu(QStringLiteral("管理"));
    m_mnuAdmin->setObjectName(QStringLiteral("mnuAdmin"));
    // The submenu's entry gets a name of its own, apart from the menu's, so that SetAdminMenus can
    // disable the submenu as a whole.
    m_mnuAdmin->menuAction()->setObjectName(QStringLiteral("mnuAdminMenu"));
    auto* admin = new QMenu(QStringLiteral("管理(&M)"), this);
    admin->setObjectName(QStringLiteral("mnuAdmin1"));
    struct List
    {
        const char* name;
        const char* text;
        const char* role;
        const char* affiliation;
        const char* caption;
    };
    // The table must stay static: the click handlers below hold references to its entries and run
    // long after BuildMenus has returned. Each entry fills either role or affiliation and leaves
    // the other empty, which is how the list dialog tells the two kinds apart.
    static const List lists[] = {
        {"mnuVoiceList", "管理发言列表", "participant", "", "管理发言列表"},
        {"mnuBanList", "管理黑名单", "", "outcast", "管理黑名单"},
        {"mnuMemberList", "管理成员列表", "", "member", "管理成员列表"},
        {"mnuAdminList", "管理管理员列表", "", "admin", "管理管理员列表"},
        {"mnuOwnerList", "管理主持人", "", "owner", "管理主持人列表"},
    };
    for (const List& list : lists)
        AddTwin(QString::fromLatin1(list.name), QString::fromUtf8(list.text), m_mnuAdmin, admin, [this, &list] {
            AdminListClick(QString::fromLatin1(list.role), QString::fromLatin1(list.affiliation), QString::fromUtf8(list.caption));
        });
    m_mnuAdmin->addSeparator();
    admin->addSeparator();
    AddTwin(QStringLiteral("mnuConfig"), QStringLiteral("配置会议室"), m_mnuAdmin, admin, [this] { ConfigClick(); });
    AddTwin(QStringLiteral("mnuDestroy"), QStringLiteral("关闭会议室"), m_mnuAdmin, admin, [this] { DestroyClick(); });

    pop->addSeparator();
    actions->addSeparator();
    AddTwin(QStringLiteral("mnuNotify"), QStringLiteral("通知选项..."), pop, actions, [this] { NotificationOptionsClick(); });
    AddTwin(QStringLiteral("mnuOnTop"), QStringLiteral("总在最前面"), pop, actions, [this] { ToggleOnTop(); });
    AddTwin(QStringLiteral("mnuReturns"), QStringLiteral("嵌入回车"), pop, actions, [this] { ToggleReturns(m_session.Prefs()); });
    AddTwin(QStringLiteral("mnuWordwrap"), QStringLiteral("自动换行"), pop, actions, [this] { ToggleWordwrap(m_session.Prefs()); });
    pop->addSeparator();
    file->addSeparator();
    AddTwin(QStringLiteral("mnuCloseRoom"), QStringLiteral("关闭会议"), pop, file, [this] { close(); });
    AddTwin(QStringLiteral("mnuExit"), QStringLiteral("退出(&X)"), nullptr, file, [this] { close(); });
    // Both twins become checkable, so that either menu can show the state of the switch.
    for (const QString& name : {QStringLiteral("mnuOnTop"), QStringLiteral("mnuReturns"), QStringLiteral("mnuWordwrap")})
        for (QAction* action : {Item(name), Item(name + u'1')})
            action->setCheckable(true);

    // The window's own bar of menus, above the subject.
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("BarMenu"));
    BarMenu(bar, QStringLiteral("btnFile"), file);
    BarMenu(bar, QStringLiteral("btnActions"), actions);
    BarMenu(bar, QStringLiteral("btnAdmin"), admin)->setVisible(false);
    ChatColumn()->insertWidget(0, bar);
    // Until the room tells the own affiliation the administration is off;
    // some twins live in the pop-up menus only.
    SetAdminMenus(false);
    // SetAdminMenus later changes only the enabled state of these items, so they stay hidden in
    // the bar even for an owner.
    SetItemsVisible({QStringLiteral("popKick1"), QStringLiteral("popBan1"), QStringLiteral("popVoice1"), QStringLiteral("popOwner1"),
                     QStringLiteral("mnuVoiceList1"), QStringLiteral("mnuBookmark1"), QStringLiteral("mnuNotify1")},
                    false);

    m_lblSubjectURL->installEventFilter(this);
    // Drag events of a scroll area reach its viewport, not the widget itself, so the drop setting
    // and the filter go there. eventFilter compares against these same viewports.
    for (QWidget* target : {static_cast<QWidget*>(m_lstRoster->viewport()), static_cast<QWidget*>(MsgList()->viewport())}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
}

// Greys out or enables the moderation and administration items in both menus, each name taken with
// its "1" twin. Without owner rights the items stay visible but disabled, while the bar's
// administration menu disappears altogether.
void TfrmRoom::SetAdminMenus(bool owner)
{
    QStringList names;
    for (const QString& name : {QStringLiteral("mnuConfig"), QStringLiteral("mnuDestroy"), QStringLiteral("mnuAdminList"),
                                QStringLiteral("mnuAdminMenu"), QStringLiteral("popOwner"), QStringLiteral("popKick"),
                                QStringLiteral("popBan"), QStringLiteral("popVoice"), QStringLiteral("mnuVoiceList"),
                                QStringLiteral("mnuBanList"), QStringLiteral("mnuMemberList"), QStringLiteral("mnuOwnerList")})
        names << name << name + u'1';
    SetItemsEnabled(names, owner);
    // "btnAdmin" is the bar's entry and has no twin, so it is handled outside the name list.
    if (QAction* admin = Item(QStringLiteral("btnAdmin"))) {
        admin->setEnabled(owner);
        admin->setVisible(owner);
    }
}

// The first group vanishes from the tool bar only, and its pop-up items remain; the occupant
// actions vanish from both. They are hidden rather than disabled, so a later SetAdminMenus(true)
// does not bring them back.
void TfrmRoom::HideFixedRoomItems()
{
    SetItemsVisible({QStringLiteral("mnuSubject1"), QStringLiteral("mnuNick1"), QStringLiteral("mnuBookmark1"), QStringLiteral("mnuInvite1")},
                    false);
    QStringList names;
    for (const QString& name : {QStringLiteral("popKick"), QStringLiteral("popBan"), QStringLiteral("popVoice"), QStringLiteral("popOwner"),
                                QStringLiteral("popBlock")})
        names << name << name + u'1';
    SetItemsVisible(names, false);
}

// Clicking the subject label opens the subject prompt, and contacts dropped on the occupant list
// or the message view are invited. Returning true ends the event here; everything else goes on to
// the base class.
bool TfrmRoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lblSubjectURL && event->type() == QEvent::MouseButtonRelease) {
        SubjectClick();
        return true;
    }
    if (watched == m_lstRoster->viewport() || watched == MsgList()->viewport()) {
        const QEvent::Type type = event->type();
        // Enter and move have to be accepted as well, or Qt never delivers the drop. Both event
        // classes derive from QDropEvent, so the one cast fits all three types.
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!IsContactListDrag(drop->mimeData()))
                return TfrmBaseChat::eventFilter(watched, event);
            drop->acceptProposedAction();
            // The JIDs are read on the drop itself; enter and move only signal acceptance.
            if (type == QEvent::Drop)
                InviteClick(DraggedContactJids());
            return true;
        }
    }
    return TfrmBaseChat::eventFilter(watched, event);
}

// Opens one chat even when several occupants are selected, with the first that SelectedMembers
// returns. The nick serves both as the resource under the room's JID and as the chat's display
// name.
void TfrmRoom::ChatClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(kNoSelection);
        return;
    }
    const QString nick = members.first()->Nick;
    StartChat(RoomJID, nick, true, nick);
}

void TfrmRoom::MsgClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(kNoSelection);
        return;
    }
    // The occupant JID is used, so the message goes through the room and needs no knowledge of the
    // user's real address.
    TMessagingWindows::Current().StartMsg(members.first()->JID);
}

void TfrmRoom::SendSIDClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(kNoSelection);
        return;
    }
    // The own contact data comes from the roster entry for the own bare JID. When the roster has
    // none, nothing is sent and no toast appears.
    const TJabberRosterItem* own = m_session.Roster().Find(m_session.BareJID());
    if (!own)
        return;
    SendRosterItems(m_session, members.first()->JID, {own});
}

// Unlike the chat and message actions this covers the whole selection, in one request. The
// callback accepts each member by returning true and names the occupant by nick.
void TfrmRoom::OwnerClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(kNoSelection);
        return;
    }
    SendAdminItems(members, [](const TRoomMember& member, TXMLTag& item) {
        item.SetAttribute(QStringLiteral("nick"), member.Nick);
        item.SetAttribute(QStringLiteral("affiliation"), QStringLiteral("owner"));
        return true;
    });
}

void TfrmRoom::NickClick()
{
    QString nick = MyNick;
    if (!AskText(QStringLiteral("新的昵称"), QStringLiteral("新的昵称"), nick) || nick == MyNick)
        return;
    // The check ignores case: with "Anna" present, "anna" is refused here before anything is sent.
    // It knows only the occupants this window has seen, so the room still has the last word.
    for (const auto& [jid, member] : m_members) {
        if (member->Nick.compare(nick, Qt::CaseInsensitive) == 0) {
            ShowRoomToast(QStringLiteral("您的昵称已经被使用了，请另外选择一个。"));
            return;
        }
    }
    ChangeNick(nick);
}

void TfrmRoom::SubjectClick()
{
    QString subject = Subject;
    // Any confirmed text is passed on, also an unchanged or an empty one.
    if (AskText(QStringLiteral("会议主题更改"), QStringLiteral("新的会议主题"), subject))
        ChangeSubject(subject);
}

// The room JID is offered as the bookmark's name, but it is also the key, whatever name the user
// types. The roster takes ownership of the bookmark.
void TfrmRoom::BookmarkClick()
{
    QString name = RoomJID;
    if (!AskText(QStringLiteral("把会议加到书签"), QStringLiteral("输入书签名:"), name))
        return;
    auto bookmark = std::make_unique<TJabberBookmark>();
    bookmark->JID.ParseJID(RoomJID);
    bookmark->Kind = QStringLiteral("conference");
    bookmark->Nick = MyNick;
    bookmark->Name = name;
    m_session.Roster().AddBookmark(RoomJID, std::move(bookmark));
}

void TfrmRoom::InviteClick(const QStringList& jids)
{
    ShowInvite(RoomJID, jids);
}

void TfrmRoom::HistoryClick()
{
    // Only the TMivoWindows implementation can show the history; with any other one installed the
    // click does nothing.
    if (auto* windows = dynamic_cast<TMivoWindows*>(&TMessagingWindows::Current()))
        windows->ShowMsgHistory(RoomJID);
}

void TfrmRoom::ClearHistoryClick()
{
    ClearLogOfJID(m_session, RoomJID);
}

void TfrmRoom::SaveClick()
{
    QString name = TModalGuard::Ask(this, [this] {
        return ZarnFileDialog::SaveFileName(this, QStringLiteral("Save Room Contents"), MungeName(RoomJID),
                                            QStringLiteral("RTF (*.rtf);;Text (*.txt)"));
    });
    // An empty name means the user cancelled; the second test covers a room that began closing
    // while the dialog was open.
    if (name.isEmpty() || TModalGuard::Closing(this))
        return;
    // "talk" becomes "talk.rtf". A name with some other ending, such as "talk.v2", is kept and
    // written as rich text, because SaveContents treats only "txt" as plain text.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rtf");
    if (!SaveContents(name))
        ShowRoomToast(QStringLiteral("无法保存文件: ") + name);
}

bool TfrmRoom::SaveContents(const QString& fileName) const
{
    QByteArray bytes;
    // Only the last three characters count, in either case, so "TALK.TXT" is text too.
    if (fileName.right(3).compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) {
        // Unicode text: UTF-16 little-endian with its byte-order mark.
        const QString text = MsgList()->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        bytes = QByteArray("\xFF\xFE", 2);
        // The low byte goes first: U+4E2D is written as 2D 4E. A character outside the basic plane
        // is two QChars and so comes out as its surrogate pair, which is valid UTF-16.
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
    } else {
        bytes = MsgList()->RTF();
    }
    SafeFileWriter file(fileName);
    // The order matters: commit is reached only after a successful open and a complete write, so a
    // short write is reported as failure and never committed.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void TfrmRoom::AdminListClick(const QString& role, const QString& affiliation, const QString& caption)
{
    ShowRoomAdminList(RoomJID, role, affiliation, caption);
}

// Both questions must be answered before anything is sent. The first is followed by its own
// Closing test, while AskText makes that test itself. A reason left empty is accepted.
void TfrmRoom::DestroyClick()
{
    if (!TModalGuard::Ask(this, [] {
            return TMessagingWindows::Current().Confirm(QStringLiteral("您真的要关闭会议室吗？所有的用户都会被移除。"),
                                                        QStringLiteral("确认"), false);
        }) || TModalGuard::Closing(this))
        return;
    QString reason = QStringLiteral("会议室主人关闭了会议室.");
    if (!AskText(QStringLiteral("关闭会议室"), QStringLiteral("关闭会议室理由"), reason))
        return;
    TXMLTag* query = nullptr;
    std::unique_ptr<TXMLTag> iq = RoomSetRequest(m_session, RoomJID, IMConst::MucOwnerNS, query);
    // The destroy element belongs to the owner namespace, not the admin one that the lists use,
    // and carries the reason as a child element. The window is not closed here.
    query->AddTag(QStringLiteral("destroy"))->AddBasicTag(QStringLiteral("reason"), reason);
    m_session.SendTag(std::move(iq));
}

// Event values are addressed by position, so 0 and 1 follow the order of the AddEvent calls; a new
// event belongs at the end, or the indexes below must move with it.
void TfrmRoom::NotificationOptionsClick()
{
    TfrmCustomNotify dialog(this);
    dialog.AddEvent(QStringLiteral("Room activity"));
    dialog.AddEvent(QStringLiteral("Keywords"));
    dialog.SetEventValue(0, RoomActivityNotify);
    dialog.SetEventValue(1, KeywordNotify);
    if (TModalGuard::Ask(this, [&] { return dialog.Run(); }) != 1 || TModalGuard::Closing(this))
        return;
    RoomActivityNotify = dialog.GetEventValue(0);
    KeywordNotify = dialog.GetEventValue(1);
    // The pattern is built only once keyword notification is on and none exists yet; one already
    // built is kept even if the preference has changed since. With no keywords set KeywordPattern
    // yields none, and the next confirmed dialog tries again.
    if (KeywordNotify != 0 && !m_keywords) {
        const TPrefController& prefs = m_session.Prefs();
        m_keywords = KeywordPattern(prefs.FillStringList(QStringLiteral("keywords")), prefs.GetBool(QStringLiteral("regex_keywords")));
    }
}
