/*
 * Shows a dialog that adds a contact in two steps. Ok settles the address and group, refuses the
 * user's own address and asks about unusual ones; LookupVCard then requests the contact's card,
 * and only the reply, in VCardCallback, puts the contact in the roster and closes the dialog.
 * Between the steps m_address and m_groupName hold what was chosen and m_request holds the open
 * request. The dialog deletes itself on close, so closing cancels that request first.
 */
#include "TfrmAdd.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLVCard.h"
#include "TfrmMivo.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kVCardTimeoutSeconds = 15;
constexpr int kToastImage = 22;

// Any answer but Yes counts as a refusal.
bool AskYesNo(QWidget* parent, const QString& text)
{
    return ZarnMessageBox::Show(parent, text, QStringLiteral("确认"), ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
} // namespace

TfrmAdd::TfrmAdd(QWidget* parent) : TMivoBaseForm(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAdd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("添加联系人"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_jid = new QLineEdit(this);
    m_jid->setObjectName(QStringLiteral("txtJID"));
    m_jid->setToolTip(QStringLiteral("请输入联系人的服务号码"));
    // The filter is how leaving this box is noticed, so that a nickname can be proposed.
    m_jid->installEventFilter(this);
    m_nickname = new QLineEdit(this);
    m_nickname->setObjectName(QStringLiteral("txtNickname"));
    m_nickname->setToolTip(QStringLiteral("请输入联系人的昵称"));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cboGroup"));
    form->addRow(QStringLiteral("联系人号码:"), m_jid);
    form->addRow(QStringLiteral("昵称:"), m_nickname);
    form->addRow(QStringLiteral("组:"), m_group);
    // The link target is a dummy: the label needs a link to emit linkActivated, but nothing reads
    // where it points.
    m_addGroup = new QLabel(QStringLiteral("<a href=\"#\">创建一个新的组</a>"), this);
    m_addGroup->setObjectName(QStringLiteral("lblAddGrp"));
    form->addRow(QString(), m_addGroup);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("frameButtons1"));
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    // Accepting does not close the dialog; it stays open until the card arrives.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAdd::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_addGroup, &QLabel::linkActivated, this, &TfrmAdd::lblAddGrpClick);
    FillGroups();
}

TfrmAdd::~TfrmAdd() = default;

void TfrmAdd::FillGroups()
{
    m_group->clear();
    if (!MainSession)
        return;
    QStringList groups = MainSession->Roster().Groups;
    RemoveReservedGroups(groups, *MainSession);
    groups.sort();
    m_group->addItems(groups);
    // The lookup comes after the sorted names are in the box. With A, B, C and the preference B it
    // gives 1; a preference not in the list gives -1 and so the first group, and an empty list
    // leaves nothing selected.
    const int preferred = m_group->findText(MainSession->Prefs().GetString(QStringLiteral("roster_default")));
    m_group->setCurrentIndex(preferred >= 0 ? preferred : (groups.isEmpty() ? -1 : 0));
}

bool TfrmAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_jid && event->type() == QEvent::FocusOut)
        txtJIDExit();
    return TMivoBaseForm::eventFilter(watched, event);
}

void TfrmAdd::txtJIDExit()
{
    // A nickname already there is kept, so leaving the box again never overwrites it.
    if (!m_nickname->text().isEmpty())
        return;
    const TJabberID jid(m_jid->text());
    // An address without a user part proposes its whole text.
    m_nickname->setText(jid.User().isEmpty() ? m_jid->text() : jid.User());
}

void TfrmAdd::lblAddGrpClick()
{
    // The main window's own command makes the group.
    if (TfrmMivo* main = TfrmMivo::Instance())
        for (QAction* action : main->findChildren<QAction*>())
            if (action->text() == QStringLiteral("创建新组(&G)")) {
                // The command is found by its caption, so the text compared here must match the
                // main window's menu.
                action->trigger();
                break;
            }
    // Refilling also puts the selection back on the preferred group.
    FillGroups();
}

void TfrmAdd::Ok()
{
    if (!MainSession)
        return;
    // Copies are taken now because the boxes stay editable while the card is awaited.
    m_address = m_jid->text();
    m_groupName = m_group->currentText();
    // A bare number is taken to be on the user's own server: 1001 gets an @ and the server's name
    // added.
    if (!m_address.contains(u'@'))
        m_address += u'@' + MainSession->Server();
    if (m_address.toLower() == (MainSession->Username() + u'@' + MainSession->Server()).toLower()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("您不能够将您自己加入联系人列表中"), kToastImage);
        return;
    }
    const TJabberID jid(m_address);
    // Answering no to either question leaves the dialog open with its input, ready to be
    // corrected.
    if (jid.User().isEmpty() && !AskYesNo(this, QStringLiteral("您输入的SID没有按照标准的\"用户@企业\"的格式输入，要继续吗?")))
        return;
    if (!jid.Resource().isEmpty() && !AskYesNo(this, QStringLiteral("SID通常不需要包含resource。 您确定要添加这个联系人SID?")))
        return;
    LookupVCard();
}

// Needs a session and a settled m_address; Ok ensures both before calling. The callback captures
// this dialog, so the request must not outlive it.
void TfrmAdd::LookupVCard()
{
    TJabberIQ* iq = m_request.Create(*MainSession, kVCardTimeoutSeconds, QStringLiteral("get"), m_address, IMConst::VCardNS,
                                     [this](const QString& event, TXMLTag* reply) { VCardCallback(event, reply); }, QStringLiteral("vCard"));
    iq->Send();
}

void TfrmAdd::VCardCallback(const QString& event, TXMLTag* reply)
{
    // No answer: the user may try again or cancel; told why when the
    // connection is the cause.
    if (event != IMConst::IQReplyEvent || !reply || !MainSession) {
        TPendingIQ::ToastIfDisconnected(event);
        return;
    }
    TXMLVCard card;
    card.Parse(*reply);
    const QString nickname = card.Nickname.isEmpty() ? card.FN : card.Nickname;
    if (!card.Email.isEmpty() && UpdateAddressBook)
        UpdateAddressBook(m_address, card.Nickname, card.Email);
    MainSession->Roster().AddItem(m_address, nickname, card.Tels[TXMLVCard::WorkCell].Number, true, m_groupName);
    // Closing only schedules the deletion, so this callback can still return; until then the
    // dialog takes no more input.
    setEnabled(false);
    close();
}

void TfrmAdd::closeEvent(QCloseEvent* event)
{
    // Without the cancel, a late reply would call into a deleted dialog.
    m_request.Cancel();
    TMivoBaseForm::closeEvent(event);
}

TfrmAdd* ShowAddContact()
{
    // It has no parent and frees itself on close, so the caller must not delete it.
    auto* dialog = new TfrmAdd;
    TMessagingWindows::Current().CenterOverMainWindow(dialog);
    dialog->show();
    return dialog;
}
