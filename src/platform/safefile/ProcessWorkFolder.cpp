#include "ProcessWorkFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("zarn-work-");
constexpr qsizetype kNameLength = 16;  // the prefix and six characters

// The folder opened and locked without waiting; its descriptor, or -1 when
// it cannot be opened or another process holds it. A link is not followed:
// a planted link must not lead the removal elsewhere.
int lockFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the descriptor's folder is the one at `path`.
bool sameFolder(int fd, const QString& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ProcessWorkFolder::ProcessWorkFolder()
{
    // Made, then locked: a start clearing stale folders in between may take
    // the new one for stale and remove it, and then it is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        dir_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(kPrefix + QStringLiteral("XXXXXX")));
        if (!dir_->isValid())
            return;
        lock_ = lockFolder(dir_->path());
        if (lock_ >= 0 && sameFolder(lock_, dir_->path()))
            return;
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
    }
}

ProcessWorkFolder::~ProcessWorkFolder()
{
    // Removed while still held, so that a start running now never takes it
    // for a stale one; the lock goes with the descriptor.
    if (dir_)
        dir_->remove();
    if (lock_ >= 0)
        ::close(lock_);
}

bool ProcessWorkFolder::IsWorkFolderName(const QString& name)
{
    return name.size() == kNameLength && name.startsWith(kPrefix);
}

int ProcessWorkFolder::RemoveStale()
{
    int removed = 0;
    const QDir temp = QDir::temp();
    const QStringList names =
        temp.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsWorkFolderName(name))
            continue;
        const QString path = temp.filePath(name);
        const int lock = lockFolder(path);
        if (lock < 0)
            continue;
        // Held while it goes: a folder of this name made meanwhile is
        // another one and locked before use.
        if (QDir(path).removeRecursively())
            ++removed;
        ::close(lock);
    }
    return removed;
}
