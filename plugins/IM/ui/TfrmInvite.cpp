/*
 * Handles invitations to chat rooms in both directions. Outgoing, the ShowInvite functions fill a
 * non-modal dialog with a room and contacts, and its OK handler validates the room, joins it if
 * needed and calls SendRoomInvitation for each row. Incoming, HandleInvite drops the message,
 * joins at once or delivers an event, which TfrmInviteMsg can show for the user to accept or
 * decline. Both dialogs free themselves on close, so callers must not keep the pointers beyond
 * that.
 */
#include "TfrmInvite.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "ButtonRow.h"
#include "ContactDrops.h"
#include "ModalResult.h"
#include "TExRichEdit.h"
#include "TJabberEvent.h"
#include "TJabberID.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TframeTreeRoster.h"
#include "TfrmRoom.h"
#include "TfrmSelContact.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kInvalidRoom = QStringLiteral("您所输入的会议地址不合法. 请输入合法的会议地址.");
} // namespace

QString CompleteRoomJid(const TJabberSession& session, const QString& room)
{
    return room.contains(u'@') ? room : room + QStringLiteral("@conference.") + session.Server();
}

void SendRoomInvitation(TJabberSession& session, const QString& roomJid, const QString& inviteeJid, const QString& reason)
{
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    const TfrmRoom* room = FindRoomWindow(roomJid);
    TXMLTag x(QStringLiteral("x"));
    // A mediated invitation goes to the room, which passes it on to the invitee named inside. It
    // needs an open window whose MUC flag is set; with no window or no flag the direct form below
    // is used.
    if (room && room->MUC) {
        message->SetAttribute(QStringLiteral("to"), roomJid);
        x.SetAttribute(QStringLiteral("xmlns"), IMConst::MucUserNS);
        TXMLTag* invite = x.AddTag(QStringLiteral("invite"));
        invite->SetAttribute(QStringLiteral("to"), inviteeJid);
        invite->AddBasicTag(QStringLiteral("reason"), reason);
        SendMessageTagX(session, roomJid, std::move(message), &x, QString(), reason);
    } else {
        message->SetAttribute(QStringLiteral("to"), inviteeJid);
        // The direct form is addressed to the invitee and names the room in the extension.
        x.SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:conference"));
        x.SetAttribute(QStringLiteral("jid"), roomJid);
        SendMessageTagX(session, inviteeJid, std::move(message), &x, QString(), reason);
    }
}

TfrmInvite::TfrmInvite(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmInvite"));
    setWindowTitle(QStringLiteral("会议邀请"));
    auto* layout = new QVBoxLayout(this);
    auto* roomRow = new QHBoxLayout;
    roomRow->addWidget(new QLabel(QStringLiteral("邀请加入会议:"), this));
    m_cboRoom = new QComboBox(this);
    m_cboRoom->setObjectName(QStringLiteral("cboRoom"));
    m_cboRoom->setEditable(true);
    roomRow->addWidget(m_cboRoom, 1);
    layout->addLayout(roomRow);
    m_lstJIDS = new QTreeWidget(this);
    m_lstJIDS->setObjectName(QStringLiteral("lstJIDS"));
    m_lstJIDS->setHeaderLabels({QStringLiteral("昵称"), QStringLiteral("Zarn ID")});
    m_lstJIDS->setColumnWidth(0, 90);
    m_lstJIDS->setColumnWidth(1, 150);
    m_lstJIDS->setRootIsDecorated(false);
    m_lstJIDS->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Item views get their drag events on the viewport, so drops are enabled and filtered there
    // and not on the tree itself.
    m_lstJIDS->viewport()->setAcceptDrops(true);
    m_lstJIDS->viewport()->installEventFilter(this);
    layout->addWidget(m_lstJIDS, 1);
    auto* listButtons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch(1);
    layout->addLayout(listButtons);
    layout->addWidget(new QLabel(QStringLiteral("附加信息:"), this));
    m_memReason = new QPlainTextEdit(QStringLiteral("您好，诚意邀请您加入会议。"), this);
    m_memReason->setObjectName(QStringLiteral("memReason"));
    m_memReason->setFixedHeight(70);
    layout->addWidget(m_memReason);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); });
    connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    resize(330, 360);
}

void TfrmInvite::AddJid(const QString& jid)
{
    // Column 1 holds the address and is compared exactly, so a differently cased spelling makes a
    // row of its own.
    for (int i = 0; i < m_lstJIDS->topLevelItemCount(); ++i)
        if (m_lstJIDS->topLevelItem(i)->text(1) == jid)
            return;
    const TJabberRosterItem* item = m_session.Roster().Find(jid);
    // The nickname comes from the roster; for a stranger the address's user part stands in.
    new QTreeWidgetItem(m_lstJIDS, {item ? item->Nickname() : TJabberID(jid).User(), jid});
}

bool TfrmInvite::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched != m_lstJIDS->viewport() || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QDialog::eventFilter(watched, event);
    // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so the cast holds for the three
    // types let through above.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!IsContactListDrag(drop->mimeData())) {
        drop->ignore();
        // Returning true keeps the tree's own drag handling from seeing the refused event.
        return true;
    }
    drop->acceptProposedAction();
    // Enter and move events are merely accepted; rows are added on the drop itself.
    if (type == QEvent::Drop)
        for (const QString& jid : DraggedContactJids())
            AddJid(jid);
    return true;
}

