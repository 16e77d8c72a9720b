#include "UnpackStaging.h"

#include "TZarnException.h"

#include <QDir>
#include <QStringList>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

[[noreturn]] void failOn(const QString& path, int error)
{
    throw TZarnException(
        QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

const QString kNamed = QStringLiteral("/t");
const QString kKept = QStringLiteral("/k");

} // namespace

UnpackStaging::UnpackStaging(const QString& target)
    : target_(target)
{
    auto dir = makeFolder(target_) == 0 ? std::make_unique<QTemporaryDir>(target_ + QStringLiteral("/.zsf-XXXXXX"))
                                   : nullptr;
    if (dir && dir->isValid() && QDir().mkdir(dir->path() + kNamed) && QDir().mkdir(dir->path() + kKept))
        dir_ = std::move(dir);
    else
        removeCreatedFolders();
}

UnpackStaging::~UnpackStaging()
{
    if (!committed_)
        putBack();
    // Removes the hidden folder, with the replaced files after a commit.
    dir_.reset();
    if (!committed_)
        removeCreatedFolders();
}

QString UnpackStaging::filePath(const QString& name) const
{
    return dir_->filePath(name);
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

void UnpackStaging::Name(const QString& scratch, const QString& relative)
{
    // Folder by folder, so that a folder name the file system refuses is
    // reported as such.
    QString named = dir_->path() + kNamed;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        named += QLatin1Char('/') + parts.at(i);
        if (::mkdir(nativeName(named).constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            failOn(target_ + QLatin1Char('/') + parts.mid(0, i + 1).join(QLatin1Char('/')), error);
        }
    }
    named += QLatin1Char('/') + parts.last();
    if (!move(scratch, named)) {
        const int error = errno;
        failOn(target_ + QLatin1Char('/') + relative, error);
    }
    if (!named_.contains(relative))
        named_ << relative;
}

void UnpackStaging::MoveIn()
{
    for (const QString& relative : named_) {
        const QString place = target_ + QLatin1Char('/') + relative;
        if (const int error = makeFolder(QFileInfo(place).path()))
            failOn(QFileInfo(place).path(), error);
        Moved m{relative, QString(), false};
        if (present(place)) {
            // A second link keeps the old file while the rename below
            // replaces it in one step; where links are not to be had, it is
            // moved aside instead.
            const QString kept = dir_->path() + kKept + QLatin1Char('/') + QString::number(moved_.size());
            if (::link(nativeName(place).constData(), nativeName(kept).constData()) != 0 && !move(place, kept)) {
                const int error = errno;
                failOn(place, error);
            }
            m.kept = kept;
        }
        moved_.push_back(m);
        if (!move(dir_->path() + kNamed + QLatin1Char('/') + relative, place)) {
            const int error = errno;
            failOn(place, error);
        }
        moved_.back().placed = true;
    }
}

void UnpackStaging::putBack()
{
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
        const QString place = target_ + QLatin1Char('/') + it->relative;
        if (!it->kept.isEmpty())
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
