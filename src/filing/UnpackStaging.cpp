#include "UnpackStaging.h"

#include "FolderPack.h"

#include <QDir>
#include <QSet>
#include <QStringList>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

// rename(2) rather than QFile::rename: it replaces an existing file in one
// step and never falls back to copying.
bool move(const QString& from, const QString& to)
{
    return ::rename(nativeName(from).constData(), nativeName(to).constData()) == 0;
}

[[noreturn]] void failOn(const QString& target, const QString& path, int error)
{
    throw TFolderPackWriteError(
        target, error, QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
        path);
}

// The hidden folder: the prefix and six characters QTemporaryDir picks.
const QString kPrefix = QStringLiteral(".zsf-");
constexpr qsizetype kNameLength = 11;
// Inside it: the files under their names below the target, and the files
// they replaced, kept under the same names; once the move-in starts, the
// list of the files that replace none (relative paths, UTF-8, one a line).
const QString kNamed = QStringLiteral("/t");
const QString kKept = QStringLiteral("/k");
const QString kNewList = QStringLiteral("/n");

// The folder opened and locked; its descriptor, or -1 when it cannot be
// opened or (without `wait`) another process holds the lock.
int lockFolder(const QString& path, bool wait)
{
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Creates the folders of `relative` (all but its last component) below
// `base`, one by one; 0, or the errno of the first that failed with its
// count of components in `failedAt`.
int makeParents(const QString& base, const QStringList& parts, qsizetype* failedAt = nullptr)
{
    QString path = base;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        if (::mkdir(nativeName(path).constData(), 0777) != 0) {
            const int error = errno;
            if (error == EEXIST)
                continue;
            if (failedAt)
                *failedAt = i + 1;
            return error;
        }
    }
    return 0;
}

// A folder on the way below the target that is a link or no folder: nothing
// is put back through it.
bool plainFolders(const QString& target, const QStringList& parts)
{
    QString path = target;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        struct stat st {};
        if (::lstat(nativeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// Puts each kept file below `kept` (relative to it: `relative`) back in its
// place below the target, replacing what a killed move-in put there; false
// when one could not go back.
bool putBackKept(const QString& kept, const QString& target, const QString& relative)
{
    bool all = true;
    const QFileInfoList entries =
        QDir(kept + relative).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString rel = relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            all = putBackKept(kept, target, rel) && all;
            continue;
        }
        const QStringList parts = rel.mid(1).split(QLatin1Char('/'));
        all = plainFolders(target, parts) && makeParents(target, parts) == 0 && move(kept + rel, target + rel) && all;
    }
    return all;
}

// Removes the files a killed move-in placed where there was none: those of
// its list no longer in its hidden folder, named or kept. False when one
// could not be removed.
bool removeNewFiles(const QString& folder, const QString& target)
{
    QFile list(folder + kNewList);
    if (!list.open(QIODevice::ReadOnly))
        return !list.exists();
    bool all = true;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QString rel = QLatin1Char('/') + QString::fromUtf8(line);
        if (present(folder + kNamed + rel) || present(folder + kKept + rel))
            continue;
        const QByteArray place = nativeName(target + rel);
        struct stat st {};
        if (::lstat(place.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(place.constData()) != 0 &&
            errno != ENOENT)
            all = false;
    }
    return all;
}

} // namespace

UnpackStaging::UnpackStaging(const QString& target)
    : target_(target)
{
    std::unique_ptr<QTemporaryDir> dir;
    error_ = makeFolder(target_);
    if (error_ == 0) {
        RecoverLeftovers(target_);
        dir = std::make_unique<QTemporaryDir>(target_ + QLatin1Char('/') + kPrefix + QStringLiteral("XXXXXX"));
        // Locked before its sub-folders exist: a folder without them is
        // never taken for a left one.
        if (dir->isValid())
            lock_ = lockFolder(dir->path(), true);
    }
    if (dir && dir->isValid() && lock_ >= 0 && QDir().mkdir(dir->path() + kNamed) &&
        QDir().mkdir(dir->path() + kKept)) {
        dir_ = std::move(dir);
        return;
    }
    if (error_ == 0)
        error_ = errno;
    dir.reset();
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
    removeCreatedFolders();
}

UnpackStaging::~UnpackStaging()
{
    if (!committed_)
        putBack();
    // Removes the hidden folder, with the replaced files after a commit.
    dir_.reset();
    if (lock_ >= 0)
        ::close(lock_);
    if (!committed_)
        removeCreatedFolders();
}

bool UnpackStaging::IsStagingName(const QString& name)
{
    return name.size() == kNameLength && name.startsWith(kPrefix);
}

void UnpackStaging::RecoverLeftovers(const QString& target)
{
    const QStringList names =
        QDir(target).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsStagingName(name))
            continue;
        const QString folder = target + QLatin1Char('/') + name;
        const int lock = lockFolder(folder, false);
        if (lock < 0)
            continue;
        // Without its sub-folders it is one being made this moment (its
        // maker not yet holding the lock), or one that never got to hold a
        // file. A killed move-in left the target part new, part old, and
        // the old files only here: the target goes back to what it was as a
        // whole. What cannot go back stays, and so does the folder: the next
        // unpack tries again.
        if (QFileInfo(folder + kNamed).isDir() && QFileInfo(folder + kKept).isDir() &&
            removeNewFiles(folder, target) && putBackKept(folder + kKept, target, QString()))
            QDir(folder).removeRecursively();
        ::close(lock);
    }
}

