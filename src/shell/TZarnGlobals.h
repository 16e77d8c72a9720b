#pragma once

#include <QString>

// The process state every part of the client reads: where the installation
// lives, who is logged in and which taxpayer account is current.
class TZarnGlobals {
public:
    // The globals of an installation rooted at `installRoot` (which ends in "/").
    explicit TZarnGlobals(const QString& installRoot);

    // The one instance of the process, rooted at GetInstallRoot().
    static TZarnGlobals& Instance();

    QString BinFolder() const { return InstallRoot + QLatin1String("bin/"); }
    QString DataFolder() const { return InstallRoot + QLatin1String("data/"); }
    QString EtcFolder() const { return InstallRoot + QLatin1String("etc/"); }
    QString TemplateFolder() const { return InstallRoot + QLatin1String("template/"); }
    QString UpdateFolder() const { return InstallRoot + QLatin1String("update/"); }
    QString ImagesFolder() const { return InstallRoot + QLatin1String("images/"); }

    QString ProgramVersion;
    QString InstallRoot;
    QString TempFolder;
    bool LoggedIn = false;
    qint32 CurrentUserId = -1;
    QString CurrentAccountId = QStringLiteral("-1");
    QString CurrentTaxpayerId;
    bool IsSupervisor = false;
    qint32 AccountQueryOff = 0;
    bool WorkingOffline = false;
    qint32 TaxpayerLoginState = -1;

    // Set by the entry sequence once the configuration is loaded.
    QString ApplicationTitle;
    QString SingleInstanceName;
};

// The file name of the client program in bin/.
inline constexpr const char* kProgramFileName = "zarn";

// The folder above the program's folder, ending in "/"; ZARN_ROOT overrides it.
QString GetInstallRoot();
// The root of a program file: the folder above its folder, ending in "/".
QString InstallRootOfProgram(const QString& programFile);
// The version of bin/zarn under `installRoot`; empty when that file is absent.
QString GetProgramVersion(const QString& installRoot);
// The system's temporary folder, ending in "/".
QString GetTempFolder();
// ".zfd", the extension of encrypted form-data files.
QString GetFormDataFileExt();
// "ZFD" when the extension is exactly ".zfd" (case matters), otherwise "XLS".
QString GetFormFileKind(const QString& fileName);
