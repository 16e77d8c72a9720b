#include "SafeFileWriter.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool report(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Why a file could not be opened for writing. QSaveFile words some refusals
// its own way ("Existing file ... is not writable"), where the system gives
// a reason the boxes can name (a read-only disk, no permission).
QString openFailure(const QSaveFile& file)
{
    // QSaveFile's own words for it: "Filename refers to a directory".
    if (QFileInfo(file.fileName()).isDir())
        return systemError(EISDIR);
    const QByteArray name = QFile::encodeName(file.fileName());
    if (::access(name.constData(), W_OK) != 0 && errno != ENOENT)
        return systemError(errno);
    const QByteArray folder = QFile::encodeName(QFileInfo(file.fileName()).absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return systemError(errno);
    return file.errorString();
}

// QSaveFile's temporary name: the file's name, "." and six letters or
// digits in place of its "XXXXXX".
bool isCopyName(const QString& name, const QString& suffix)
{
    constexpr int kRandom = 6;
    const qsizetype at = name.size() - kRandom - 1;
    if (at <= suffix.size() || name.at(at) != QLatin1Char('.') || !QStringView(name).left(at).endsWith(suffix))
        return false;
    for (const QChar c : QStringView(name).mid(at + 1)) {
        if (c.unicode() > 0x7f || !std::isalnum(static_cast<unsigned char>(c.unicode())))
            return false;
    }
    return true;
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};

// The files of `candidates` that some process holds open, by a walk over
// the descriptors of every process this user may look into.
std::vector<FileId> heldOpen(const std::vector<FileId>& candidates)
{
    std::vector<FileId> held;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return candidates;  // nothing can be known: nothing is taken
    while (const dirent* process = ::readdir(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])))
            continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (!descriptors)
            continue;
        while (const dirent* fd = ::readdir(descriptors)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat info {};
            if (::stat((fds + '/' + fd->d_name).c_str(), &info) != 0)
                continue;
            const FileId id{info.st_dev, info.st_ino};
            if (std::find(candidates.begin(), candidates.end(), id) != candidates.end() &&
                std::find(held.begin(), held.end(), id) == held.end())
                held.push_back(id);
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return held;
}

// Read and write for the owner; of a file being replaced, the owner's own
// bits (an executable stays executable for them), never the group's or
// others'.
mode_t ownerOnlyMode(const QString& name)
{
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return (info.st_mode & S_IRWXU) | S_IRUSR | S_IWUSR;
    return S_IRUSR | S_IWUSR;
}

std::atomic<quint64> g_syncs{0};

void countSync()
{
    g_syncs.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& name) : QSaveFile(name) {}

bool SafeFileWriter::open(OpenMode mode)
{
    if (!QSaveFile::open(mode)) {
        setErrorString(openFailure(*this));
        return false;
    }
    // QSaveFile gives the new file the mode of the one it replaces, or the
    // process's default: whatever an older version, a copied template or
    // the user's mask left, the file becomes its owner's alone before a
    // byte of it is written.
    if (::fchmod(handle(), ownerOnlyMode(fileName())) != 0)
        fail(systemError(errno));
    return true;
}

// Without a commit, QSaveFile's own destructor removes the temporary file.
SafeFileWriter::~SafeFileWriter() = default;

qint64 SafeFileWriter::writeData(const char* data, qint64 len)
{
    const qint64 at = pos();
    const qint64 written = QSaveFile::writeData(data, len);
    if (written != len && failure_.isEmpty()) {
        // A short write sets no error of its own; QSaveFile would commit it.
        fail(written < 0 ? errorString() : ShortWriteText(written, len));
    }
    if (written > 0)
        end_ = std::max(end_, at + written);
    return written;
}

bool SafeFileWriter::fail(const QString& why)
{
    if (failure_.isEmpty())
        failure_ = why.isEmpty() ? WriteFailedText() : why;
    cancelWriting();
    return false;
}

bool SafeFileWriter::commit()
{
    if (!isOpen())
        return QSaveFile::commit();
    if (failure_.isEmpty() && !flush()) {
        // A write of the buffer that the system cut short leaves Qt without
        // a reason of its own; the system's is in errno.
        const int code = errno;
        const QString text = errorString();
        fail(SystemErrorCode(text) != 0 || code == 0 ? text : systemError(code));
    }
    if (failure_.isEmpty() && error() != QFileDevice::NoError)
        fail(errorString());
    if (failure_.isEmpty()) {
        struct stat info {};
        if (::fstat(handle(), &info) != 0)
            fail(systemError(errno));
        else if (info.st_size < end_)
            fail(ShortOnDiskText(qint64(info.st_size), end_));
    }
    // A file system that cannot sync (EINVAL) has nothing more to report.
    if (failure_.isEmpty()) {
        countSync();
        if (::fsync(handle()) != 0 && errno != EINVAL)
            fail(systemError(errno));
    }
    // QSaveFile syncs once more, ignoring the result, before its rename; a
    // failed writer it only discards.
    if (failure_.isEmpty())
        countSync();
    const bool committed = QSaveFile::commit();
    if (!failure_.isEmpty()) {
        setErrorString(failure_);
        return false;
    }
    return committed;
}