// Creates the folder and its missing parents; 0, or the errno of the failure.
int UnpackStaging::makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return 0;
    const QString parent = QFileInfo(path).path();
    if (parent != path) {
        if (const int error = makeFolder(parent))
            return error;
    }
    if (::mkdir(nativeName(path).constData(), 0777) != 0) {
        const int error = errno;
        return error == EEXIST && QFileInfo(path).isDir() ? 0 : error;
    }
    created_.push_back(path);
    return 0;
}

QString UnpackStaging::Stage(const QString& relative)
{
    // Folder by folder, so that a folder name the file system refuses is
    // reported as such.
    const QString parent = QFileInfo(relative).path();
    if (!namedFolders_.contains(parent)) {
        const QStringList parts = relative.split(QLatin1Char('/'));
        qsizetype failedAt = 0;
        if (const int error = makeParents(dir_->path() + kNamed, parts, &failedAt))
            failOn(target_, target_ + QLatin1Char('/') + parts.mid(0, failedAt).join(QLatin1Char('/')), error);
        namedFolders_.insert(parent);
    }
    const QString named = dir_->path() + kNamed + QLatin1Char('/') + relative;
    if (namedFiles_.contains(relative)) {
        ::unlink(nativeName(named).constData());
    } else {
        namedFiles_.insert(relative);
        named_ << relative;
    }
    return named;
}

void UnpackStaging::MoveIn(const std::function<void(qsizetype)>& moved)
{
    noteNewFiles();
    QSet<QString> ready;  // folders of the target known to be there
    QSet<QString> existing;  // relative folders found in the target
    QSet<QString> wholeFolders;  // relative folders moved in whole
    for (const QString& relative : named_) {
        // A folder the target lacks goes in whole, with every file below
        // it, in one rename: a file each would cost a rename, and a folder
        // left empty in the hidden folder a removal.
        if (const QString whole = missingFolder(relative, existing, wholeFolders); !whole.isEmpty()) {
            if (!wholeFolders.contains(whole)) {
                const QString place = target_ + QLatin1Char('/') + whole;
                moved_.push_back({whole, QString(), false, true});
                if (!move(dir_->path() + kNamed + QLatin1Char('/') + whole, place)) {
                    const int error = errno;
                    failOn(target_, place, error);
                }
                moved_.back().placed = true;
                wholeFolders.insert(whole);
                if (moved)
                    moved(qsizetype(moved_.size()));
            }
            continue;
        }
        const QString place = target_ + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(place).path();
        if (!ready.contains(folder)) {
            if (const int error = makeFolder(folder))
                failOn(target_, folder, error);
            ready.insert(folder);
        }
        Moved m{relative, QString(), false, false};
        if (present(place)) {
            // A second link keeps the old file while the rename below
            // replaces it in one step; where links are not to be had, it is
            // moved aside instead. It is kept under its own name, so that
            // the next unpack can put it back if this one is killed.
            const QString kept = dir_->path() + kKept + QLatin1Char('/') + relative;
            if (const int error = makeParents(dir_->path() + kKept, relative.split(QLatin1Char('/'))))
                failOn(target_, place, error);
            if (::link(nativeName(place).constData(), nativeName(kept).constData()) != 0 && !move(place, kept)) {
                const int error = errno;
                failOn(target_, place, error);
            }
            m.kept = kept;
        }
        moved_.push_back(m);
        if (!move(dir_->path() + kNamed + QLatin1Char('/') + relative, place)) {
            const int error = errno;
            failOn(target_, place, error);
        }
        moved_.back().placed = true;
        if (moved)
            moved(qsizetype(moved_.size()));
    }
}

QString UnpackStaging::missingFolder(const QString& relative, QSet<QString>& existing,
                                    const QSet<QString>& wholeFolders) const
{
    QString folder;
    for (qsizetype at = relative.indexOf(QLatin1Char('/')); at >= 0; at = relative.indexOf(QLatin1Char('/'), at + 1)) {
        folder = relative.left(at);
        if (wholeFolders.contains(folder))
            return folder;
        if (existing.contains(folder))
            continue;
        struct stat st {};
        if (::lstat(nativeName(target_ + QLatin1Char('/') + folder).constData(), &st) != 0)
            return errno == ENOENT ? folder : QString();
        // Not a folder: the file's own move below fails on it.
        if (!S_ISDIR(st.st_mode))
            return QString();
        existing.insert(folder);
    }
    return QString();
}

bool UnpackStaging::ReplacesAny() const
{
    return std::any_of(named_.cbegin(), named_.cend(),
                       [this](const QString& relative) { return present(target_ + QLatin1Char('/') + relative); });
}

void UnpackStaging::noteNewFiles()
{
    QByteArray list;
    for (const QString& relative : named_) {
        if (!present(target_ + QLatin1Char('/') + relative))
            list += relative.toUtf8() + '\n';
    }
    // No sync of its own: a killed process leaves what it wrote, and the
    // renames that follow are not synced either.
    const QString name = dir_->path() + kNewList;
    const QByteArray native = nativeName(name);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        failOn(target_, name, error);
    }
    for (qsizetype done = 0; done < list.size();) {
        const ssize_t n = ::write(fd, list.constData() + done, size_t(list.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            failOn(target_, name, error);
        }
        done += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        failOn(target_, name, error);
    }
}

void UnpackStaging::putBack()
{
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
        const QString place = target_ + QLatin1Char('/') + it->relative;
        if (it->folder && it->placed)
            move(place, dir_->path() + kNamed + QLatin1Char('/') + it->relative);
        else if (!it->kept.isEmpty())
            move(it->kept, place);  // replaces the new file
        else if (it->placed)
            ::unlink(nativeName(place).constData());
    }
    moved_.clear();
}

void UnpackStaging::removeCreatedFolders()
{
    // Only empty ones: what someone else put there meanwhile stays.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        ::rmdir(nativeName(*it).constData());
    created_.clear();
}
