/*
 * Asks a conference service for its rooms over jabber:iq:browse, then joins one of them or lists
 * them for picking. Both dialogs take the same path: a click checks the input and the connection,
 * sends a request through the dialog's pending member, and Reply hands the answer to
 * ParseBrowsedRooms. A row picked in the find dialog goes to ShowJoinRoom, whose dialog asks the
 * service again before StartRoom runs. The constructors register a session listener and the
 * destructors remove it, so a lost connection cancels the request and closes the window.
 */
#include "TfrmJoinRoom.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "TAgents.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TfrmRoom.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kBrowseSeconds = 30;
const QString kBrowseNS = QStringLiteral("jabber:iq:browse");
const QString kBrowseError = QStringLiteral("查找会议时出错！");

// Closes the window when the session loses its connection, whatever ends it.
int CloseAtDisconnect(TJabberSession& session, QDialog* window, TPendingIQ& pending)
{
    // The callback holds a raw window pointer and a reference to its request, so the returned id
    // must be unregistered in the window's destructor, before either is gone.
    return session.RegisterCallback(IMConst::SessionEvent, [window, &pending](const QString& event, TXMLTag*) {
        if (event != IMConst::EvDisconnected)
            return;
        pending.Cancel();
        window->close();
    });
}

// False, with the reason shown, when no request can be answered.
bool Connected(const TJabberSession& session)
{
    if (session.LoggedIn())
        return true;
    ShowRoomToast(IMConst::ErrNotConnected);
    return false;
}
} // namespace

bool ParseBrowsedRooms(const TXMLTag* reply, QList<TBrowsedRoom>& rooms)
{
    rooms.clear();
    if (!reply || reply->GetAttribute(QStringLiteral("type")) == u"error")
        return false;
    const TXMLTag* first = reply->ChildTags().Get(0);
    if (!first)
        return false;
    for (const TXMLTag* child : first->ChildTags()) {
        if (child->GetName() == u"ns")
            continue;
        rooms.push_back({child->GetAttribute(QStringLiteral("jid")), child->GetAttribute(QStringLiteral("name")),
                         child->GetAttribute(QStringLiteral("type"))});
    }
    // A service that answers with nothing but "ns" children counts as a failure as well: the
    // callers then show the browse error, not an empty list.
    return !rooms.isEmpty();
}

