#pragma once

#include <QString>
#include <array>
#include <cstddef>

// The cached configuration keys. Each is declared once, in kConfigKeys, with
// its stored name, its type and code-side default, and where its setter writes.
enum class ConfigKey {
    // global keys, in the order Load reads them
    SecurityServiceURL,
    MainAppId,
    MainVersionName,
    AboutTitle,
    LoginTitle,
    LoginMemo,
    LoginMemoSam,
    AccountTitle,
    MainTitle,
    WizardMemo,
    WizardNewFormTitle,
    CategoryPageLeftTab,
    MultipleModuleTab,
    AllowOnlineTxn,
    BizDateMode,
    CheckCA,
    CheckCAOnLogin,
    CheckUpdateOnStartup,
    CheckUpdateInterval,
    AutoUpdate,
    SupportServiceURL,
    DataServiceURL,
    TaxServiceURL,
    RememberPassword,
    AutoLogin,
    LoginName,
    LoginPassword,
    LoginType,
    CommonVersion,
    AccountPwdEncryptType,
    RegionId,
    LastUpdateDate,
    CurrentUpdateVersion,
    LoadBplPackages,
    Configurable,
    ProxyType,
    ProxyHost,
    ProxyPort,
    ProxyUserName,
    ProxyPassword,
    NeedProxyAuthentication,
    SimpleStyle,
    SimpleStyleHeight,
    SimpleStyleWidth,
    SimpleStyleLcWidth,
    LogoFileName,
    TaxEncryptPsw,
    RealtimeValidateData,
    MainFormClassName,
    LoginFormClassName,
    RemoteIP,
    RemotePort,
    RemotePsw,
    RunOnOSStartup,
    ConsultServiceURL,
    // per-user keys, read at login
    DynaRow,
    UseWizard,
    QueryCreateAccount,
    Count
};

inline constexpr std::size_t kConfigKeyCount = std::size_t(ConfigKey::Count);

enum class ConfigType {
    Text,
    Bool,             // "1" is true, after trimming spaces
    BlankTrueBool,    // as Bool, but a blank value counts as true
    Int32,            // a value that is not a number gives the key's default
    Int64,            // read as a 32-bit number (0 when not one), kept as 64-bit
    Date,             // a value that cannot be read keeps the previous date
    ZeroIfEmptyText,  // an empty value becomes "0"
    NilText,          // stored "nil" reads as empty; empty is stored as "nil"
    ServiceURL,       // text loaded through its setter (dirty bit)
};

enum class ConfigScope { Global, User };

// Where a setter writes. Keys without a setter are read-only in the cache.
enum class ConfigWrite { None, GlobalRow, CurrentUserRow };

struct ConfigKeyInfo {
    ConfigKey key;
    const char* name;  // "CATEGORY.NAME"
    ConfigType type;
    ConfigScope scope;
    ConfigWrite write;
    int intDefault;   // for Int32
    int dirtyBits;    // ServiceDirty bits a change sets
};

const ConfigKeyInfo& ConfigKeyInfoOf(ConfigKey key);
const std::array<ConfigKeyInfo, kConfigKeyCount>& AllConfigKeys();

// The part of "CATEGORY.NAME" before the first "."; empty when there is none.
QString KeyCategory(const QString& key);
// The part after the first "."; the whole key when there is none.
QString KeyName(const QString& key);

bool StrToConfigBool(const QString& value);
QString ConfigBoolToStr(bool value);

enum class NilDirection { Read, Write };
QString NilEncode(const QString& value, NilDirection direction);
