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
#include <dirent.h>
#include <limits>
#include <fcntl.h>
#include <utility>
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
// they replaced, kept under the same names: as a second link in one
// folder, moved aside (where links are not to be had) in another; once the
// move-in starts, the list of its moves, written under another name and
// renamed when whole. The two folders tell apart, after a kill, an old file
// still in its place that the user deleted since (its link kept) from one
// moved aside before its replacement came in. Folders of earlier versions
// keep both kinds in the second.
constexpr char kNamedName[] = "t";
constexpr char kKeptName[] = "k";
constexpr char kLinkedName[] = "l";
constexpr char kMovesName[] = "m";
constexpr char kMovesPartName[] = "m~";
const QString kNamed = QLatin1Char('/') + QLatin1String(kNamedName);
const QString kKept = QLatin1Char('/') + QLatin1String(kKeptName);
const QString kLinked = QLatin1Char('/') + QLatin1String(kLinkedName);
const QString kMoves = QLatin1Char('/') + QLatin1String(kMovesName);
const QString kMovesPart = QLatin1Char('/') + QLatin1String(kMovesPartName);

// The list of moves, one a line, paths relative to the target in the file
// system's encoding:
//   d <path>                               a folder the target lacked
//   f <inode> <size> <sec> <nsec> <path>   a file that replaces none
//   r <inode> <size> <sec> <nsec> <path>   a file that replaces one, kept
// with the inode, size and modification time the file is moved in with;
// after a first line naming the format and before a last one that tells the
// list is whole.
constexpr char kMovesHead[] = "zsf moves 1";
constexpr char kMovesEnd[] = "end";
// A cap on what is read of a left list: one this long would list millions
// of files, and a longer one is taken for not being this code's.
constexpr qint64 kMaxMovesSize = qint64(256) << 20;

// A file as moved in; the same file stands there as long as all of these
// are unchanged.
struct Identity {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
};

bool sameFile(const struct stat& st, const Identity& moved)
{
    return S_ISREG(st.st_mode) && quint64(st.st_ino) == moved.inode && qint64(st.st_size) == moved.size &&
           qint64(st.st_mtim.tv_sec) == moved.seconds && qint64(st.st_mtim.tv_nsec) == moved.nanoseconds;
}

