// The main window's commands that other windows invoke: the chat picker,
// new groups, the password change, SMS through the configured gateway and
// new mail.
#include "TfrmMivo.h"

#include "GbkCodec.h"
#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TSMSThread.h"
#include "TfrmGetContact.h"
#include "TfrmInputPass.h"
#include "TfrmPassword.h"
#include "TfrmRosterWindow.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

namespace {

// Shared by the commands here to show their results and refusals with the same image.
void CommandToast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

} // namespace

// Returns an empty string unless the roster window exists, classifies its selection as 1 and has a
// current contact. The pickers below use the result only as their starting value, so an empty one
// is no error.
QString TfrmMivo::SelectedContactJid() const
{
    TfrmRosterWindow* list = TfrmRosterWindow::Instance();
    if (!list || list->ClassifySelection() != 1 || !list->CurrentContact())
        return {};
    return list->CurrentContact()->JabberID.Jid();
}

// The selected contact is only a proposal: the chat starts with what jid holds once the picker is
// confirmed, and cancelling starts nothing.
void TfrmMivo::mnuChatClick()
{
    if (!MainSession)
        return;
    QString jid = SelectedContactJid();
    if (!ShowGetContact(*MainSession, QStringLiteral("开始对话"),
                        QStringLiteral("请在下面选择您想与之对话的人的名字，然后单击“确定”。"),
                        QStringLiteral("请输入您想与之对话的人的Zarn ID。"), false, jid, this))
        return;
    TMessagingWindows::Current().StartChat(jid, QString(), true);
}

void TfrmMivo::mnuWhiteboardClick()
{
    // The whiteboard is supplied through a hook. While none is installed the command ends before
    // the picker opens, so the user is not asked for a contact in vain.
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (!MainSession || !hooks.OpenWhiteboard)
        return;
    QString jid = SelectedContactJid();
    if (!ShowGetContact(*MainSession, QStringLiteral("启用白板"),
                        QStringLiteral("请在下面选择您想与之使用白板的人的名字，然后单击“确定”。"),
                        QStringLiteral("请输入您想与之使用白板的人的Zarn ID。"), false, jid, this))
        return;
    hooks.OpenWhiteboard(jid);
}

void TfrmMivo::mnuAddContactClick()
{
    TMessagingWindows::Current().ShowAddContact(QString());
}

// Refuses the reserved strangers' group name and any name already in the roster, each with a
// toast, before anything is changed. The roster gets the group first, so both the redraw and the
// listeners of the event find it there.
void TfrmMivo::NewGroup2Click()
{
    if (!MainSession)
        return;
    QString name = QStringLiteral("新建组");
    if (!ShowInputBox(QStringLiteral("新组"), QStringLiteral("输入新的组名: "), name, false))
        return;
    TJabberRoster& roster = MainSession->Roster();
    if (name == QStringLiteral("陌生人")) {
        CommandToast(QStringLiteral("此名称不能被新建，请换另外一个名称！"));
        return;
    }
    if (IndexOfGroup(roster.Groups, name) >= 0) {
        CommandToast(QStringLiteral("这个组已经存在!"));
        return;
    }
    roster.AddGroup(name);
    if (TfrmRosterWindow* list = TfrmRosterWindow::Instance())
        list->Redraw();
    // The tag is a local object, so a listener of this event must copy what it needs and not keep
    // the pointer.
    TXMLTag group(QStringLiteral("group"));
    group.SetAttribute(QStringLiteral("name"), name);
    MainSession->FireEvent(QStringLiteral("/roster/newgroup"), &group);
}

