/*
 * Shows a contact's card and roster groups and writes nickname, mobile number and group back to
 * the roster. ShowProfile builds the window and calls Start, which fills in what the roster knows
 * and asks for the vCard; VCardCallback adds the card if it arrives. Edits stay in the controls
 * until Ok compares them with the roster item, except for a new group, which btnAddGroupClick
 * creates at once. m_checking marks changes to the group list made by code, so that the handler
 * for the user's ticks ignores them.
 */
#include "TfrmProfile.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TVCardPages.h"
#include "TXMLTag.h"
#include "TXMLVCard.h"
#include "TfrmRosterWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kVCardTimeoutSeconds = 15;
constexpr int kToastImage = 22;
} // namespace

// The resource is dropped from the JID, as the roster lookup and the card request both work on the
// bare one.
TfrmProfile::TfrmProfile(const QString& jid, QWidget* parent) : TfrmDockable(parent), m_jid(TJabberID(jid).Jid())
{
    setObjectName(QStringLiteral("frmProfile"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("联系人资料"));
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    m_pages = new TVCardPages(this);
    m_pages->SetReadOnly();
    auto* groupsPage = new QWidget(m_pages);
    auto* groupsLayout = new QVBoxLayout(groupsPage);
    m_groups = new QListWidget(groupsPage);
    m_groups->setObjectName(QStringLiteral("GrpListBox"));
    groupsLayout->addWidget(m_groups, 1);
    auto* addRow = new QHBoxLayout;
    m_newGroup = new QLineEdit(groupsPage);
    m_newGroup->setObjectName(QStringLiteral("txtNewGrp"));
    auto* addGroup = new QPushButton(QStringLiteral("增加一个组"), groupsPage);
    addGroup->setObjectName(QStringLiteral("btnAddGroup"));
    addRow->addWidget(m_newGroup, 1);
    addRow->addWidget(addGroup);
    groupsLayout->addLayout(addRow);
    m_pages->addTab(groupsPage, QStringLiteral("分组"));
    layout->addWidget(m_pages, 1);
    m_ok = NamedButton(QStringLiteral("确定"), QStringLiteral("btnOK"), this);
    QPushButton* cancel = NamedButton(QStringLiteral("取消"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_ok, cancel}));
    connect(m_ok, &QPushButton::clicked, this, &TfrmProfile::Ok);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(addGroup, &QPushButton::clicked, this, &TfrmProfile::btnAddGroupClick);
    // itemChanged also fires for changes made by code, not just for the user's clicks; m_checking
    // tells the two apart.
    connect(m_groups, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { GrpListBoxClickCheck(m_groups->row(item)); });
    FinishCreate();
}

TfrmProfile::~TfrmProfile() = default;

