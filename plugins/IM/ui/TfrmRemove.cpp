/*
 * Deletes a contact after a confirmation, either at once or through a dialog that offers finer
 * choices. ShowRemoveContact is the entry; when the caller allows a choice it opens TfrmRemove,
 * whose OkClick turns the radio buttons and check boxes into a single action. The dialog is shown
 * without blocking and keeps a reference to the session, which must therefore outlive it.
 */
#include "TfrmRemove.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmRemove::TfrmRemove(TJabberSession& session, const QString& jid, const QString& group, QWidget* parent)
    : TMivoDialog(parent), RemoveJid(jid), RemoveGroup(group), m_session(session)
{
    setObjectName(QStringLiteral("frmRemove"));
    setWindowTitle(QStringLiteral("删除联系人"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    const TJabberRosterItem* item = session.Roster().Find(jid);
    // The roster may not hold the JID; the label then shows the JID alone, without a nickname.
    m_lblJID = new QLabel(item ? jid + QStringLiteral(" (") + item->Nickname() + u')' : jid, this);
    m_lblJID->setObjectName(QStringLiteral("lblJID"));
    layout->addWidget(m_lblJID);
    m_optMove = new QRadioButton(QStringLiteral("从%1组中删除该联系人.").arg(group), this);
    m_optMove->setObjectName(QStringLiteral("optMove"));
    // Offered only to a contact in at least two groups, so that taking it out of this one leaves
    // it in another.
    m_optMove->setEnabled(item && item->Groups.size() > 1);
    layout->addWidget(m_optMove);
    m_optRemove = new QRadioButton(QStringLiteral("把该联系人从我的联系人列表中删除"), this);
    m_optRemove->setObjectName(QStringLiteral("optRemove"));
    m_optRemove->setChecked(true);
    layout->addWidget(m_optRemove);
    m_chkRemove1 = new QCheckBox(QStringLiteral("把该用户从我的联系人列表中删除"), this);
    m_chkRemove1->setObjectName(QStringLiteral("chkRemove1"));
    m_chkRemove1->setChecked(true);
    m_chkRemove2 = new QCheckBox(QStringLiteral("把我从该用户的联系人列表中删除"), this);
    m_chkRemove2->setObjectName(QStringLiteral("chkRemove2"));
    m_chkRemove2->setChecked(true);
    for (QCheckBox* box : {m_chkRemove1, m_chkRemove2}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(18);
        row->addWidget(box);
        layout->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Done(2); });
    connect(m_optMove, &QRadioButton::clicked, this, [this] { OptionClick(); });
    connect(m_optRemove, &QRadioButton::clicked, this, [this] { OptionClick(); });
    adjustSize();
    TMessagingWindows::Current().CenterOverMainWindow(this);
}

// The two check boxes refine full removal only. They are disabled, not cleared, so their ticks are
// still there when the user switches back.
void TfrmRemove::OptionClick()
{
    const bool remove = m_optRemove->isChecked();
    m_chkRemove1->setEnabled(remove);
    m_chkRemove2->setEnabled(remove);
}

// Moving out of a group goes first and ignores the check boxes. Otherwise both ticks remove the
// roster entry, the first alone calls SendUnsubscribe, the second alone SendUnsubscribed, and with
// neither the dialog just closes.
void TfrmRemove::OkClick()
{
    if (m_optMove->isChecked()) {
        // Looked up afresh, because the roster can change while the dialog is open; a contact that
        // is gone by now is skipped. With groups A and B and RemoveGroup A, the entry keeps B and
        // Update passes the change on.
        if (TJabberRosterItem* item = m_session.Roster().Find(RemoveJid)) {
            item->Groups.removeAll(RemoveGroup);
            item->Update();
        }
    } else if (m_chkRemove1->isChecked() && m_chkRemove2->isChecked()) {
        RemoveRosterItem(m_session, RemoveJid);
    } else if (m_chkRemove1->isChecked()) {
        SendUnsubscribe(RemoveJid, m_session);
    } else if (m_chkRemove2->isChecked()) {
        SendUnsubscribed(RemoveJid, m_session);
    }
    Done(1);
}

TfrmRemove* ShowRemoveContact(TJabberSession& session, const QString& jid, const QString& group, bool groupChoice)
{
    if (ZarnMessageBox::Show(nullptr, QStringLiteral("您确认要把该联系人从联系人列表中删除吗？"), QStringLiteral("删除联系人"),
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return nullptr;
    if (!groupChoice) {
        RemoveRosterItem(session, jid);
        return nullptr;
    }
    auto* dialog = new TfrmRemove(session, jid, group);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

// Sends a roster "set" with one item whose subscription is "remove". The local roster is not
// touched here, and no answer is awaited.
void RemoveRosterItem(TJabberSession& session, const QString& jid)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), session.GenerateID());
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::RosterNS);
    TXMLTag* item = query->AddTag(QStringLiteral("item"));
    item->SetAttribute(QStringLiteral("jid"), jid);
    item->SetAttribute(QStringLiteral("subscription"), QStringLiteral("remove"));
    // The session takes over the whole tree, so query and item must not be used after this call.
    session.SendTag(std::move(iq));
}
