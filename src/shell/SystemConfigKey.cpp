#include "SystemConfigKey.h"

namespace {

using T = ConfigType;
using S = ConfigScope;
using W = ConfigWrite;
using K = ConfigKey;

constexpr int kAllServices = 1 | 2 | 4 | 8 | 16;

constexpr std::array<ConfigKeyInfo, kConfigKeyCount> kConfigKeys{{
    {K::SecurityServiceURL, "SYSTEM.ZARNSERVICEURLSECURITY", T::ServiceURL, S::Global, W::CurrentUserRow, 0, 4},
    {K::MainAppId, "SYSTEM.ZARNMAINAPPID", T::Text, S::Global, W::None, 0, 0},
    {K::MainVersionName, "SYSTEM.ZARNMAINVERSIONNAME", T::Text, S::Global, W::None, 0, 0},
    {K::AboutTitle, "UI.ABOUTTITLE", T::Text, S::Global, W::None, 0, 0},
    {K::LoginTitle, "UI.LOGINTITLE", T::Text, S::Global, W::None, 0, 0},
    {K::LoginMemo, "UI.LOGINMEMO", T::Text, S::Global, W::None, 0, 0},
    {K::LoginMemoSam, "UI.LOGINMEMOSAM", T::Text, S::Global, W::None, 0, 0},
    {K::AccountTitle, "UI.ACCOUNTTITLE", T::Text, S::Global, W::None, 0, 0},
    {K::MainTitle, "UI.MAINTITLE", T::Text, S::Global, W::None, 0, 0},
    {K::WizardMemo, "UI.WIZARDMEMO", T::Text, S::Global, W::None, 0, 0},
    {K::WizardNewFormTitle, "UI.WIZARDNEWFORMTITLE", T::Text, S::Global, W::None, 0, 0},
    {K::CategoryPageLeftTab, "UI.CATEGORYPAGELEFTTAB", T::Bool, S::Global, W::None, 0, 0},
    {K::MultipleModuleTab, "UI.MULTIPLEMODULETAB", T::Bool, S::Global, W::None, 0, 0},
    {K::AllowOnlineTxn, "SYSTEM.ALLOWONLINETXN", T::Bool, S::Global, W::None, 0, 0},
    {K::BizDateMode, "TAX.BIZDATEMODE", T::Bool, S::Global, W::None, 0, 0},
    {K::CheckCA, "SYSTEM.CHECKCA", T::Bool, S::Global, W::None, 0, 0},
    {K::CheckCAOnLogin, "SYSTEM.CHECKCAONLOGIN", T::Bool, S::Global, W::None, 0, 0},
    {K::CheckUpdateOnStartup, "SYSTEM.CHECKUPDATEONSTARTUP", T::Bool, S::Global, W::None, 0, 0},
    {K::CheckUpdateInterval, "SYSTEM.CHECKUPDATEINTERVAL", T::Int32, S::Global, W::None, 0, 0},
    {K::AutoUpdate, "SYSTEM.AUTOUPDATE", T::Bool, S::Global, W::None, 0, 0},
    {K::SupportServiceURL, "SYSTEM.ZARNSERVICEURLSUPPORT", T::ServiceURL, S::Global, W::CurrentUserRow, 0, 2},
    {K::DataServiceURL, "SYSTEM.ZARNSERVICEURLDATA", T::ServiceURL, S::Global, W::CurrentUserRow, 0, 1},
    {K::TaxServiceURL, "SYSTEM.ZARNSERVICEURLTAX", T::ServiceURL, S::Global, W::CurrentUserRow, 0, 16},
    {K::RememberPassword, "LOGIN.REMENBERPASSWORD", T::Bool, S::Global, W::GlobalRow, 0, 0},
    {K::AutoLogin, "LOGIN.AUTOLOGIN", T::Bool, S::Global, W::GlobalRow, 0, 0},
    {K::LoginName, "LOGIN.LOGINNAME", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::LoginPassword, "LOGIN.LOGINPASSWORD", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::LoginType, "LOGIN.LOGINTYPE", T::Int32, S::Global, W::GlobalRow, 0, 0},
    {K::CommonVersion, "SYSTEM.COMMONVERSION", T::Text, S::Global, W::None, 0, 0},
    {K::AccountPwdEncryptType, "SYSTEM.ACCOUNTPWDENCRYPTTYPE", T::Text, S::Global, W::None, 0, 0},
    {K::RegionId, "SYSTEM.REGIONID", T::Text, S::Global, W::None, 0, 0},
    {K::LastUpdateDate, "SYSTEM.LASTUPDATEDATE", T::Date, S::Global, W::None, 0, 0},
    {K::CurrentUpdateVersion, "SYSTEM.CURRENTUPDATEVERSION", T::Int64, S::Global, W::GlobalRow, 0, 0},
    {K::LoadBplPackages, "SYSTEM.LOADBPLPACKAGES", T::Text, S::Global, W::None, 0, 0},
    {K::Configurable, "SYSTEM.CONFIGURABLE", T::Bool, S::Global, W::None, 0, 0},
    {K::ProxyType, "PROXY.PROXYTYPE", T::ZeroIfEmptyText, S::Global, W::GlobalRow, 0, kAllServices},
    {K::ProxyHost, "PROXY.HOST", T::NilText, S::Global, W::GlobalRow, 0, kAllServices},
    {K::ProxyPort, "PROXY.PORT", T::NilText, S::Global, W::GlobalRow, 0, kAllServices},
    {K::ProxyUserName, "PROXY.USERNAME", T::NilText, S::Global, W::GlobalRow, 0, kAllServices},
    {K::ProxyPassword, "PROXY.PASSWORD", T::NilText, S::Global, W::GlobalRow, 0, kAllServices},
    {K::NeedProxyAuthentication, "PROXY.NEEDPROXYAUTHENTICATION", T::Bool, S::Global, W::GlobalRow, 0, kAllServices},
    {K::SimpleStyle, "UI.SIMPLESTYLE", T::BlankTrueBool, S::Global, W::None, 0, 0},
    {K::SimpleStyleHeight, "UI.SIMPLESTYLEHEIGHT", T::Int32, S::Global, W::None, 576, 0},
    {K::SimpleStyleWidth, "UI.SIMPLESTYLEWIDTH", T::Int32, S::Global, W::None, 324, 0},
    {K::SimpleStyleLcWidth, "UI.SIMPLESTYLELCWIDTH", T::Int32, S::Global, W::None, 315, 0},
    {K::LogoFileName, "UI.LOGOFILENAME", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::TaxEncryptPsw, "TAX.ENCRYPTPSW", T::Text, S::Global, W::None, 0, 0},
    {K::RealtimeValidateData, "TAX.REALTIMEVALIDATEDATA", T::Bool, S::Global, W::None, 0, 0},
    {K::MainFormClassName, "UI.MAINFORMCLASSNAME", T::Text, S::Global, W::None, 0, 0},
    {K::LoginFormClassName, "UI.LOGINFORMCLASSNAME", T::Text, S::Global, W::None, 0, 0},
    {K::RemoteIP, "SERVER.REMOTEIP", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::RemotePort, "SERVER.REMOTEPORT", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::RemotePsw, "SERVER.REMOTEPSW", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::RunOnOSStartup, "SYSTEM.RUNONOSSTARTUP", T::Bool, S::Global, W::GlobalRow, 0, 0},
    // The server of the filling guide's online consultation page; blank: the tax service's.
    {K::ConsultServiceURL, "SYSTEM.ZARNSERVICEURLCONSULT", T::Text, S::Global, W::GlobalRow, 0, 0},
    {K::DynaRow, "ZFD.DYNAROW", T::Bool, S::User, W::None, 0, 0},
    {K::UseWizard, "TAX.USEWIZARD", T::Bool, S::User, W::None, 0, 0},
    {K::QueryCreateAccount, "SYSTEM.QUERYCREATEACCOUNT", T::Bool, S::User, W::CurrentUserRow, 0, 0},
}};

constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < kConfigKeys.size(); ++i)
        if (std::size_t(kConfigKeys[i].key) != i)
            return false;
    return true;
}
static_assert(tableInOrder(), "kConfigKeys must list every ConfigKey in declaration order");

} // namespace

const ConfigKeyInfo& ConfigKeyInfoOf(ConfigKey key)
{
    return kConfigKeys[std::size_t(key)];
}

const std::array<ConfigKeyInfo, kConfigKeyCount>& AllConfigKeys()
{
    return kConfigKeys;
}

QString KeyCategory(const QString& key)
{
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : key.left(dot);
}

QString KeyName(const QString& key)
{
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    return dot < 0 ? key : key.mid(dot + 1);
}

namespace {
// Only the space character counts as a blank here, not tabs or line breaks.
QString trimSpaces(const QString& value)
{
    qsizetype begin = 0, end = value.size();
    while (begin < end && value[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && value[end - 1] == QLatin1Char(' '))
        --end;
    return value.mid(begin, end - begin);
}
} // namespace

bool StrToConfigBool(const QString& value)
{
    return trimSpaces(value) == QLatin1String("1");
}

QString ConfigBoolToStr(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString NilEncode(const QString& value, NilDirection direction)
{
    if (direction == NilDirection::Write)
        return value.isEmpty() ? QStringLiteral("nil") : value;
    return value == QLatin1String("nil") ? QString() : value;
}
