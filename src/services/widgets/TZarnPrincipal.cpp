/*
 * Hands out one lazily made principal and supplies default behaviour that a registered subclass
 * can override. Login records are read through the account helper for the current account. The
 * signing methods lead to the virtual Sign, so overriding it changes signed logins, streams,
 * content entities and beans together. Reset empties the DN list that FindCertificate searches and
 * the DN and SN that SignBean adds.
 */
#include "TZarnPrincipal.h"

#include "DataConversions.h"
#include "SystemConfigKey.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"

#include <QBuffer>
#include <exception>

namespace {

// A function-local static is built on first use, so registering a class does not depend on the
// initialisation order of globals.
TZarnPrincipal::Factory& registeredFactory()
{
    static TZarnPrincipal::Factory factory;
    return factory;
}

std::unique_ptr<TZarnPrincipal>& instanceSlot()
{
    static std::unique_ptr<TZarnPrincipal> instance;
    return instance;
}

// A TZarnException carries its own text; for other exceptions what() is read in the local 8-bit
// encoding.
QString errorText(const std::exception& error)
{
    if (const auto* zarn = dynamic_cast<const TZarnException*>(&error))
        return zarn->Message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

TZarnPrincipal& TZarnPrincipal::Instance()
{
    std::unique_ptr<TZarnPrincipal>& instance = instanceSlot();
    // An empty std::function tests false, which selects the base class.
    if (!instance)
        instance = registeredFactory() ? registeredFactory()() : std::make_unique<TZarnPrincipal>();
    return *instance;
}

void TZarnPrincipal::RegisterClass(Factory factory)
{
    registeredFactory() = std::move(factory);
    // The next Instance() call builds from the new factory; a reference obtained from Instance()
    // before this reset dangles afterwards.
    instanceSlot().reset();
}

void TZarnPrincipal::UnregisterClass()
{
    RegisterClass({});
}

QString TZarnPrincipal::SelectCertificate()
{
    return {};
}

bool TZarnPrincipal::IsReady()
{
    return true;
}

std::unique_ptr<Principal> TZarnPrincipal::GetAccountPrincipal(TZarnAccountHelper& accounts)
{
    const QString accountId = TZarnGlobals::Instance().CurrentAccountId;
    auto principal = std::make_unique<Principal>();
    principal->PID = accounts.GetTaxPayerID(accountId);
    principal->loginName = accounts.GetTaxPayerLoginName(accountId);
    principal->password = accounts.GetTaxPayerPassword(accountId);
    principal->loginParam = accounts.GetUserType(accountId);
    return principal;
}

std::unique_ptr<Principal> TZarnPrincipal::GetSignedPrincipal(TZarnAccountHelper& accounts)
{
    std::unique_ptr<Principal> principal = GetAccountPrincipal(accounts);
    SignPrincipal(principal.get());
    return principal;
}

Principal* TZarnPrincipal::SignPrincipal(Principal* principal)
{
    if (!principal)
        return nullptr;
    // Both values are signed under the login name. They are computed before props is replaced, so
    // a Sign that throws leaves the old props in place.
    const QString signedLogin = Sign(principal->loginName, principal->loginName);
    const QString signedPassword = Sign(principal->password, principal->loginName);
    principal->props = {{QStringLiteral("SignLoginName"), signedLogin}, {QStringLiteral("SignPwd"), signedPassword}};
    return principal;
}

QString TZarnPrincipal::Sign(const QString&, const QString&)
{
    return {};
}

std::unique_ptr<QBuffer> TZarnPrincipal::SignStream(QIODevice& stream, const QString& signer)
{
    return StringToStream(Sign(StreamToString(stream, false), signer));
}

CustomEntity TZarnPrincipal::SignContentEntity(const QString& content)
{
    CustomEntity entity;
    try {
        const QString signature = Sign(content, QString());
        entity.props = {{QStringLiteral("SignContent"), signature}};
    } catch (const std::exception& error) {
        // The entity is still returned, but without SignContent; an empty signature, by contrast,
        // does set the property.
        ShowSignError(errorText(error));
    }
    return entity;
}

QString TZarnPrincipal::FindCertificate(const QString& loginName)
{
    QString dn;
    // DNs already listed are tried first, with the non-strict match. Without a login name there is
    // nothing to match, and control goes straight to SelectCertificate.
    if (!loginName.isEmpty()) {
        try {
            for (const QString& listed : signerDNs_)
                if (MatchCertificate(listed, loginName, false))
                    return listed;
        } catch (const std::exception& error) {
            if (!AskRetrySelection(errorText(error)))
                return dn;
        }
    }
    for (;;) {
        try {
            dn = SelectCertificate();
            // An empty DN means nothing was selected and ends the search. A DN that fails the
            // strict match leads to another selection without a message; the retry question is
            // asked for exceptions alone.
            if (dn.isEmpty() || loginName.isEmpty() || MatchCertificate(dn, loginName, true))
                return dn;
        } catch (const std::exception& error) {
            if (!AskRetrySelection(errorText(error)))
                return dn;
        }
    }
}

bool TZarnPrincipal::MatchCertificate(const QString&, const QString&, bool)
{
    return true;
}

bool TZarnPrincipal::HasCertificate(const QString&, bool)
{
    return true;
}

void TZarnPrincipal::Reset()
{
    signerDNs_.clear();
    certificateDN_.clear();
    certificateSN_.clear();
}

bool TZarnPrincipal::RemoveCertificates()
{
    return false;
}

QString TZarnPrincipal::GetText()
{
    return {};
}

QString TZarnPrincipal::GetTextAt(int)
{
    return {};
}

TZarnCommonXmlBean& TZarnPrincipal::SignBean(TZarnCommonXmlBean& bean)
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // Without a configuration, or with the switch off, the bean goes back unchanged and Sign is
    // not called.
    if (!config || !config->Flag(ConfigKey::CheckCA))
        return bean;
    TUser& user = bean.User;
    const QString login = user.LoginName;
    const QString signedLogin = Sign(login, login);
    // Blank signatures are left out, so with the base class's Sign the header gains neither signed
    // value.
    if (!signedLogin.trimmed().isEmpty())
        user.AddValue(QStringLiteral("signedLoginName"), signedLogin);
    const QString signedPassword = Sign(user.Password, login);
    if (!signedPassword.trimmed().isEmpty())
        user.AddValue(QStringLiteral("signedPassword"), signedPassword);
    if (!certificateDN_.trimmed().isEmpty())
        user.AddValue(QStringLiteral("cadn"), certificateDN_);
    if (!certificateSN_.trimmed().isEmpty())
        user.AddValue(QStringLiteral("casn"), certificateSN_);
    return bean;
}

bool TZarnPrincipal::AskRetrySelection(const QString& error)
{
    return ZarnMessageBox::Show(nullptr, error + QStringLiteral("，请点击＂重试＂重新选择或取消"),
                                QStringLiteral("选择证书"), ZarnMessageBox::Icon::Error,
                                QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

void TZarnPrincipal::ShowSignError(const QString& error)
{
    ZarnMessageBox::Show(nullptr, error, QString(), ZarnMessageBox::Icon::Error);
}
