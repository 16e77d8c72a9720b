#include "SystemRoutines.h"

#include <QDir>
#include <QDirIterator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <cfenv>
#include <cstdio>

void MaskFloatingPointExceptions()
{
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::fesetround(FE_TONEAREST);
}

int DeleteFilesByExtension(const QString& folder, const QStringList& endings)
{
    int deleted = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        for (const QString& ending : endings) {
            if (name.endsWith(ending, Qt::CaseInsensitive)) {
                if (QFile::remove(path))
                    ++deleted;
                break;
            }
        }
    }
    return deleted;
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QString program = binFolder + QLatin1String("zarn");
    program.replace(QLatin1Char('"'), QLatin1String("\\\""));
    file.write("[Desktop Entry]\nType=Application\nName=Zarn\nExec=\"" + program.toUtf8() + "\"\n");
    file.commit();
}
