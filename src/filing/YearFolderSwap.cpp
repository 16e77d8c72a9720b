#include "YearFolderSwap.h"

#include "FileWriteError.h"
#include "FolderRoutines.h"
#include "SafeFileWriter.h"
#include "SystemErrorText.h"
#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <sys/stat.h>

namespace {

// A hidden name in `parent` beginning with `stem` that nothing uses yet;
// folder walks skip names beginning with ".".
QString freeName(const QString& parent, const QString& stem)
{
    for (;;) {
        const QString name = parent + QLatin1String("/.") + stem +
                             QString::number(QRandomGenerator::global()->generate(), 16);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

QString freeSibling(const QString& folder, const char* kind)
{
    const QFileInfo info(folder);
    return freeName(info.absolutePath(), info.fileName() + QLatin1Char('-') + QLatin1String(kind) + QLatin1Char('-'));
}

// A folder that renaming would take off its disk: a disk is mounted on it,
// or it is a link to a folder elsewhere.
bool staysInPlace(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    if (info.isSymLink())
        return true;
    struct stat own {};
    struct stat parent {};
    return ::stat(QFile::encodeName(folder).constData(), &own) == 0 &&
           ::stat(QFile::encodeName(info.absolutePath()).constData(), &parent) == 0 && own.st_dev != parent.st_dev;
}

// The entries of a folder but the ones named in `besides`.
QStringList entriesOf(const QString& folder, const QStringList& besides = {})
{
    QStringList names;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!besides.contains(name))
            names << name;
    }
    return names;
}

// Moves the entries from one folder into another on the same disk; false,
// with errno set, when one of them cannot be moved (the ones moved stay).
bool moveEntries(const QString& from, const QString& to, const QStringList& names)
{
    for (const QString& name : names) {
        if (::rename(QFile::encodeName(from + QLatin1Char('/') + name).constData(),
                     QFile::encodeName(to + QLatin1Char('/') + name).constData()) != 0)
            return false;
    }
    return true;
}

void removeEntries(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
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

YearFolderSwap::YearFolderSwap(QString folder) : folder_(QDir::cleanPath(folder)), inside_(staysInPlace(folder_)) {}

YearFolderSwap::~YearFolderSwap()
{
    if (committed_) {
        removeTree(backup_);
        return;
    }
    if (swapped_ && inside_) {
        const QString backup = QFileInfo(backup_).fileName();
        removeEntries(folder_, entriesOf(folder_, {backup, QFileInfo(staging_).fileName()}));
        moveEntries(backup_, folder_, entriesOf(backup_));
        QDir().rmdir(backup_);
    } else if (swapped_) {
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
    staging_ = inside_ ? freeName(folder_, QStringLiteral("new-")) : freeSibling(folder_, "new");
    if (!QDir().mkpath(staging_))
        refuse(QStringLiteral("无法创建文件夹“%1”：%2"), staging_, errno);
    if (copyOld && QFileInfo(folder_).isDir()) {
        const QDir old(folder_);
        for (const QString& name : old.entryList(QDir::Files | QDir::Hidden)) {
            if (!StagedFileWriter::CopyNew(old.filePath(name), QDir(staging_).filePath(name)))
                throw TZarnException(QStringLiteral("无法复制文件“%1”").arg(old.filePath(name)));
        }
    }
    return staging_;
}

void YearFolderSwap::Swap()
{
    if (inside_) {
        // The old entries go into a hidden folder of their own folder, the
        // staged ones take their place: renames on one disk, none of which
        // writes a byte.
        backup_ = freeName(folder_, QStringLiteral("old-"));
        if (!QDir().mkdir(backup_)) {
            const int error = errno;
            backup_.clear();
            refuse(QStringLiteral("无法替换文件夹“%1”：%2"), folder_, error);
        }
        const QStringList old = entriesOf(folder_, {QFileInfo(backup_).fileName(), QFileInfo(staging_).fileName()});
        if (!moveEntries(folder_, backup_, old)) {
            const int error = errno;
            moveEntries(backup_, folder_, entriesOf(backup_));
            QDir().rmdir(backup_);
            backup_.clear();
            refuse(QStringLiteral("无法替换文件夹“%1”：%2"), folder_, error);
        }
        swapped_ = true;
        if (!staging_.isEmpty()) {
            if (!moveEntries(staging_, folder_, entriesOf(staging_)))
                refuse(QStringLiteral("无法替换文件夹“%1”：%2"), folder_, errno);
            QDir().rmdir(staging_);
            staging_.clear();
        }
        return;
    }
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
