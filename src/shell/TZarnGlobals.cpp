/*
 * Works out where the installation lies, which version it reports and which folder takes temporary
 * files, and tells form files apart by extension. The folder functions return paths ending in a
 * slash, so a name can be appended directly, as GetProgramVersion does with "bin/".
 */
#include "TZarnGlobals.h"

#include <QDir>
#include <QFileInfo>

#ifndef ZARN_VERSION
#define ZARN_VERSION "0.0.0"
#endif

TZarnGlobals::TZarnGlobals(const QString& installRoot)
    : ProgramVersion(GetProgramVersion(installRoot)), InstallRoot(installRoot), TempFolder(GetTempFolder())
{
}

TZarnGlobals& TZarnGlobals::Instance()
{
    // Built on the first call, so a later change of ZARN_ROOT has no effect on this object.
    static TZarnGlobals globals(GetInstallRoot());
    return globals;
}

QString InstallRootOfProgram(const QString& programFile)
{
    QString folder = QFileInfo(programFile).absolutePath();  // .../bin
    // "/opt/zarn/bin" is cut after its last slash to "/opt/zarn/"; in "/bin" that slash is at 0.
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    // A program directly in "/" has no parent folder: its root is "/".
    folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash + 1);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString GetInstallRoot()
{
    QString root = qEnvironmentVariable("ZARN_ROOT");
    if (!root.isEmpty()) {
        root = QDir(root).absolutePath();
        return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    }
    return InstallRootOfProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

QString GetProgramVersion(const QString& installRoot)
{
    // Linux programs carry no version resource: the version is the build's,
    // and it is reported only for the program file of this name.
    if (!QFileInfo::exists(installRoot + QLatin1String("bin/") + QLatin1String(kProgramFileName)))
        return {};
    return QStringLiteral(ZARN_VERSION);
}

QString GetTempFolder()
{
    const QString temp = QDir::tempPath();
    return temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

QString GetFormDataFileExt()
{
    return QStringLiteral(".zfd");
}

QString GetFormFileKind(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder, so "a.zfd/book" is XLS. The comparison is
    // case-sensitive: "x.ZFD" is XLS too.
    if (dot > slash && fileName.mid(dot) == GetFormDataFileExt())
        return QStringLiteral("ZFD");
    return QStringLiteral("XLS");
}
