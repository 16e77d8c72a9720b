/*
 * Edits one list of a chat room, chosen either by role or by affiliation. Fetch asks the room for
 * the entries, and FetchReply turns each returned item into a checked row, or closes the dialog
 * when the list can't be had. The user then unchecks rows, adds contacts through the picker or
 * types JIDs into the text box. OKClick gathers the rows and the box into a single set request and
 * closes without waiting for an answer. RoleList and Value, set in the constructor, choose the
 * attribute for both fetch and submit, so both speak of the same list.
 */
#include "TfrmRoomAdminList.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "ModalResult.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TModalGuard.h"
#include "TfrmRoom.h"
#include "TfrmSelContact.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kFetchSeconds = 30;
const QString kMucAdminNS = QStringLiteral("http://jabber.org/protocol/muc#admin");
} // namespace

// A non-empty role wins over the affiliation. Role "participant" gives RoleList true and Value
// "participant"; an empty role with affiliation "outcast" gives RoleList false and Value
// "outcast".
TfrmRoomAdminList::TfrmRoomAdminList(TJabberSession& session, const QString& roomJid, const QString& role, const QString& affiliation,
                                     QWidget* parent)
    : QDialog(parent), RoomJID(roomJid), RoleList(!role.isEmpty()), Value(role.isEmpty() ? affiliation : role), m_session(session)
{
    // Any close() also destroys the dialog, so a pointer to it must not be kept past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmRoomAdminList"));
    setWindowTitle(QStringLiteral("Room List Modifier"));
    auto* layout = new QVBoxLayout(this);
    m_lstItems = new QTreeWidget(this);
    m_lstItems->setObjectName(QStringLiteral("lstItems"));
    m_lstItems->setRootIsDecorated(false);
    // The column order is relied on by index elsewhere: text(0) is the nick, text(1) the JID that
    // identifies the row.
    m_lstItems->setHeaderLabels({QStringLiteral("昵称"), QStringLiteral("用户名")});
    m_lstItems->setColumnWidth(0, 100);
    m_lstItems->setColumnWidth(1, 180);
    layout->addWidget(m_lstItems, 1);
    layout->addWidget(new QLabel(QStringLiteral("为这个列表输入新的SID:"), this));
    auto* addRow = new QHBoxLayout;
    m_memNew = new QPlainTextEdit(this);
    m_memNew->setObjectName(QStringLiteral("memNew"));
    m_memNew->setFixedHeight(60);
    addRow->addWidget(m_memNew, 1);
    m_btnAdd = NamedButton(QStringLiteral("添加"), QStringLiteral("btnAdd"), this);
    addRow->addWidget(m_btnAdd, 0, Qt::AlignTop);
    layout->addLayout(addRow);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); });
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    resize(340, 360);
}

void TfrmRoomAdminList::Fetch()
{
    // The room's owner namespace answers a list fetch with the configuration
    // form on some servers, so every list is asked for in the admin
    // namespace; only a room that refuses that gets the owner-namespace
    // fetch for its administrators and owners.
    SendFetch(kMucAdminNS);
}

void TfrmRoomAdminList::SendFetch(const QString& ns)
{
    // The callback keeps its own copy of the namespace, so FetchReply knows which of the two
    // possible attempts it is answering.
    TJabberIQ* iq = m_fetch.Create(m_session, kFetchSeconds, QStringLiteral("get"), RoomJID, ns,
                                   [this, ns](const QString& event, TXMLTag* reply) { FetchReply(event, reply, ns); });
    // The item carries nothing but the wanted value: affiliation "outcast", for instance, asks for
    // all banned users.
    TXMLTag* item = iq->Query()->AddTag(QStringLiteral("item"));
    item->SetAttribute(RoleList ? QStringLiteral("role") : QStringLiteral("affiliation"), Value);
    iq->Send();
}