void TfrmInvite::AddItems(const QList<TJabberRosterItem*>& items)
{
    for (const TJabberRosterItem* item : items)
        AddJid(item->JabberID.Jid());
}

void TfrmInvite::AddClick()
{
    TfrmSelContact picker(m_session, this);
    // Takes a single address from the picker; an empty one adds nothing.
    if (picker.exec() == mrOk)
        if (const QString jid = picker.GetSelectedJid(); !jid.isEmpty())
            AddJid(TJabberID(jid).Jid());
}

void TfrmInvite::RemoveClick()
{
    // Deleting an item takes it out of the tree; selectedItems() returns a separate list, so the
    // loop isn't disturbed.
    qDeleteAll(m_lstJIDS->selectedItems());
}

void TfrmInvite::OKClick()
{
    const QString text = m_cboRoom->currentText().trimmed();
    if (text.isEmpty()) {
        ShowRoomToast(QStringLiteral("会议主题不能为空."));
        return;
    }
    // Completed first, since the check and everything after it need a full address.
    const QString room = CompleteRoomJid(m_session, text);
    if (!IsValidJID(room)) {
        ShowRoomToast(kInvalidRoom);
        return;
    }
    // Joining comes before the invitations, because SendRoomInvitation picks its form by the
    // room's window.
    if (!IsRoom(room))
        StartRoom(room, m_session.Username(), QString());
    // Done after the checks have passed, so a rejected address leaves the user's text unchanged
    // for the next try.
    m_memReason->appendPlainText(QStringLiteral("会议室:") + u' ' + room);
    // The message text goes out with CRLF line ends; toPlainText() gives bare line feeds.
    const QString reason = m_memReason->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    for (int i = 0; i < m_lstJIDS->topLevelItemCount(); ++i)
        SendRoomInvitation(m_session, room, m_lstJIDS->topLevelItem(i)->text(1), reason);
    close();
}

TfrmInvite* ShowInvite(const QString& roomJid, const QStringList& jids)
{
    if (!MainSession)
        return nullptr;
    auto* dialog = new TfrmInvite(*MainSession);
    for (const QString& jid : jids)
        dialog->AddJid(jid);
    // The list goes in first: adding items to an empty combo box selects the first one, which
    // would overwrite the text set on the next line.
    dialog->cboRoom()->addItems(OpenRoomJids());
    dialog->cboRoom()->setEditText(roomJid);
    dialog->show();
    return dialog;
}

TfrmInvite* ShowInviteContacts(const QString& roomJid, const QList<TJabberRosterItem*>& items)
{
    QStringList jids;
    for (const TJabberRosterItem* item : items)
        jids << item->JabberID.Jid();
    return ShowInvite(roomJid, jids);
}

void HandleInvite(TJabberSession& session, const TXMLTag& message)
{
    std::unique_ptr<TJabberEvent> event = CreateJabberEvent(message);
    // The event's text is taken as the room's address. It is read before Deliver takes ownership
    // of the event.
    const QString room = TJabberID(event->Text).Jid();
    if (room.isEmpty() || IsRoom(room))
        return;
    if (session.Prefs().GetInt(IMConst::PrefInviteTreatment) == 2) {
        StartRoom(room, session.Username(), QString());
        return;
    }
    Deliver(std::move(event), session);
}

TfrmInviteMsg::TfrmInviteMsg(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmInviteMsg"));
    setWindowTitle(QStringLiteral("会议邀请通知"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(QStringLiteral("　　您收到一个会议邀请。下面是会议邀请信息，请先仔细阅读会议邀请信息，然后选择接受会议邀请或者拒绝会议邀请。"), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    m_txtMsg = new TExRichEdit(this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setReadOnly(true);
    layout->addWidget(m_txtMsg, 1);
    m_accept = new QRadioButton(QStringLiteral("我接受会议邀请并加入会议"), this);
    m_accept->setObjectName(QStringLiteral("RadioButton1"));
    m_accept->setChecked(true);
    m_decline = new QRadioButton(QStringLiteral("我拒绝会议邀请"), this);
    m_decline->setObjectName(QStringLiteral("RadioButton2"));
    layout->addWidget(m_accept);
    layout->addWidget(m_decline);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); });
    resize(360, 320);
}

void TfrmInviteMsg::ShowInvitation(const TJabberEvent& event)
{
    // Kept for OKClick; it may be empty, in which case accepting just closes the dialog.
    RoomJID = TJabberID(event.Text).Jid();
    m_txtMsg->clear();
    QTextCursor cursor(m_txtMsg->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // An explicit plain format, since text inserted without one would continue in bold.
    const QTextCharFormat plain;
    cursor.insertText(QStringLiteral("会议室:") + u'\n', bold);
    cursor.insertText(TJabberID(RoomJID).User() + u'\n', plain);
    cursor.insertText(QStringLiteral("邀请信息:") + u'\n', bold);
    cursor.insertText(event.Lines().join(u'\n'), plain);
}

void TfrmInviteMsg::OKClick()
{
    // Declining sends nothing back.
    if (m_accept->isChecked() && !RoomJID.isEmpty())
        StartRoom(RoomJID, m_session.Username(), QString());
    close();
}
