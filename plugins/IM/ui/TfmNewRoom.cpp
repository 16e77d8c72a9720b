/*
 * Asks for the details of a new conference, opens its room and invites the chosen contacts. The
 * constructor lays out the fields and loads the contact tree; OKClick checks the input, starts the
 * room through StartNewRoom and collects the checked contacts. Invitations then go out at once or,
 * for an invite-only room, after its window emits Configured. The dialog deletes itself when
 * closed, so the delayed part must not touch it.
 */
#include "TfmNewRoom.h"

#include "ButtonRow.h"
#include "TJabberID.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TframeTreeRoster.h"
#include "TfrmInvite.h"
#include "TfrmRoom.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TfmNewRoom::TfmNewRoom(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fmNewRoom"));
    setWindowTitle(QStringLiteral("创建会议"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [&](const QString& name, const QString& label) { return FormLine(this, *form, name, label); };
    m_room = edit(QStringLiteral("lbledtRoom"), QStringLiteral("会议名称"));
    m_subject = edit(QStringLiteral("lbledtSubject"), QStringLiteral("会议主题"));
    m_pass = edit(QStringLiteral("lbledtPass"), QStringLiteral("密码"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_inviteOnly = new QCheckBox(QStringLiteral("只允许被邀请的用户加入"), this);
    m_inviteOnly->setObjectName(QStringLiteral("chkInviteOnly"));
    form->addRow(QString(), m_inviteOnly);
    m_inviteMsg = new QPlainTextEdit(QStringLiteral("您好，诚意邀请您加入会议。"), this);
    m_inviteMsg->setObjectName(QStringLiteral("txtInviteMsg"));
    m_inviteMsg->setFixedHeight(60);
    form->addRow(QStringLiteral("邀请信息"), m_inviteMsg);
    layout->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("请选择要邀请参加会议的人员"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_tree = new TframeTreeRoster(session, group);
    groupLayout->addWidget(m_tree);
    layout->addWidget(group, 1);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); }, QStringLiteral("关闭"));
    m_tree->Initialize();
    m_tree->LoadRoster(false);
    resize(340, 480);
}

TfmNewRoom::~TfmNewRoom()
{
    // Pairs with Initialize in the constructor. The tree still exists here, as child widgets are
    // deleted only after this body has run.
    m_tree->Finalize();
}

void TfmNewRoom::OKClick()
{
    const QString name = m_room->text();
    if (name.trimmed().isEmpty()) {
        ShowRoomToast(QStringLiteral("请务必输入会议名及会议主题。"));
        return;
    }
    const QString subject = m_subject->text().trimmed();
    if (subject.isEmpty()) {
        ShowRoomToast(QStringLiteral("请务必输入会议主题。"));
        return;
    }
    // Blanks around the name stay: the JID check turns such a name away.
    const QString room = name + QStringLiteral("@conference.") + m_session.Server();
    if (!IsValidJID(room)) {
        ShowRoomToast(QStringLiteral("您所输入的会议地址不合法. 请输入合法的会议地址."));
        return;
    }
    const bool inviteOnly = m_inviteOnly->isChecked();
    TfrmRoom* window = StartNewRoom(room, subject, m_session.Username(), m_pass->text().trimmed(), inviteOnly);
    // Stores the bare name as typed, without the conference host that was added for the room
    // address.
    m_session.Prefs().SetString(QStringLiteral("tc_lastroom"), name);
    QStringList invitees;
    for (const TJabberRosterItem* item : m_tree->GetCheckedItems())
        invitees << item->JabberID.Jid();
    // The edit separates lines with a single line feed; the invitation carries CR LF.
    const QString reason = m_inviteMsg->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    // The lambda below runs after this dialog is gone, so it captures the session itself and not
    // m_session, which would need this.
    TJabberSession& session = m_session;
    if (inviteOnly && window && !invitees.isEmpty()) {
        // Only an invitation through the room makes the invitee a member of
        // an invite-only room, and the room takes it once configured.
        QPointer<TfrmRoom> target(window);
        // Shared, because the lambda needs the connection that connect returns only after the
        // lambda was made. Disconnecting first limits the invitations to the first Configured.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window, &TfrmRoom::Configured, window, [&session, target, invitees, reason, connection] {
            QObject::disconnect(*connection);
            if (target)
                for (const QString& jid : invitees)
                    SendRoomInvitation(session, target->RoomJID, jid, reason);
        });
    } else {
        for (const QString& jid : invitees)
            SendRoomInvitation(session, room, jid, reason);
    }
    close();
}

// Null without a main session. The dialog has no parent and frees itself on closing, so the
// returned pointer is good only until then.
TfmNewRoom* ShowNewRoom()
{
    if (!MainSession)
        return nullptr;
    auto* dialog = new TfmNewRoom(*MainSession);
    dialog->show();
    return dialog;
}
