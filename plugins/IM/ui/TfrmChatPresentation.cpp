// The chat window's side of presentations: the command that starts one and
// the acceptance of one offered to us.
#include "TfrmChat.h"

#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "ZarnFileDialog.h"

namespace {
constexpr int kToastImage = 22;
} // namespace

// Starting a presentation needs a program behind the hook, an active session and a full address
// with a resource, and the checks run in that order before the user is asked for a file.
void TfrmChat::Powerpoint1Click()
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (!hooks.OpenPresentation)
        return;
    if (!m_session.Active()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("网络不能连接，请检查网络设置."), kToastImage);
        return;
    }
    // A window bound to a bare address has no resource to send to, so the address of a known
    // presence of the contact is used instead. If there is none, the contact counts as offline and
    // the command ends with a toast.
    QString target = JabberId->Full();
    if (JabberId->Resource().isEmpty()) {
        const TJabberPres* pres = m_session.PPDB().FindPres(JabberId->Jid(), QString());
        if (!pres) {
            TMessagingWindows::Current().ShowToast(QStringLiteral("只能与联机用户进行Powerpoint演讲"), kToastImage);
            return;
        }
        target = pres->FromJID().Full();
    }
    const QString file = TModalGuard::Ask(this, [this] {
        return ZarnFileDialog::OpenFileName(this, QStringLiteral("Powerpoint演讲"), QString(),
                                            QStringLiteral("PowerPoint文件 (*.ppt)"));
    });
    // An empty name means the file dialog was cancelled. The window can start closing while the
    // dialog is open, so that is tested before the hook gets this.
    if (!file.isEmpty() && !TModalGuard::Closing(this))
        hooks.OpenPresentation(this, file, target);
}

// With no hook set the task is deleted here; otherwise it is handed on to the hook.
void TfrmChat::AcceptPresentationTask(QObject* task, const QString& jid, const QStringList& hosts, const QString& fileName,
                                      qint64 fileSize)
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (!hooks.AcceptPresentation) {
        delete task;
        return;
    }
    hooks.AcceptPresentation(this, task, jid, hosts, fileName, fileSize);
}
