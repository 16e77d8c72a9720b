/*
 * Shows contacts received in an event and adds the ticked ones to the roster under a single group.
 * ShowEvent fills the widgets through Fill, keeps the event and shows the dialog. AddClick later
 * works from the table and the group box alone, not from the event, so the rows' text columns are
 * the data that gets added. Closing the dialog also destroys it.
 */
#include "TfrmRosterRecv.h"

#include "IMRoutines.h"
#include "TExRichEdit.h"
#include "TJabberEvent.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TPrefController.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmRosterRecv::TfrmRosterRecv(TJabberSession& session, QWidget* parent) : TfrmDockable(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmRosterRecv"));
    setWindowTitle(QStringLiteral("接收联系人名单"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("txtFrom"));
    m_from->setReadOnly(true);
    head->addRow(QStringLiteral("来自:"), m_from);
    layout->addLayout(head);
    m_msg = new TExRichEdit(this);
    m_msg->setObjectName(QStringLiteral("txtMsg"));
    m_msg->setReadOnly(true);
    m_msg->setMaximumHeight(60);
    layout->addWidget(m_msg);
    m_contacts = new QTreeWidget(this);
    m_contacts->setObjectName(QStringLiteral("lvContacts"));
    m_contacts->setHeaderLabels({QStringLiteral("昵称"), QStringLiteral("Jabber ID")});
    m_contacts->setRootIsDecorated(false);
    m_contacts->header()->setStretchLastSection(true);
    m_contacts->setColumnWidth(0, 120);
    layout->addWidget(m_contacts, 1);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("将联系人加到组:"), this));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cboGroup"));
    m_group->setEditable(true);
    groupRow->addWidget(m_group, 1);
    layout->addLayout(groupRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("btnOK"));
    add->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(add);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    resize(360, 320);
    FinishCreate();
}

TfrmRosterRecv::~TfrmRosterRecv() = default;

// Can be called again on an open dialog: rows and groups are cleared before they are refilled.
// Each row starts ticked, so pressing the add button at once takes the whole list.
void TfrmRosterRecv::Fill(const TJabberEvent& event)
{
    m_from->setText(event.From);
    m_msg->setPlainText(event.Text);
    m_contacts->clear();
    for (const TJabberEvent::Line& line : event.Data) {
        // An event line may carry no contact; such lines get no row.
        if (!line.Contact)
            continue;
        auto* row = new QTreeWidgetItem(m_contacts, {line.Contact->Nickname(), line.Contact->JabberID.Full()});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
    }
    // Works on a copy, so removing the reserved groups and sorting leave the roster's own list as
    // it was.
    QStringList groups = m_session.Roster().Groups;
    RemoveReservedGroups(groups, m_session);
    groups.sort();
    m_group->clear();
    m_group->addItems(groups);
    m_group->setCurrentIndex(groups.isEmpty() ? -1 : 0);
    // Set after the index, because choosing an entry also writes the edit line. The default group
    // need not be among the entries, as the box is editable.
    m_group->setEditText(m_session.Prefs().GetString(QStringLiteral("roster_default")));
}

void TfrmRosterRecv::ShowEvent(std::unique_ptr<TJabberEvent> event)
{
    // The event is read before it is moved into the member; after the move the pointer is null.
    // Without an event the widgets keep their content and the dialog is still shown.
    if (event)
        Fill(*event);
    m_event = std::move(event);
    ShowDockable(this);
}

void TfrmRosterRecv::AddClick()
{
    const QString group = m_group->currentText().trimmed();
    for (int i = 0; i < m_contacts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_contacts->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        const QString nickname = row->text(0);
        const QString jid = row->text(1);
        TJabberRosterItem* item = m_session.Roster().Find(jid);
        // "to" and "both" mean this account already receives the contact's presence, so nothing is
        // changed. A contact held with another state, such as "none" or "from", takes the new
        // name, has its groups replaced by the chosen one, and is asked for a subscription. An
        // unknown JID becomes a new roster item.
        if (item && (item->Subscription == u"to" || item->Subscription == u"both")) {
            DebugMsgAnsi((QStringLiteral("Roster item already in roster: ") + jid).toLocal8Bit());
        } else if (item) {
            item->RawNickname = nickname;
            item->Groups = QStringList{group};
            SendSubscribe(jid, m_session);
        } else {
            m_session.Roster().AddItem(jid, nickname, QString(), true, group);
        }
    }
    close();
}