// Without a session it returns early and the pages stay unfilled. Reserved groups are left out of
// the list, and a contact missing from the roster gets all boxes unticked.
void TfrmProfile::Start()
{
    if (!MainSession)
        return;
    m_pages->txtJID()->setText(m_jid);
    QStringList groups = MainSession->Roster().Groups;
    RemoveReservedGroups(groups, *MainSession);
    const TJabberRosterItem* item = MainSession->Roster().Find(m_jid);
    // Without this, ticking a second group of the contact would untick the first while the list is
    // being filled. A contact in two groups therefore starts with both ticked.
    m_checking = true;
    for (const QString& group : groups) {
        auto* row = new QListWidgetItem(group, m_groups);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(item && IndexOfGroup(item->Groups, group) >= 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_checking = false;
    if (item)
        m_pages->Edit(QStringLiteral("txtNick"))->setText(item->RawNickname);
    TJabberIQ* iq = m_request.Create(*MainSession, kVCardTimeoutSeconds, QStringLiteral("get"), m_jid, IMConst::VCardNS,
                                     [this](const QString& event, TXMLTag* reply) { VCardCallback(event, reply); }, QStringLiteral("vCard"));
    iq->Send();
    m_pages->setCurrentIndex(0);
}

void TfrmProfile::VCardCallback(const QString& event, TXMLTag* reply)
{
    // A card that does not come leaves the roster's values on show.
    if (event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error"))
        return;
    TXMLVCard card;
    card.Parse(*reply);
    m_pages->Fill(card);
    // Kept aside for Ok, with m_cardArrived saying that it came from a real card.
    m_cardMobile = card.Tels[TXMLVCard::WorkCell].Number;
    m_cardArrived = true;
}

// Reacts only to a box being ticked, so unticking the last one is allowed and leaves the contact
// in no listed group. Ticking row 2 of three clears rows 0 and 1; each of those changes calls back
// in here and is stopped by m_checking.
void TfrmProfile::GrpListBoxClickCheck(int row)
{
    if (m_checking || row < 0 || m_groups->item(row)->checkState() != Qt::Checked)
        return;
    // One group at most.
    m_checking = true;
    for (int i = 0; i < m_groups->count(); ++i)
        if (i != row)
            m_groups->item(i)->setCheckState(Qt::Unchecked);
    m_checking = false;
}

void TfrmProfile::btnAddGroupClick()
{
    const QString name = m_newGroup->text().trimmed();
    if (name.isEmpty() || !MainSession)
        return;
    // Compared with the full roster list, reserved groups included, so a name that is not on show
    // can still be refused.
    if (IndexOfGroup(MainSession->Roster().Groups, name) >= 0) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("这个组已经存在!"), kToastImage);
        return;
    }
    m_checking = true;
    auto* row = new QListWidgetItem(name, m_groups);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    row->setCheckState(Qt::Unchecked);
    m_checking = false;
    // The group is created straight away and stays even if the window is cancelled. The contact
    // joins it only when its box is ticked and confirmed with Ok.
    MainSession->Roster().AddGroup(name);
    if (TfrmRosterWindow* list = TfrmRosterWindow::Instance())
        list->UpdateGroup(name);
    TXMLTag group(QStringLiteral("group"));
    group.SetAttribute(QStringLiteral("name"), name);
    MainSession->FireEvent(QStringLiteral("/roster/newgroup"), &group);
}

void TfrmProfile::Ok()
{
    // The roster goes with the connection; the edits stay for the next try.
    if (TPendingIQ::RefuseWithoutLogin(MainSession))
        return;
    // Looked up again because the contact may have left the roster while the window was open; in
    // that case nothing is saved and the window stays.
    TJabberRosterItem* item = MainSession ? MainSession->Roster().Find(m_jid) : nullptr;
    if (!item)
        return;
    bool changed = false;
    const QString nick = m_pages->Edit(QStringLiteral("txtNick"))->text();
    if (nick != item->RawNickname) {
        item->RawNickname = nick;
        changed = true;
    }
    // Before a card arrives m_cardMobile is empty, and without the flag it would erase the number
    // in the roster.
    if (m_cardArrived && m_cardMobile != item->Mobile) {
        item->Mobile = m_cardMobile;
        changed = true;
    }
    // Starts from the contact's own groups and changes only those listed, so membership in a
    // reserved group survives. With "Friends" stored and only "Work" ticked, the loop drops the
    // first, adds the second and sets changed.
    QStringList groups = item->Groups;
    for (int i = 0; i < m_groups->count(); ++i) {
        const QString name = m_groups->item(i)->text();
        const bool checked = m_groups->item(i)->checkState() == Qt::Checked;
        const bool member = IndexOfGroup(groups, name) >= 0;
        if (checked && !member) {
            groups << name;
            changed = true;
        } else if (!checked && member) {
            groups.removeIf([&](const QString& g) { return SameGroup(g, name); });
            changed = true;
        }
    }
    item->Groups = groups;
    // An unchanged item is not updated, but the roster event goes out either way.
    if (changed)
        item->Update();
    MainSession->FireRosterEvent(IMConst::EvRosterItem, nullptr, item);
    close();
}

void TfrmProfile::closeEvent(QCloseEvent* event)
{
    // The reply handler captures this window, which is deleted on close, so a card still pending
    // must not reach it afterwards.
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

// Filled before it is shown. The window deletes itself on close, so the returned pointer is valid
// only until then.
TfrmProfile* ShowProfile(const QString& jid)
{
    auto* form = new TfrmProfile(jid);
    form->Start();
    ShowDockable(form);
    return form;
}