TfrmJoinRoom::TfrmJoinRoom(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    // The dialog deletes itself once closed, so a pointer returned by ShowJoinRoom is good only
    // until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmJoinRoom"));
    setWindowTitle(QStringLiteral("加入会议"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_room = FormLine(this, *form, QStringLiteral("txtRoom"), QStringLiteral("会议室:"));
    m_server = new QComboBox(this);
    m_server->setObjectName(QStringLiteral("txtServer"));
    m_server->setEditable(true);
    form->addRow(QStringLiteral("会议服务器"), m_server);
    m_nick = FormLine(this, *form, QStringLiteral("txtNick"), QStringLiteral("昵称:"));
    m_password = FormLine(this, *form, QStringLiteral("txtPassword"), QStringLiteral("密码:"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addLayout(form);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); });
    // Offers the agents flagged for group chat. With no agent list the box stays empty, and being
    // editable it still takes a typed server.
    if (const TAgents* agents = m_session.GetAgentsList(m_session.Server()))
        for (int i = 0; i < agents->Count(); ++i)
            if (const TAgentItem* agent = agents->GetAgent(i); agent && agent->GroupChat)
                m_server->addItem(agent->JID);
    m_sessionListener = CloseAtDisconnect(m_session, this, m_pending);
}

TfrmJoinRoom::~TfrmJoinRoom()
{
    m_session.UnRegisterCallback(m_sessionListener);
}

void TfrmJoinRoom::OKClick()
{
    // Room "a" and server "b" give "a@b". The checks that follow cost no traffic and come before
    // the request, which needs a valid address, a nickname and a live session.
    const QString room = m_room->text() + u'@' + m_server->currentText();
    if (!IsValidJID(room)) {
        ShowRoomToast(QStringLiteral("您所输入的会议地址不合法. 请输入合法的会议地址."));
        return;
    }
    if (m_nick->text().isEmpty()) {
        ShowRoomToast(QStringLiteral("请务必输入昵称"));
        return;
    }
    if (!Connected(m_session))
        return;
    // Stored before sending because Reply compares the rooms with this value, not with the fields,
    // which can be edited while the request is pending.
    RoomJID = room;
    m_pending.Create(m_session, kBrowseSeconds, QStringLiteral("get"), m_server->currentText(), kBrowseNS,
                     [this](const QString& event, TXMLTag* reply) { Reply(event, reply); })
        ->Send();
}

void TfrmJoinRoom::Reply(const QString& event, TXMLTag* reply)
{
    QList<TBrowsedRoom> rooms;
    // An event other than the reply and an unusable answer end alike: the error is shown and the
    // dialog stays open for another try.
    if (event != IMConst::IQReplyEvent || !ParseBrowsedRooms(reply, rooms)) {
        ShowRoomToast(kBrowseError);
        return;
    }
    // The service's own spelling: another letter case is another room here.
    const bool found = std::any_of(rooms.begin(), rooms.end(), [&](const TBrowsedRoom& r) { return r.JID == RoomJID; });
    if (!found) {
        ShowRoomToast(QStringLiteral("没有找到会议！"));
        return;
    }
    StartRoom(RoomJID, m_nick->text(), m_password->text().trimmed());
    TPrefController& prefs = m_session.Prefs();
    // Remembered once the room was found, so a mistyped address leaves the last good values in
    // place.
    prefs.SetString(QStringLiteral("tc_lastroom"), m_room->text());
    prefs.SetString(QStringLiteral("tc_lastserver"), m_server->currentText());
    prefs.SetString(QStringLiteral("tc_lastnick"), m_nick->text());
    close();
}

TfrmJoinRoom* ShowJoinRoom(const QString& roomJid, const QString& nick, const QString& password)
{
    if (!MainSession)
        return nullptr;
    auto* window = new TfrmJoinRoom(*MainSession);
    const TJabberID id(roomJid);
    window->txtRoom()->setText(id.User());
    // Set as edit text, not by selecting an entry, so a domain missing from the agent list is
    // accepted.
    window->txtServer()->setEditText(id.Domain());
    window->txtNick()->setText(nick.isEmpty() ? MainSession->Username() : nick);
    window->txtPassword()->setText(password);
    window->show();
    return window;
}

TfmFindRoom::TfmFindRoom(TJabberSession& session, bool forJoin, QWidget* parent) : QDialog(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fmFindRoom"));
    setWindowTitle(forJoin ? QStringLiteral("加入会议") : QStringLiteral("查找会议"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        forJoin ? QStringLiteral("请从下面会议列表中选择加入您要参加的会议，也可以输入查询条件缩小您的选择范围。")
                : QStringLiteral("请输入您要查找的会议名称，可以输入会议名称的一部分，如查找会议\"ABCDED\"，查询条件可以是\"ABC\"或者是\"DEF\"。不输入条件将列出所有会议。"),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* form = new QFormLayout;
    m_name = FormLine(this, *form, QStringLiteral("lbledtRoomName"), QStringLiteral("会议名:"));
    m_subject = FormLine(this, *form, QStringLiteral("lbledtSubject"), QStringLiteral("主  题:"));
    m_server = FormLine(this, *form, QStringLiteral("lbledtServer"), QStringLiteral("服务器:"));
    m_server->setText(QStringLiteral("conference.") + session.Server());
    layout->addLayout(form);
    m_result = new QTreeWidget(this);
    m_result->setObjectName(QStringLiteral("lvResult"));
    m_result->setHeaderLabels({QStringLiteral("会议名"), QStringLiteral("会议SID"), QString()});
    m_result->setColumnWidth(0, 150);
    m_result->setColumnWidth(1, 200);
    m_result->setRootIsDecorated(false);
    layout->addWidget(m_result, 1);
    m_busy = new QLabel(QStringLiteral("..."), this);
    m_busy->setObjectName(QStringLiteral("aniBusy"));
    m_busy->hide();
    m_find = NamedButton(QStringLiteral("查找"), QStringLiteral("btnFind"), this);
    m_join = NamedButton(QStringLiteral("加入"), QStringLiteral("btnJoin"), this);
    // Stays off until Reply has put at least one row in the list.
    m_join->setEnabled(false);
    QPushButton* cancel = NamedButton(QStringLiteral("关闭"), QStringLiteral("btnCancel"), this);
    QHBoxLayout* row = ButtonRow({m_find, m_join, cancel});
    row->insertWidget(0, m_busy);
    layout->addLayout(row);
    connect(m_find, &QPushButton::clicked, this, [this] { FindClick(); });
    connect(m_join, &QPushButton::clicked, this, [this] { JoinClick(); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    resize(420, 380);
    m_sessionListener = CloseAtDisconnect(m_session, this, m_pending);
    // Comes last because FindClick needs the widgets and the listener. The name filter is still
    // empty here, so the whole list is asked for and shown.
    if (forJoin)
        FindClick();
}

TfmFindRoom::~TfmFindRoom()
{
    m_session.UnRegisterCallback(m_sessionListener);
}

void TfmFindRoom::FindClick()
{
    if (!Connected(m_session))
        return;
    // Cleared after the connection check, so old results survive a click made offline. Reply
    // relies on the empty list, as it only adds rows.
    m_result->clear();
    // Reply turns the button on again after success and failure alike.
    m_find->setEnabled(false);
    m_busy->show();
    m_pending.Create(m_session, kBrowseSeconds, QStringLiteral("get"), m_server->text(), kBrowseNS,
                     [this](const QString& event, TXMLTag* reply) { Reply(event, reply); })
        ->Send();
}

void TfmFindRoom::Reply(const QString& event, TXMLTag* reply)
{
    m_busy->hide();
    QList<TBrowsedRoom> rooms;
    if (event != IMConst::IQReplyEvent || !ParseBrowsedRooms(reply, rooms)) {
        ShowRoomToast(kBrowseError);
    } else {
        // Filtering is done here, on the full answer, and minds letter case: "ABC" keeps "ABCDED"
        // while "abc" does not.
        const QString filter = m_name->text();
        for (const TBrowsedRoom& room : rooms)
            if (filter.isEmpty() || room.Name.contains(filter))
                new QTreeWidgetItem(m_result, {room.Name, room.JID, room.Type});
    }
    m_find->setEnabled(true);
    // After an error, or a filter that matches no name, the list is empty and there is nothing to
    // join.
    m_join->setEnabled(m_result->topLevelItemCount() > 0);
}

void TfmFindRoom::JoinClick()
{
    const QTreeWidgetItem* item = m_result->currentItem();
    if (!item) {
        ShowRoomToast(QStringLiteral("请选择要加入的会议！"));
        return;
    }
    // Column 1 holds the room's JID. The empty nickname makes ShowJoinRoom fill in the user name.
    ShowJoinRoom(item->text(1), QString(), QString());
}

TfmFindRoom* ShowFindRoom(bool forJoin)
{
    if (!MainSession)
        return nullptr;
    auto* window = new TfmFindRoom(*MainSession, forJoin);
    window->show();
    return window;
}