// Checks the old password against the one the session holds, without asking the server, and then
// that the new one was typed the same twice. Only after both does a request go out; its outcome
// arrives later in the callback.
void TfrmMivo::mnuPasswordClick()
{
    if (!MainSession)
        return;
    TfrmPassword dialog(this);
    if (dialog.exec() != 1)
        return;
    TJabberSession& session = *MainSession;
    if (dialog.txtOldPassword()->text() != session.Password()) {
        CommandToast(QStringLiteral("旧密码错误."));
        return;
    }
    if (dialog.txtNewPassword()->text() != dialog.txtConfirmPassword()->text()) {
        CommandToast(QStringLiteral("新密码不匹配."));
        return;
    }
    // The session keeps the password it logged in with: the next login of
    // this run uses the old one unless the user types the new one.
    auto* iq = new TJabberIQ(session, 120,
                             [](const QString& event, TXMLTag* reply) {
                                 // Success needs both an "xml" event and a reply of type "result".
                                 // Any other event, a missing reply or another type gives the
                                 // failure toast. The callback captures nothing, so it does not
                                 // depend on the dialog or this method still being there.
                                 const bool ok = event == u"xml" && reply &&
                                                 reply->GetAttribute(QStringLiteral("type")) == u"result";
                                 CommandToast(ok ? QStringLiteral("修改密码成功.") : QStringLiteral("修改密码出错."));
                             },
                             session.GenerateID());
    iq->SetType(QStringLiteral("set"));
    iq->SetNamespace(QStringLiteral("jabber:iq:register"));
    iq->SetDestination(session.Server());
    iq->Query()->AddBasicTag(QStringLiteral("username"), session.Username());
    iq->Query()->AddBasicTag(QStringLiteral("password"), dialog.txtNewPassword()->text());
    iq->Send();
}

// Sends only for an active session and a contact in the roster whose JID has a user part, since
// that part is the recipient given to the gateway. Everything else returns silently, apart from an
// unusable template, which is logged.
void TfrmMivo::SendSMS(const QString& jid, const QString& text)
{
    if (!MainSession || !MainSession->Active())
        return;
    const TJabberRosterItem* item = MainSession->Roster().Find(jid);
    if (!item || item->JabberID.User().isEmpty())
        return;
    // The sender goes in front of the text, so "a@b" and "hi" are encoded as "a@b:hi". The order
    // is fixed: GBK bytes first, then the URL encoding of those bytes.
    const QByteArray message = TSMSThread::EncodeMessage(gbk::Encode(MainSession->BareJID() + u':' + text));
    const auto platform = TMivoWindows::Install().PlatformConnectionValues();
    const QString user = platform ? platform->Username : QString();
    QString url;
    // The values are handed over by position: the platform user, the recipient, the message. The
    // user is empty when there are no platform connection values.
    if (!TSMSThread::FillTemplate(TMivoWindows::Install().SmsUrl(),
                                  {user, item->JabberID.User(), QString::fromLatin1(message)}, url)) {
        TMessagingWindows::Current().DebugMsg(QStringLiteral("SMS gateway template not usable: ") +
                                              TMivoWindows::Install().SmsUrl());
        return;
    }
    // The encoded message is already percent-encoded: keep it as it is.
    auto* thread = new TSMSThread(QUrl(url, QUrl::StrictMode), SmsTimeoutMs, this);
    // Connected before start(), so even a very short run is cleaned up. The thread deletes itself
    // through the event loop, and the QPointers in m_smsThreads then turn null; the next line
    // drops those dead entries so the list does not grow with each message.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_smsThreads.removeAll(nullptr);
    m_smsThreads << thread;
    thread->start();
}

// Blocks until each SMS thread still alive has ended. The threads are children of this window, and
// destroying a QThread that is still running ends the program, so this has to run before the
// window is destroyed. Pointers to threads already deleted are null and are skipped.
void TfrmMivo::WaitForSmsThreads()
{
    for (const QPointer<QThread>& thread : std::as_const(m_smsThreads))
        if (thread)
            thread->wait();
    m_smsThreads.clear();
}

void TfrmMivo::StartNewMail(const QString& address)
{
    // The desktop's mail program stands in for the companion mail client.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address));
}
