/*
 * Dissolves a roster group or drops a set of contacts, in one modal dialog whose mode is fixed by
 * the item list it gets. The constructor turns the items into addresses or, with none, prepares
 * the list of groups to move to. Nothing reaches the server before OK, whose handler collects the
 * group's members when no addresses are held, then sends removals or regrouped contacts. It
 * finishes by dropping the group's name from the local roster list and closing with mrOk.
 */
#include "TfrmGrpRemove.h"

#include "IMRoutines.h"
#include "ModalResult.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmGrpRemove::TfrmGrpRemove(TJabberSession& session, const QString& group, const QList<TJabberRosterItem*>& items,
                             QWidget* parent)
    : QDialog(parent), m_session(session), m_group(group)
{
    setObjectName(QStringLiteral("frmGrpRemove"));
    setWindowTitle(QStringLiteral("删除组"));
    auto* layout = new QVBoxLayout(this);
    m_optMove = new QRadioButton(QStringLiteral("把该组所有联系人移到其他组:"), this);
    m_optMove->setObjectName(QStringLiteral("optMove"));
    m_optMove->setChecked(true);
    m_cboNewGroup = new QComboBox(this);
    m_cboNewGroup->setObjectName(QStringLiteral("cboNewGroup"));
    m_optNuke = new QRadioButton(QStringLiteral("把该组所有联系人删除:"), this);
    m_optNuke->setObjectName(QStringLiteral("optNuke"));
    m_chkUnsub = new QCheckBox(QStringLiteral("把该用户从我的联系人列表中删除"), this);
    m_chkUnsub->setObjectName(QStringLiteral("chkUnsub"));
    m_chkUnsub->setChecked(true);
    m_chkUnsubed = new QCheckBox(QStringLiteral("把我从该用户的联系人列表中删除"), this);
    m_chkUnsubed->setObjectName(QStringLiteral("chkUnsubed"));
    m_chkUnsubed->setChecked(true);
    layout->addWidget(m_optMove);
    layout->addWidget(m_cboNewGroup);
    layout->addWidget(m_optNuke);
    layout->addWidget(m_chkUnsub);
    layout->addWidget(m_chkUnsubed);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmGrpRemove::frameButtons1btnOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
    layout->addWidget(buttons);

    // Addresses are kept instead of item pointers, so a roster change while the dialog is open
    // leaves nothing dangling.
    for (const TJabberRosterItem* item : items)
        m_jids << item->JabberID.Jid();
    // With contacts given, moving is barred. Checking optNuke also unchecks optMove, since radio
    // buttons under one parent exclude each other, so OK takes the removal branch.
    if (!items.isEmpty()) {
        setWindowTitle(QStringLiteral("移除 %1 联系人").arg(items.size()));
        m_optMove->setEnabled(false);
        m_cboNewGroup->setEnabled(false);
        m_optNuke->setChecked(true);
    } else {
        setWindowTitle(QStringLiteral("移除 %1 组").arg(group));
        // A copy, so that filtering and sorting don't alter the roster's own list.
        QStringList groups = session.Roster().Groups;
        if (group != QStringLiteral("其他联系人")) {
            groups.removeAll(group);
            RemoveReservedGroups(groups, session);
        }
        groups.sort();
        m_cboNewGroup->addItems(groups);
        // Without another group the index is -1 and the current text empty; OK then takes the
        // contacts out of this group without adding them to another.
        m_cboNewGroup->setCurrentIndex(groups.isEmpty() ? -1 : 0);
    }
}

void TfrmGrpRemove::frameButtons1btnOKClick()
{
    TJabberRoster& roster = m_session.Roster();
    // Empty m_jids means group mode. The members are read at this moment, not when the dialog
    // opened, so contacts that joined the group meanwhile are included.
    if (!m_group.isEmpty() && m_jids.isEmpty())
        for (const TJabberRosterItem* item : roster.GetGroupItems(m_group, false))
            m_jids << item->JabberID.Jid();
    if (m_optNuke->isChecked()) {
        const bool unsub = m_chkUnsub->isChecked();
        const bool unsubed = m_chkUnsubed->isChecked();
        // Both boxes give 1, unsub alone 2, unsubed alone 3, neither 0; with 0 the loop below
        // sends nothing.
        const int mode = unsub && unsubed ? 1 : unsub ? 2 : unsubed ? 3 : 0;
        for (const QString& jid : std::as_const(m_jids)) {
            if (mode == 1) {
                auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
                iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
                iq->SetAttribute(QStringLiteral("id"), m_session.GenerateID());
                TXMLTag* query = iq->AddTag(QStringLiteral("query"));
                query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:roster"));
                TXMLTag* item = query->AddTag(QStringLiteral("item"));
                item->SetAttribute(QStringLiteral("jid"), jid);
                // In the roster protocol "remove" deletes the contact and ends the subscriptions
                // in both directions, so one request covers both boxes.
                item->SetAttribute(QStringLiteral("subscription"), QStringLiteral("remove"));
                m_session.SendTag(std::move(iq));
            } else if (mode == 2) {
                SendUnsubscribe(jid, m_session);
            } else if (mode == 3) {
                SendUnsubscribed(jid, m_session);
            }
        }
    } else if (m_optMove->isChecked()) {
        const QString target = m_cboNewGroup->currentText();
        for (const QString& jid : std::as_const(m_jids)) {
            const TJabberRosterItem* item = roster.Find(jid);
            // An address that has left the roster meanwhile is skipped.
            if (!item)
                continue;
            // The server's push moves the contact's rows.
            TJabberRosterItem moved = *item;
            // Works on a copy: groups {A, B} with m_group A and target C become {B, C}. A contact
            // already in the target doesn't get it twice.
            moved.Groups.removeIf([&](const QString& g) { return SameGroup(g, m_group); });
            if (!target.isEmpty() && IndexOfGroup(moved.Groups, target) < 0)
                moved.Groups << target;
            moved.Update();
        }
    }
    roster.Groups.removeIf([&](const QString& g) { return SameGroup(g, m_group); });
    done(mrOk);
}

bool ShowGrpRemove(TJabberSession& session, const QString& group, const QList<TJabberRosterItem*>& items, QWidget* parent)
{
    TfrmGrpRemove dialog(session, group, items, parent);
    return dialog.exec() == mrOk;
}