QByteArray identityText(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// Closes its descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

int openFolderAt(int base, const char* name)
{
    return ::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder opened and locked; its descriptor, or -1 when it cannot be
// opened or (without `wait`) another process holds the lock.
int lockFolder(int base, const QByteArray& name, bool wait)
{
    const int fd = openFolderAt(base, name.constData());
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

// The target opened and locked, its link followed as any path to it is;
// its descriptor, or minus the errno (EBUSY while another unpack holds it).
int lockTarget(const QString& target)
{
    const int fd = ::open(nativeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return -error;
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

// A path of a left list, by component: `parts` below `base`.
using Components = QList<QByteArray>;

// The folder that holds the last of `parts` below `base`, reached one folder
// at a time without following a link, so that no path of a list leads out
// of its target; `make`: missing folders are made on the way. An invalid
// descriptor when one is missing, a link or no folder; `error` tells which
// (ENOENT: missing).
Descriptor parentAt(int base, const Components& parts, bool make, int& error)
{
    Descriptor folder(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    error = folder ? 0 : errno;
    for (qsizetype i = 0; folder && i + 1 < parts.size(); ++i) {
        const char* name = parts.at(i).constData();
        int fd = openFolderAt(folder.get(), name);
        if (fd < 0 && errno == ENOENT && make && (::mkdirat(folder.get(), name, 0777) == 0 || errno == EEXIST))
            fd = openFolderAt(folder.get(), name);
        error = fd < 0 ? errno : 0;
        folder = Descriptor(fd);
    }
    return folder;
}

bool presentAt(int base, const Components& parts)
{
    int error = 0;
    const Descriptor parent = parentAt(base, parts, false, error);
    struct stat st {};
    return parent && ::fstatat(parent.get(), parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// What stands where a left list moved a file in.
enum class Place { Missing, AsMoved, Changed };

Place placeAt(int target, const Components& parts, const Identity& moved)
{
    int error = 0;
    const Descriptor parent = parentAt(target, parts, false, error);
    struct stat st {};
    if (!parent || ::fstatat(parent.get(), parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A link or a file where a folder was: something changed there.
        return (parent ? errno : error) == ENOENT ? Place::Missing : Place::Changed;
    }
    return sameFile(st, moved) ? Place::AsMoved : Place::Changed;
}

bool removeFileAt(int target, const Components& parts)
{
    int error = 0;
    const Descriptor parent = parentAt(target, parts, false, error);
    return parent ? ::unlinkat(parent.get(), parts.last().constData(), 0) == 0 || errno == ENOENT
                  : error == ENOENT;
}

// Only an empty folder goes: what the user put in it since stays.
void removeEmptyFolderAt(int target, const Components& parts)
{
    int error = 0;
    if (const Descriptor parent = parentAt(target, parts, false, error))
        ::unlinkat(parent.get(), parts.last().constData(), AT_REMOVEDIR);
}

// Puts the kept file back in its place below the target, replacing what
// stands there.
bool putBackAt(int kept, int target, const Components& parts)
{
    int error = 0;
    const Descriptor from = parentAt(kept, parts, false, error);
    const Descriptor to = parentAt(target, parts, true, error);
    const char* name = parts.last().constData();
    return from && to && ::renameat(from.get(), name, to.get(), name) == 0;
}

// The names in the folder.
Components entriesAt(int folder)
{
    Components names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes the named entry of the folder and everything below it, following
// no link. True when nothing of it is left.
bool removeTreeAt(int parent, const QByteArray& name)
{
    const Descriptor folder(openFolderAt(parent, name.constData()));
    if (!folder)
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    bool all = true;
    for (const QByteArray& entry : entriesAt(folder.get()))
        all = removeTreeAt(folder.get(), entry) && all;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 && all;
}

bool decimal(const QByteArray& text, quint64& value)
{
    bool ok = !text.isEmpty() &&
              std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
    value = ok ? text.toULongLong(&ok) : 0;
    return ok;
}

bool decimal(const QByteArray& text, qint64& value)
{
    quint64 unsignedValue = 0;
    if (!decimal(text, unsignedValue) || unsignedValue > quint64(std::numeric_limits<qint64>::max()))
        return false;
    value = qint64(unsignedValue);
    return true;
}

// A path of a left list: relative, its components names below the target,
// none of them the hidden folder of an unpack.
bool readPath(const QByteArray& text, Components& parts)
{
    parts = text.split('/');
    return std::all_of(parts.cbegin(), parts.cend(), [](const QByteArray& part) {
        return !part.isEmpty() && part != "." && part != ".." && !part.contains('\0') &&
               !UnpackStaging::IsStagingName(QFile::decodeName(part));
    });
}

struct ListedMove {
    char kind = 0;  // 'd', 'f' or 'r'
    Identity moved;
    Components parts;
};

enum class MovesList { Missing, Read, Foreign };

// The hidden folder's list of moves, read strictly: any line that is not as
// this code writes it makes the list foreign.
MovesList readMoves(int folder, std::vector<ListedMove>& moves)
{
    const Descriptor file(::openat(folder, kMovesName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return errno == ENOENT ? MovesList::Missing : MovesList::Foreign;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxMovesSize)
        return MovesList::Foreign;
    QByteArray text(qsizetype(st.st_size), Qt::Uninitialized);
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::read(file.get(), text.data() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return MovesList::Foreign;
        done += n;
    }
    if (!text.endsWith('\n'))
        return MovesList::Foreign;
    text.chop(1);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.first() != kMovesHead || lines.last() != kMovesEnd)
        return MovesList::Foreign;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        ListedMove move;
        move.kind = line.isEmpty() ? 0 : line.at(0);
        if (line.size() < 2 || line.at(1) != ' ')
            return MovesList::Foreign;
        QByteArray path = line.mid(2);
        if (move.kind == 'f' || move.kind == 'r') {
            const QList<QByteArray> fields = path.split(' ');
            if (fields.size() < 5 || !decimal(fields.at(0), move.moved.inode) ||
                !decimal(fields.at(1), move.moved.size) || !decimal(fields.at(2), move.moved.seconds) ||
                !decimal(fields.at(3), move.moved.nanoseconds))
                return MovesList::Foreign;
            qsizetype skip = 0;
            for (int f = 0; f < 4; ++f)
                skip += fields.at(f).size() + 1;
            path = path.mid(skip);
        } else if (move.kind != 'd') {
            return MovesList::Foreign;
        }
        if (!readPath(path, move.parts))
            return MovesList::Foreign;
        moves.push_back(std::move(move));
    }
    return MovesList::Read;
}

// Undoes what the unpack of the hidden folder moved into the target, after
// the list of its moves, keeping what the user changed since (`kept`). True
// when the hidden folder may go: all is undone, or there was nothing to
// undo.
bool undoMoves(int target, int folder, QStringList& kept)
{
    // Without its sub-folders it is one being made this moment (its maker
    // not yet holding the lock), or one that never got to hold a file.
    const Descriptor named(openFolderAt(folder, kNamedName));
    const Descriptor keptFiles(openFolderAt(folder, kKeptName));
    if (!named || !keptFiles)
        return false;
    // None in a folder of an earlier version: its second links are among
    // the files moved aside.
    const Descriptor linkedFiles(openFolderAt(folder, kLinkedName));
    const bool withLinks = bool(linkedFiles);
    std::vector<ListedMove> moves;
    switch (readMoves(folder, moves)) {
    case MovesList::Read:
        break;
    case MovesList::Missing: {
        // Killed before its move-in: nothing of it reached the target, and
        // it holds nothing but what it staged (and its list half written).
        const Components entries = entriesAt(folder);
        return entriesAt(keptFiles.get()).isEmpty() && (!withLinks || entriesAt(linkedFiles.get()).isEmpty()) &&
               std::all_of(entries.cbegin(), entries.cend(), [](const QByteArray& e) {
                   return e == kNamedName || e == kKeptName || e == kLinkedName || e == kMovesPartName;
               });
    }
    case MovesList::Foreign:
        // Not a list this code writes (a folder of an older program, which
        // may hold the only copies of replaced files, or one planted): its
        // content is no guide to what to change, and none of it is lost by
        // leaving it.
        return false;
    }
    bool all = true;
    for (const ListedMove& move : moves) {
        if (move.kind == 'd')
            continue;
        // Still staged: never moved in, and what stands in its place is not
        // the unpack's.
        const bool staged = presentAt(named.get(), move.parts);
        const Place place = placeAt(target, move.parts, move.moved);
        const auto keep = [&] { kept << QFile::decodeName(move.parts.join('/')); };
        if (move.kind == 'f') {
            if (staged)
                continue;
            if (place == Place::AsMoved)
                all = removeFileAt(target, move.parts) && all;
            else if (place == Place::Changed)
                keep();
            continue;
        }
        const bool linked = withLinks && presentAt(linkedFiles.get(), move.parts);
        const bool aside = presentAt(keptFiles.get(), move.parts);
        if (staged) {
            // The replacement never came in: the old file stood in its place
            // all along, with a second link kept, or not yet kept at all, or
            // it was moved aside and goes back. Nothing in its place but a
            // file moved aside: the user deleted the old file since, and
            // that stays as the user left it. (Of a folder of an earlier
            // version, a file kept with nothing in its place is taken for
            // one moved aside.)
            if (aside && place == Place::Missing)
                all = putBackAt(keptFiles.get(), target, move.parts) && all;
            else if (place == Place::Missing)
                keep();
            continue;
        }
        // Moved in. Without a kept file there is none to put back (put back
        // by an earlier try). The replacement as moved in goes back to the
        // old file; one the user changed or deleted since stays as the user
        // left it.
        if (!linked && !aside)
            continue;
        if (place == Place::AsMoved)
            all = putBackAt(linked ? linkedFiles.get() : keptFiles.get(), target, move.parts) && all;
        else
            keep();
    }
    // The folders it made, innermost first (each is listed after the one
    // that holds it); only emptied ones go.
    for (auto it = moves.crbegin(); it != moves.crend(); ++it) {
        if (it->kind == 'd' && !presentAt(named.get(), it->parts))
            removeEmptyFolderAt(target, it->parts);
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
        // Before the recovery: a second unpack must not clear what the first
        // one is about to move in.
        targetLock_ = lockTarget(target_);
        if (targetLock_ < 0)
            error_ = -targetLock_;
    }
    if (error_ == 0) {
        keptChanges_ = RecoverLeftovers(target_);
        dir = std::make_unique<QTemporaryDir>(target_ + QLatin1Char('/') + kPrefix + QStringLiteral("XXXXXX"));
        // Locked before its sub-folders exist: a folder without them is
        // never taken for a left one.
        if (dir->isValid())
            lock_ = lockFolder(AT_FDCWD, nativeName(dir->path()), true);
    }
    if (dir && dir->isValid() && lock_ >= 0 && QDir().mkdir(dir->path() + kNamed) &&
        QDir().mkdir(dir->path() + kKept) && QDir().mkdir(dir->path() + kLinked)) {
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
    if (targetLock_ >= 0)
        ::close(targetLock_);
    targetLock_ = -1;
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
    if (targetLock_ >= 0)
        ::close(targetLock_);
}

bool UnpackStaging::IsStagingName(const QString& name)
{
    return name.size() == kNameLength && name.startsWith(kPrefix);
}

QStringList UnpackStaging::RecoverLeftovers(const QString& target)
{
    QStringList kept;
    const Descriptor targetFolder(::open(nativeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder)
        return kept;
    const QStringList names =
        QDir(target).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsStagingName(name))
            continue;
        // Held while it is cleared; an unpack still running holds it.
        const QByteArray native = nativeName(name);
        const Descriptor folder(lockFolder(targetFolder.get(), native, false));
        // A killed move-in left the target part new, part old, and the old
        // files only here: the target goes back to what it was as a whole,
        // but for what the user changed since. What cannot go back stays,
        // and so does the folder: the next unpack tries again.
        if (folder && undoMoves(targetFolder.get(), folder.get(), kept))
            removeTreeAt(targetFolder.get(), native);
    }
    return kept;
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
    // Every move is decided and listed before the first is made.
    std::vector<Moved> steps;
    QByteArray list = QByteArray(kMovesHead) + '\n';
    QSet<QString> existing;  // relative folders found in the target
    QSet<QString> wholeFolders;  // relative folders moved in whole
    QSet<QString> newFolders;  // those and the folders below them
    const auto listFile = [this, &list](char kind, const QString& relative) {
        const QString named = dir_->path() + kNamed + QLatin1Char('/') + relative;
        struct stat st {};
        if (::lstat(nativeName(named).constData(), &st) != 0) {
            const int error = errno;
            failOn(target_, named, error);
        }
        list += kind + (' ' + identityText(st)) + ' ' + nativeName(relative) + '\n';
    };
    for (const QString& relative : named_) {
        // A folder the target lacks goes in whole, with every file below
        // it, in one rename: a file each would cost a rename, and a folder
        // left empty in the hidden folder a removal.
        if (const QString whole = missingFolder(relative, existing, wholeFolders); !whole.isEmpty()) {
            if (!wholeFolders.contains(whole)) {
                wholeFolders.insert(whole);
                steps.push_back({whole, QString(), false, true});
            }
            for (qsizetype at = relative.indexOf(QLatin1Char('/'), whole.size()); at >= 0;
                 at = relative.indexOf(QLatin1Char('/'), at + 1)) {
                const QString folder = relative.left(at);
                if (!newFolders.contains(folder)) {
                    newFolders.insert(folder);
                    list += "d " + nativeName(folder) + '\n';
                }
            }
            listFile('f', relative);
            continue;
        }
        steps.push_back({relative, QString(), false, false});
        listFile(present(target_ + QLatin1Char('/') + relative) ? 'r' : 'f', relative);
    }
    writeMoves(list + kMovesEnd + '\n');
    if (stepHook_)
        stepHook_(MoveStep::Listed, QString());

    QSet<QString> ready;  // folders of the target known to be there
    for (const Moved& step : steps) {
        const QString place = target_ + QLatin1Char('/') + step.relative;
        Moved m = step;
        if (!step.folder) {
            const QString folder = QFileInfo(place).path();
            if (!ready.contains(folder)) {
                if (const int error = makeFolder(folder))
                    failOn(target_, folder, error);
                ready.insert(folder);
            }
            if (present(place)) {
                // A second link keeps the old file while the rename below
                // replaces it in one step; where links are not to be had,
                // it is moved aside instead, into a folder of its own. It is
                // kept under its own name, so that the next unpack can put
                // it back if this one is killed.
                const QStringList parts = step.relative.split(QLatin1Char('/'));
                const QString linked = dir_->path() + kLinked + QLatin1Char('/') + step.relative;
                const QString aside = dir_->path() + kKept + QLatin1Char('/') + step.relative;
                if (const int error = makeParents(dir_->path() + kLinked, parts))
                    failOn(target_, place, error);
                if (::link(nativeName(place).constData(), nativeName(linked).constData()) == 0) {
                    m.kept = linked;
                } else {
                    if (const int error = makeParents(dir_->path() + kKept, parts))
                        failOn(target_, place, error);
                    if (!move(place, aside)) {
                        const int error = errno;
                        failOn(target_, place, error);
                    }
                    m.kept = aside;
                }
                if (stepHook_)
                    stepHook_(MoveStep::Kept, step.relative);
            }
        }
        moved_.push_back(m);
        if (!move(dir_->path() + kNamed + QLatin1Char('/') + step.relative, place)) {
            const int error = errno;
            failOn(target_, place, error);
        }
        moved_.back().placed = true;
        if (stepHook_)
            stepHook_(MoveStep::Placed, step.relative);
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

void UnpackStaging::writeMoves(const QByteArray& list)
{
    // No sync of its own: a killed process leaves what it wrote, and the
    // renames that follow are not synced either. Written under another name
    // and renamed when whole, so that a list half written is never read as
    // one: without a list, nothing was moved in.
    const QString part = dir_->path() + kMovesPart;
    const QByteArray native = nativeName(part);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        failOn(target_, part, error);
    }
    for (qsizetype done = 0; done < list.size();) {
        const ssize_t n = ::write(fd, list.constData() + done, size_t(list.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            failOn(target_, part, error);
        }
        done += n;
    }
    if (::close(fd) != 0 || !move(part, dir_->path() + kMoves)) {
        const int error = errno;
        ::unlink(native.constData());
        failOn(target_, part, error);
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
