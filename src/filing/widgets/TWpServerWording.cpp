/*
 * Turns the outcome of a working-paper server exchange into message boxes and then a file path, an
 * empty string or an abort. DownloadedFile sorts the outcome, passing refused logins to
 * ReportWpLogin and broken exchanges to ReportWpBreak. The wording table handed in by the caller
 * supplies the texts that differ between windows.
 */
#include "TWpServerWording.h"

#include "TZarnException.h"
#include "ZarnMessageBox.h"

namespace {

const QString kCaption = QStringLiteral("提示");

void show(QWidget* owner, const char* text, ZarnMessageBox::Icon icon)
{
    ZarnMessageBox::Show(owner, QString::fromUtf8(text), kCaption, icon);
}

} // namespace

const TWpServerWording kTransFormWording{"服务器配置没有完成", "输入的服务器密码不正确", "对不起, 你不能登陆服务器",
                                         "因为服务器繁忙，请在几分钟后再进行操作", true};
const TWpServerWording kRightsFormWording{"由于服务器配置没有完成, 不能设置服务器地址", "输入的服务器密码不正确",
                                          "对不起, 你不能登陆服务器", "请在几分钟后再进行操作", false};

void ReportWpLogin(QWidget* owner, TWpLogin login, const TWpServerWording& wording)
{
    const char* text = nullptr;
    switch (login) {
    case TWpLogin::NoConnection:
        text = "当前连接服务器不成功, 请检查服务器配置或网络";
        break;
    case TWpLogin::NotConfigured:
        text = wording.NotConfigured;
        break;
    case TWpLogin::BadPassword:
        text = wording.BadPassword;
        break;
    case TWpLogin::Refused:
        text = wording.Refused;
        break;
    case TWpLogin::Accepted:
    case TWpLogin::Other:
        // These two return before show, which would otherwise be handed the null text.
        return;
    }
    show(owner, text, ZarnMessageBox::Icon::Error);
}

void ReportWpBreak(QWidget* owner, bool busy, const TWpServerWording& wording)
{
    if (busy)
        show(owner, wording.Busy, ZarnMessageBox::Icon::Information);
    // A busy server gives two boxes with kTransFormWording and one with kRightsFormWording; an
    // exchange that broke for another reason gives just the failure box.
    if (!busy || wording.FailureAfterBusy)
        show(owner, "系统连接服务器失败", ZarnMessageBox::Icon::Error);
    throw TSilentAbort();
}

QString DownloadedFile(QWidget* owner, const TWpOutcome& out, const TWpServerWording& wording)
{
    switch (out.Result) {
    case TWpOutcome::Ok:
        return out.Text;
    case TWpOutcome::Nothing:
        return QString();
    case TWpOutcome::Missing:
        show(owner, "文件不存在", ZarnMessageBox::Icon::Error);
        return QString();
    case TWpOutcome::NoLogin:
        ReportWpLogin(owner, out.Login, wording);
        return QString();
    case TWpOutcome::NotOk:
    case TWpOutcome::Busy:
    case TWpOutcome::Failed:
        break;
    }
    // NotOk and Failed arrive here with busy false. No return follows, because ReportWpBreak ends
    // by throwing.
    ReportWpBreak(owner, out.Result == TWpOutcome::Busy, wording);
}
