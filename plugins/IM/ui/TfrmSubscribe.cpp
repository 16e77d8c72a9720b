/*
 * Collects presence requests in one shared window and answers them together. Instance gives access
 * to that window, SetGroups fills the group box, and AddRow adds one row per address, remembering
 * whether it was already a contact and in which group. Accept and Refuse walk the rows and send an
 * answer for each through MainSession; Accept can also pass allowed rows to AddContact, which
 * either creates a roster entry or adjusts the existing one. Both then close through Done.
 */
#include "TfrmSubscribe.h"

#include "IMRoutines.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QPointer<TfrmSubscribe> g_subscribe;

// A row of a contact already in the roster: the group it started with.
constexpr int KnownGroupRole = Qt::UserRole;
// Holds whether the address was a contact when its row was made. It shares column 0 with
// KnownGroupRole, so the two role numbers must differ.
constexpr int KnownRole = Qt::UserRole + 1;
}

TfrmSubscribe* TfrmSubscribe::Instance(bool create)
{
    if (!g_subscribe && create)
        g_subscribe = new TfrmSubscribe;
    return g_subscribe;
}

TfrmSubscribe::TfrmSubscribe(QWidget* parent) : TMivoDialog(parent)
{
    setObjectName(QStringLiteral("frmSubscribe"));
    setWindowTitle(QStringLiteral("请求同意"));
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("下列用户希望看到您的在线状态并将您加入到联系人列表中。"), this);
    text->setWordWrap(true);
    m_users = new QTreeWidget(this);
    m_users->setObjectName(QStringLiteral("lstUsers"));
    m_users->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("SID")});
    m_users->setRootIsDecorated(false);
    m_add = new QCheckBox(QStringLiteral("把选中的用户添加到我的联系人列表中"), this);
    m_add->setChecked(true);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cboGroup"));
    m_group->setEditable(true);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(m_add);
    groupRow->addWidget(m_group, 1);
    auto* buttons = new QHBoxLayout;
    auto* accept = new QPushButton(QStringLiteral("接受"), this);
    accept->setObjectName(QStringLiteral("btnAccept"));
    accept->setDefault(true);
    auto* refuse = new QPushButton(QStringLiteral("拒绝"), this);
    refuse->setObjectName(QStringLiteral("btnRefuse"));
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(refuse);
    layout->addWidget(text);
    layout->addWidget(m_users, 1);
    layout->addLayout(groupRow);
    layout->addLayout(buttons);
    connect(accept, &QPushButton::clicked, this, &TfrmSubscribe::Accept);
    connect(refuse, &QPushButton::clicked, this, &TfrmSubscribe::Refuse);
    resize(400, 300);
}

TfrmSubscribe::~TfrmSubscribe()
{
    // Clears the pointer before the base destructors run, so Instance cannot hand out a
    // half-destroyed window. The comparison keeps another instance from clearing a pointer that is
    // not its own.
    if (g_subscribe == this)
        g_subscribe = nullptr;
}

QStringList TfrmSubscribe::Groups() const
{
    QStringList groups;
    for (int i = 0; i < m_group->count(); ++i)
        groups << m_group->itemText(i);
    return groups;
}

void TfrmSubscribe::SetGroups(const QStringList& groups)
{
    // clear also drops the text in the edit field, and filling the empty box selects its first
    // entry. Groups therefore have to be set before AddRow puts a contact's group there.
    m_group->clear();
    m_group->addItems(groups);
}

bool TfrmSubscribe::HasRow(const QString& bareJid) const
{
    for (int i = 0; i < m_users->topLevelItemCount(); ++i)
        if (m_users->topLevelItem(i)->text(1) == bareJid)
            return true;
    return false;
}

void TfrmSubscribe::AddRow(const QString& caption, const QString& bareJid, const TJabberRosterItem* item)
{
    // One row per address, compared exactly as written in column 1; a repeated request leaves the
    // first row and its check mark as they are.
    if (HasRow(bareJid))
        return;
    // A contact the user has already named and filed starts from that name
    // and group, not from its address.
    const bool known = item && item->Subscription != u"remove";
    const QString group = known && !item->Groups.isEmpty() ? item->Groups.first() : QString();
    auto* row = new QTreeWidgetItem(m_users, {known ? item->Nickname() : caption, bareJid});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
    row->setData(0, KnownRole, known);
    row->setData(0, KnownGroupRole, group);
    // The new row is already counted, since its constructor inserted it into the tree, so 1 means
    // the first row. Later rows leave the box alone, as one box serves them all.
    if (known && m_users->topLevelItemCount() == 1)
        m_group->setCurrentText(group);
}

void TfrmSubscribe::AddContact(const QTreeWidgetItem& row, TJabberSession& session)
{
    const QString jid = row.text(1);
    const QString group = m_group->currentText().trimmed();
    const TJabberRosterItem* item = session.Roster().Find(jid);
    // The roster is looked up again because it may have changed since the row was made. An entry
    // that is missing or marked "remove", or a row that began as a stranger, is added afresh under
    // the row's name.
    if (!item || item->Subscription == u"remove" || !row.data(0, KnownRole).toBool()) {
        session.Roster().AddItem(jid, row.text(0), QString(), true, group);
        return;
    }
    // Already a contact: its name and groups stay unless the user picked
    // another group in the box.
    if (!group.isEmpty() && !SameGroup(group, row.data(0, KnownGroupRole).toString()) && IndexOfGroup(item->Groups, group) < 0) {
        // For a contact that started in "Friends", leaving the box at "Friends" or emptying it
        // does not get here. Choosing "Work" does, unless the contact is already in "Work", and
        // then "Work" replaces the whole group list.
        TJabberRosterItem moved = *item;
        moved.Groups = QStringList{group};
        moved.Update();
    }
    // In XMPP "to" and "both" mean this user already receives the contact's presence, and Ask
    // "subscribe" means a request is pending. So "from" or "none" with nothing pending sends a
    // request, and the other cases send none.
    if (item->Subscription != u"to" && item->Subscription != u"both" && item->Ask != u"subscribe")
        SendSubscribe(jid, session);
}

void TfrmSubscribe::Accept()
{
    if (MainSession) {
        for (int i = 0; i < m_users->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = m_users->topLevelItem(i);
            const QString jid = row->text(1);
            // Unchecked rows are answered too, with a refusal. The add box matters only for
            // checked ones: without it they may see this user's presence but AddContact is not
            // called.
            if (row->checkState(0) == Qt::Checked) {
                SendSubscribed(jid, *MainSession);
                if (m_add->isChecked())
                    AddContact(*row, *MainSession);
            } else {
                SendUnsubscribed(jid, *MainSession);
            }
        }
    }
    Done(1);
}

void TfrmSubscribe::Refuse()
{
    if (MainSession)
        for (int i = 0; i < m_users->topLevelItemCount(); ++i)
            SendUnsubscribed(m_users->topLevelItem(i)->text(1), *MainSession);
    Done(2);
}
