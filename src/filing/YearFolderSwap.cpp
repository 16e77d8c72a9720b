#include "YearFolderSwap.h"

#include "FileWriteError.h"
#include "FolderRoutines.h"
#include "SystemErrorText.h"
#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace {

// A hidden name beside the folder that nothing uses yet; folder walks skip
// names beginning with ".".
QString freeSibling(const QString& folder, const char* kind)
{
    const QFileInfo info(folder);
    for (;;) {
        const QString name = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('-') +
                             QLatin1String(kind) + QLatin1Char('-') +
                             QString::number(QRandomGenerator::global()->generate(), 16);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

// A folder that could not be made or moved, with the system's reason (a
// full disk refuses a new folder's first block).
[[noreturn]] void refuse(const QString& text, const QString& folder, int error)
{
    throw TFileWriteError(text, folder, SystemErrorText(error));
}

void removeTree(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        QDir(folder).removeRecursively();
}

} // namespace

YearFolderSwap::YearFolderSwap(QString folder) : folder_(QDir::cleanPath(folder)) {}

YearFolderSwap::~YearFolderSwap()
{
    if (committed_) {
        removeTree(backup_);
        return;
    }
    if (swapped_) {
        if (!staging_.isEmpty())
            removeTree(folder_);
        if (!backup_.isEmpty())
            QDir().rename(backup_, folder_);
    }
    removeTree(staging_);
}

QString YearFolderSwap::Stage(bool copyOld)
{
    const QString parent = QFileInfo(folder_).absolutePath();
    if (!QDir().mkpath(parent))
        refuse(QStringLiteral("无法创建文件夹“%1”：%2"), parent, errno);
    staging_ = freeSibling(folder_, "new");
    if (!QDir().mkpath(staging_))
        refuse(QStringLiteral("无法创建文件夹“%1”：%2"), staging_, errno);
    if (copyOld && QFileInfo(folder_).isDir()) {
        const QDir old(folder_);
        for (const QString& name : old.entryList(QDir::Files | QDir::Hidden)) {
            if (!QFile::copy(old.filePath(name), QDir(staging_).filePath(name)))
                throw TZarnException(QStringLiteral("无法复制文件“%1”").arg(old.filePath(name)));
        }
    }
    return staging_;
}

void YearFolderSwap::Swap()
{
    if (QFileInfo::exists(folder_)) {
        backup_ = freeSibling(folder_, "old");
        if (!QDir().rename(folder_, backup_)) {
            const int error = errno;
            backup_.clear();
            refuse(QStringLiteral("无法替换文件夹“%1”：%2"), folder_, error);
        }
    }
    swapped_ = true;
    if (!staging_.isEmpty()) {
        if (!QDir().rename(staging_, folder_))
            refuse(QStringLiteral("无法替换文件夹“%1”：%2"), folder_, errno);
    }
}

void YearFolderSwap::Commit()
{
    committed_ = true;
}
