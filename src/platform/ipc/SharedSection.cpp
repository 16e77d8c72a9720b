#include "SharedSection.h"

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {

SharedSection::~SharedSection()
{
    close();
}

QString SharedSection::ObjectName(const QString& name)
{
    return name + QLatin1Char('.') + QString::number(::geteuid());
}

namespace {

// True while `path` still names the object open on `fd`: the last holder
// may have removed the name between another program's open and its lock.
bool stillNamed(const QByteArray& path, int fd)
{
    struct stat held {};
    struct stat named {};
    const int other = ::shm_open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (other < 0)
        return false;
    const bool same = ::fstat(fd, &held) == 0 && ::fstat(other, &named) == 0 && held.st_dev == named.st_dev &&
                      held.st_ino == named.st_ino;
    ::close(other);
    return same;
}

} // namespace

bool SharedSection::open(const QString& name, qint64 size)
{
    close();
    if (name.isEmpty() || name.contains(u'/') || size <= 0)
        return false;
    const QByteArray path = "/" + ObjectName(name).toUtf8();
    // A holder keeps a shared lock on the object; the last one to close gets
    // it whole and removes the name. An object whose name went between our
    // open and our lock is left for a fresh one.
    for (int attempt = 0; attempt < 5 && fd_ < 0; ++attempt) {
        // O_NOFOLLOW: /dev/shm is shared by every user of the machine.
        const int fd = ::shm_open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            // A section another user made (or opened to others) is not ours to fill.
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            return false;
        }
        if (stillNamed(path, fd))
            fd_ = fd;
        else
            ::close(fd);
    }
    if (fd_ < 0)
        return false;
    path_ = path;
    // Looked at again under the lock: another holder may have grown the
    // section since the first look, and a stale size would cut it back.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        close();
        return false;
    }
    const qint64 wanted = qMax<qint64>(size, st.st_size);
    if ((st.st_size < wanted && ::ftruncate(fd_, wanted) != 0) || !map(wanted)) {
        close();
        return false;
    }
    return true;
}

bool SharedSection::map(qint64 size)
{
    void* data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED)
        return false;
    data_ = data;
    size_ = size;
    return true;
}

bool SharedSection::grow(qint64 size)
{
    if (fd_ < 0 || size <= size_)
        return fd_ >= 0;
    if (::ftruncate(fd_, size) != 0)
        return false;
    void* old = data_;
    const qint64 oldSize = size_;
    if (!map(size))
        return false;
    ::munmap(old, size_t(oldSize));
    return true;
}

qint64 SharedSection::write(const char* bytes, qint64 count, qint64 at)
{
    if (!data_ || count <= 0 || at < 0 || at >= size_)
        return 0;
    const qint64 n = qMin(count, size_ - at);
    std::memcpy(static_cast<char*>(data_) + at, bytes, size_t(n));
    return n;
}

void SharedSection::close()
{
    if (data_)
        ::munmap(data_, size_t(size_));
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) {
        // Only the last holder gets the lock whole.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && stillNamed(path_, fd_))
            ::shm_unlink(path_.constData());
        ::close(fd_);
    }
    fd_ = -1;
    path_.clear();
}

} // namespace ipc