bool SafeFileWriter::WriteAll(const QString& name, QByteArrayView bytes, QString* error)
{
    SafeFileWriter file(name);
    if (!file.open(QIODevice::WriteOnly))
        return report(error, openFailure(file));
    file.write(bytes.data(), bytes.size());
    return file.commit() || report(error, file.errorString());
}

bool SafeFileWriter::WriteAll(const QString& name, QByteArrayView bytes, QFileDevice::Permissions permissions,
                              QString* error)
{
    SafeFileWriter file(name);
    if (!file.open(QIODevice::WriteOnly))
        return report(error, openFailure(file));
    if (!file.setPermissions(permissions))
        file.fail(file.errorString());
    file.write(bytes.data(), bytes.size());
    return file.commit() || report(error, file.errorString());
}

bool SafeFileWriter::Copy(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return report(error, in.errorString());
    SafeFileWriter out(target);
    if (!out.open(QIODevice::WriteOnly))
        return report(error, openFailure(out));
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.fail(in.errorString());
            break;
        }
        if (got == 0 || out.write(buffer.constData(), got) != got)
            break;
    }
    return out.commit() || report(error, out.errorString());
}

bool SafeFileWriter::Append(const QString& name, QByteArrayView bytes, QString* error)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return report(error, file.errorString());
    const qint64 before = file.size();
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written == bytes.size())
        return true;
    const QString why = written < 0 ? file.errorString() : ShortWriteText(written, bytes.size());
    file.resize(before);
    return report(error, why);
}

QStringList SafeFileWriter::RemoveLeftoverCopies(const QString& folder, const QString& suffix,
                                                 const QDateTime& writtenBefore)
{
    struct Candidate {
        QString path;
        FileId id;
    };
    std::vector<Candidate> candidates;
    const qint64 before = writtenBefore.toSecsSinceEpoch();
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isCopyName(name, suffix))
            continue;
        const QString path = dir.filePath(name);
        struct stat info {};
        // Not through a link, and only what this user's writer made.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid() || qint64(info.st_mtime) >= before)
            continue;
        candidates.push_back({path, {info.st_dev, info.st_ino}});
    }
    if (candidates.empty())
        return {};
    std::vector<FileId> ids;
    for (const Candidate& c : candidates)
        ids.push_back(c.id);
    const std::vector<FileId> held = heldOpen(ids);
    QStringList removed;
    for (const Candidate& c : candidates) {
        if (std::find(held.begin(), held.end(), c.id) == held.end() &&
            ::unlink(QFile::encodeName(c.path).constData()) == 0)
            removed << c.path;
    }
    return removed;
}

FileSystemSync::FileSystemSync(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    if (fd_ < 0)
        error_ = errno;
}

FileSystemSync::~FileSystemSync()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSystemSync::Sync(QString* error)
{
    if (fd_ < 0)
        return report(error, systemError(error_));
    countSync();
    // syncfs reports the write-back errors of the whole file system since
    // the descriptor was opened (Linux 5.8 and later).
    if (::syncfs(fd_) == 0)
        return true;
    error_ = errno;
    return report(error, systemError(error_));
}

StagedFileWriter::StagedFileWriter(const QString& name) : name_(name) {}

StagedFileWriter::~StagedFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && isOpen())
        ::unlink(QFile::encodeName(name_).constData());
}

bool StagedFileWriter::create()
{
    fd_ = ::open(QFile::encodeName(name_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
        errno_ = errno;
        setErrorString(systemError(errno_));
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool StagedFileWriter::CopyNew(const QString& source, const QString& target, int* code, QString* error)
{
    const auto failed = [&](int system, const QString& why) {
        if (code)
            *code = system;
        return report(error, why);
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(0, in.errorString());
    StagedFileWriter out(target);
    if (!out.create())
        return failed(out.error(), out.errorString());
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.fail(0, in.errorString());
            break;
        }
        if (got == 0 || out.write(buffer.constData(), got) != got)
            break;
    }
    if (!out.commit())
        return failed(out.error(), out.errorString());
    if (code)
        *code = 0;
    return true;
}

qint64 StagedFileWriter::readData(char*, qint64)
{
    return -1;
}

qint64 StagedFileWriter::writeData(const char* data, qint64 len)
{
    if (failed_)
        return -1;
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd_, data + done, size_t(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full disk too.
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    written_ += done;
    return done;
}

bool StagedFileWriter::fail(int code, const QString& why)
{
    if (!failed_) {
        failed_ = true;
        errno_ = code;
        setErrorString(why.isEmpty() ? systemError(code) : why);
    }
    return false;
}

bool StagedFileWriter::commit()
{
    if (fd_ < 0)
        return false;
    if (!failed_) {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            fail(errno);
        else if (info.st_size < written_)
            fail(0, ShortOnDiskText(qint64(info.st_size), written_));
    }
    // close() reports the write-back errors some file systems only know then.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && !failed_)
        fail(errno);
    if (failed_) {
        ::unlink(QFile::encodeName(name_).constData());
        QIODevice::close();
        return false;
    }
    committed_ = true;
    QIODevice::close();
    return true;
}

quint64 FileSyncCount()
{
    return g_syncs.load(std::memory_order_relaxed);
}