void TfrmRoomAdminList::FetchReply(const QString& event, TXMLTag* reply, const QString& ns)
{
    const bool failed = event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) == u"error";
    // The second attempt needs a real answer from the room; without a reply tag the fetch simply
    // fails. The namespace test also prevents a loop, since a refused owner-namespace fetch
    // arrives here with another ns and falls through to the toast.
    if (failed && reply && ns == kMucAdminNS && !RoleList && (Value == u"admin" || Value == u"owner")) {
        SendFetch(IMConst::MucOwnerNS);
        return;
    }
    if (failed) {
        ShowRoomToast(QStringLiteral("无法获取这个会议的列表."));
        close();
        return;
    }
    // The address the room answered from replaces the one asked for, and OKClick later submits to
    // it. A reply without "from" keeps the old address.
    if (const QString from = reply->GetAttribute(QStringLiteral("from")); !from.isEmpty())
        RoomJID = from;
    // Items without a nick borrow the roster contact's nickname, looked up by the bare JID. If the
    // user is no contact either, the nick column stays empty.
    for (const TXMLTag* item : reply->QueryXPTags(QStringLiteral("/iq/query/item"))) {
        const QString jid = item->GetAttribute(QStringLiteral("jid"));
        QString nick = item->GetAttribute(QStringLiteral("nick"));
        if (nick.isEmpty())
            if (const TJabberRosterItem* contact = m_session.Roster().Find(TJabberID(jid).Jid()))
                nick = contact->Nickname();
        // The tree widget owns the row through its constructor. The check mark means "keep": a row
        // left checked is sent back with Value, an unchecked one with RemovalValue.
        auto* row = new QTreeWidgetItem(m_lstItems, {nick, jid});
        row->setCheckState(0, Qt::Checked);
    }
}

// The JID text in column 1 is the key and is compared exactly, including case. The nick plays no
// part, so two rows may share one.
bool TfrmRoomAdminList::AddRow(const QString& nick, const QString& jid)
{
    for (int i = 0; i < m_lstItems->topLevelItemCount(); ++i)
        if (m_lstItems->topLevelItem(i)->text(1) == jid)
            return false;
    auto* row = new QTreeWidgetItem(m_lstItems, {nick, jid});
    row->setCheckState(0, Qt::Checked);
    return true;
}

void TfrmRoomAdminList::AddClick()
{
    TfrmSelContact picker(m_session, this);
    // The list closes when the room's answer says so, also while the
    // picker is open: it goes once the picker returns.
    if (TModalGuard::Ask(this, [&] { return picker.exec(); }) != mrOk || TModalGuard::Closing(this))
        return;
    // The picked JID is cut down to its bare form before the lookup and the row; an empty result
    // means there is nothing to add.
    const QString jid = TJabberID(picker.GetSelectedJid()).Jid();
    if (jid.isEmpty())
        return;
    const TJabberRosterItem* contact = m_session.Roster().Find(jid);
    AddRow(contact ? contact->Nickname() : TJabberID(jid).User(), jid);
}

// Unchanged rows are sent too. With three rows, one of them unchecked, and one valid typed line,
// the request holds four items: three with Value and one with "none".
void TfrmRoomAdminList::OKClick()
{
    TXMLTag* query = nullptr;
    // query points into the tag that iq owns, so it can be filled only until iq is moved into
    // SendTag.
    std::unique_ptr<TXMLTag> iq = RoomSetRequest(m_session, RoomJID, kMucAdminNS, query);
    const QString attribute = RoleList ? QStringLiteral("role") : QStringLiteral("affiliation");
    for (int i = 0; i < m_lstItems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_lstItems->topLevelItem(i);
        TXMLTag* item = query->AddTag(QStringLiteral("item"));
        if (RoleList) {
            // A room changes roles by nick and refuses an occupant's full
            // JID (XEP-0045): the row's nick goes along with the bare JID.
            item->SetAttribute(QStringLiteral("jid"), TJabberID(row->text(1)).Jid());
            if (!row->text(0).isEmpty())
                item->SetAttribute(QStringLiteral("nick"), row->text(0));
        } else {
            item->SetAttribute(QStringLiteral("jid"), row->text(1));
        }
        item->SetAttribute(attribute, row->checkState(0) == Qt::Checked ? Value : RemovalValue);
    }
    // Each line of the box is one JID. Blank lines and invalid JIDs are skipped without a message,
    // and typed JIDs are not compared with the rows above.
    for (const QString& line : m_memNew->toPlainText().split(u'\n')) {
        const QString jid = line.trimmed();
        if (jid.isEmpty() || !IsValidJID(jid))
            continue;
        TXMLTag* item = query->AddTag(QStringLiteral("item"));
        item->SetAttribute(QStringLiteral("jid"), jid);
        item->SetAttribute(attribute, Value);
    }
    m_session.SendTag(std::move(iq));
    close();
}

// Returns nullptr without a main session. The window gets no parent, so it outlives the room
// window that opened it; the returned pointer is good only until the window closes.
TfrmRoomAdminList* ShowRoomAdminList(const QString& roomJid, const QString& role, const QString& affiliation, const QString& caption)
{
    if (!MainSession)
        return nullptr;
    auto* window = new TfrmRoomAdminList(*MainSession, roomJid, role, affiliation);
    if (!caption.isEmpty())
        window->setWindowTitle(caption);
    // The window opens empty and fills when the reply comes in.
    window->Fetch();
    window->show();
    return window;
}
