#include "SystemRoutines.h"

#include "SafeFileWriter.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cfenv>
#include <cstdio>
#include <sys/stat.h>
#include <sys/sysinfo.h>

void MaskFloatingPointExceptions()
{
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::fesetround(FE_TONEAREST);
}

void RestrictNewFilesToOwner()
{
    ::umask(S_IRWXG | S_IRWXO);
}

void ReplaceLoaderProgram(const QString& binFolder)
{
    const QString loader = binFolder + QLatin1String(kLoaderProgramName);
    const QString fresh = loader + QLatin1String("_new");
    if (!QFileInfo::exists(fresh))
        return;
    // rename(2) replaces the old loader in one step: the installation is never
    // left without one, and a refusal leaves both files as they were.
    ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(loader).constData());
}

namespace {

QString DesktopExecQuoted(const QString& program)
{
    // Desktop Entry Specification, "The Exec key": inside double quotes a
    // backslash escapes the double quote, backquote, dollar and backslash;
    // the value then goes through the file format's own unescaping (another
    // level of backslashes, line breaks written as backslash-n); "%" starts a
    // field code, so it is doubled.
    QString quoted;
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    quoted.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString AutoRunEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/autostart/ZarnAutoRun.desktop");
}

void SetAutoRun(bool enabled, const QString& binFolder)
{
    const QString path = AutoRunEntryPath();
    if (!enabled) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    SafeFileWriter::WriteAll(path, "[Desktop Entry]\nType=Application\nName=Zarn\nExec=" +
                                       DesktopExecQuoted(binFolder + QLatin1String(kProgramFileName)).toUtf8() + "\n");
}

bool RunProgram(const QString& workingFolder, const QString& commandLine)
{
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words, workingFolder);
}

namespace {

// A "Name: value kB" line of a /proc status file, in bytes; 0 when absent.
quint64 procValue(const char* file, const QByteArray& name)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

} // namespace

TOSMemoryStatus GetMemoryStatusInfo()
{
    TOSMemoryStatus status;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        const quint64 unit = info.mem_unit ? info.mem_unit : 1;
        status.TotalPhys = quint64(info.totalram) * unit;
        status.TotalPageFile = quint64(info.totalswap) * unit;
        status.AvailPageFile = quint64(info.freeswap) * unit;
        status.AvailPhys = quint64(info.freeram + info.bufferram) * unit;
    }
    if (const quint64 available = procValue("/proc/meminfo", "MemAvailable"))
        status.AvailPhys = available;
    if (status.TotalPhys > 0)
        status.MemoryLoad = quint32((status.TotalPhys - std::min(status.AvailPhys, status.TotalPhys)) * 100 /
                                    status.TotalPhys);
    // The user half of a 64-bit address space (47 bits on x86-64).
    status.TotalVirtual = sizeof(void*) == 8 ? (quint64(1) << 47) : (quint64(1) << 32);
    status.AvailVirtual = status.TotalVirtual - std::min(status.TotalVirtual, procValue("/proc/self/status", "VmSize"));
    return status;
}

QString ScreenResolutionWarning(int width, int height)
{
    if (width >= 1024)
        return {};
    return QStringLiteral("您目前的显示器分辨率是%1×%2，为了获得更好的视觉效果，建议将分辨率调到1024×768。")
        .arg(width)
        .arg(height);
}
