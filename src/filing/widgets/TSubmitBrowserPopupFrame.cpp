/*
 * Opens the online filing page in the browser frame, already logged in. On activation SetActive
 * builds a login token from the current account, combines it with the configured service address
 * and the module's URL pattern, and loads the result. When there is no address, or pageLoaded
 * reports a failure, the title strip carries the explanation.
 */
#include "TSubmitBrowserPopupFrame.h"

#include "LoginToken.h"
#include "SystemConfigKey.h"
#include "TZarnAccountHelper.h"
#include "TZarnGlobals.h"
#include "TZarnModule.h"
#include "TZarnSytemConfig.h"
#include "ZarnSecrets.h"

#include <QLabel>
#include <QProgressBar>
#include <QWebEnginePage>
#include <QWebEngineView>

TSubmitBrowserPopupFrame::TSubmitBrowserPopupFrame(const TWebFilingSources& sources, QWidget* parent)
    : TBrowserPopupFrame(parent), sources_(sources)
{
    setObjectName(QStringLiteral("TSubmitBrowserPopupFrame"));
    connect(wbMain()->page(), &QWebEnginePage::loadFinished, this, &TSubmitBrowserPopupFrame::pageLoaded);
}

QString TSubmitBrowserPopupFrame::UnreachableMessage()
{
    return QStringLiteral("无法打开联网申报页面，请检查网络连接和税务服务地址设置。");
}

QString TSubmitBrowserPopupFrame::NoServiceAddressMessage()
{
    return QStringLiteral("未设置税务服务地址，无法打开联网申报页面。");
}

// Each source may be absent, and its fields then keep their defaults.
QByteArray TSubmitBrowserPopupFrame::BuildLoginToken(const QString& urlId) const
{
    TLoginVO login;
    const QString account = sources_.Globals ? sources_.Globals->CurrentAccountId : QString();
    if (sources_.Accounts) {
        login.UserType = sources_.Accounts->GetAccountProp(account, QStringLiteral("TAX"), QStringLiteral("INFO"),
                                                           QStringLiteral("USER_TYPE"));
        login.Nsbm = sources_.Accounts->GetTaxPayerLoginName(account);
        login.Password = sources_.Accounts->GetTaxPayerPassword(account);
    }
    // The certificate is looked up by Nsbm, so this has to follow the account block.
    if (sources_.Config && sources_.Config->Flag(ConfigKey::CheckCA) && sources_.FindCertificate)
        login.Dn = sources_.FindCertificate(login.Nsbm);
    login.UrlId = urlId;
    // The leading :: picks the free function; without it the name would find this method.
    return ::BuildLoginToken(login, ZarnSecrets::Current().WebFilingTokenKey);
}

void TSubmitBrowserPopupFrame::SetActive(bool active)
{
    // Only the change from inactive to active builds a token and loads the page; hiding, or
    // activating again, goes straight to the base class.
    if (!active || Active()) {
        TBrowserPopupFrame::SetActive(active);
        return;
    }
    hideScrollBarsOnce = true;
    const QByteArray token = BuildLoginToken(urlId_);
    const QString base = sources_.Config ? sources_.Config->Text(ConfigKey::TaxServiceURL) : QString();
    const QString pattern = Module() ? Module()->CurrentURL() : QString();
    QString guid;
    if (editFrame_)
        guid = editFrame_->SubmittedFormGUID();
    // A null pointer says there is no edit frame at all, which differs from a frame whose GUID is
    // empty.
    const QString address = WebFilingAddress(base, pattern, token, editFrame_ ? &guid : nullptr);
    if (address.isEmpty()) {
        // Nothing to load: say why instead of an empty page.
        StoreURL(QString());
        TBrowserPopupFrame::SetActive(true);
        pnlTitle()->show();
        gifLoader()->hide();
        lblWebTitle()->setText(NoServiceAddressMessage());
        return;
    }
    lblWebTitle()->setText(QStringLiteral("正在加载服务，请稍候..."));
    SetURL(address);
    TBrowserPopupFrame::SetActive(true);
}

// The browser shows its own error page for an address it cannot reach; the
// title strip says in the user's words what went wrong.
void TSubmitBrowserPopupFrame::pageLoaded(bool ok)
{
    // A failure that arrives after the frame was deactivated is ignored.
    if (ok || !Active())
        return;
    pnlTitle()->show();
    gifLoader()->hide();
    lblWebTitle()->setText(UnreachableMessage());
}
