/*
 * Lists, deletes, copies and dates files and folders. The listing, deleting and copying routines
 * read a folder through entriesOf, which returns hidden and system entries too, so the callers do
 * their own sifting. Two recursive walkers, walkAndDelete and listByExtension, stand behind the
 * public functions; both pass over names that begin with a dot and do not walk into links to
 * folders.
 */
#include "FolderRoutines.h"

#include "SafeFileWriter.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>
#include <functional>

namespace {

constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool isRoot(const QString& folder)
{
    return QDir(folder).isRoot();
}

// A folder to walk into: a real folder, not a link to one.
bool isRealFolder(const QFileInfo& entry)
{
    return entry.isDir() && !entry.isSymLink();
}

QFileInfoList entriesOf(const QString& folder, const QString& mask = {})
{
    QDir dir(folder);
    dir.setFilter(kAllEntries);
    // Entries come in no set order, so callers must not count on one.
    dir.setSorting(QDir::Unsorted);
    QFileInfoList entries = dir.entryInfoList();
    if (mask.isEmpty())
        return entries;
    // Windows-style masks: "*.*" matches names without a dot too.
    const QString pattern = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    // The pattern has to match the whole name, without regard to case: "*.tmp" takes "A.TMP" but
    // not "a.tmp1".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    entries.removeIf([&re](const QFileInfo& e) { return !re.match(e.fileName()).hasMatch(); });
    return entries;
}

// Compares the last three characters of the name, so extensions are given as three characters
// without the dot: "zip" matches "a.zip", while ".zip" can match nothing.
bool lastThreeIn(const QString& name, const QStringList& extensions, Qt::CaseSensitivity cs)
{
    if (name.size() < 3)
        return false;
    const QStringView tail = QStringView(name).right(3);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const QString& e) { return tail.compare(e, cs) == 0; });
}

// Deletes the files `select` accepts, depth first. A failure does not stop the walk, but it makes
// the result false and keeps the folders above it from being removed.
bool walkAndDelete(const QString& folder, bool removeFolders, const std::function<bool(const QString&)>& select)
{
    const QFileInfo self(folder);
    if (!self.isDir())
        return false;
    if (!self.isReadable())
        return false;
    bool ok = true;
    for (const QFileInfo& entry : entriesOf(folder)) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (isRealFolder(entry)) {
            // The call stands before "&& ok" so that it still runs after an earlier failure; the
            // other way round, the rest would be skipped.
            ok = walkAndDelete(entry.filePath(), removeFolders, select) && ok;
            continue;
        }
        // Links are left out because the permissions would be changed on the file the link points
        // to.
        if (!entry.isSymLink() && !entry.isWritable())
            QFile::setPermissions(entry.filePath(), entry.permissions() | QFileDevice::WriteOwner);
        if (select(entry.fileName()))
            ok = QFile::remove(entry.filePath()) && ok;
    }
    // rmdir removes only an empty folder, so one that still holds an unselected file or a dot name
    // stays, and the result is false.
    if (removeFolders && ok && !isRoot(folder))
        ok = QDir().rmdir(folder);
    return ok;
}

} // namespace

QString MakeTempFileName(const QString& prefix)
{
    // Joined without a slash, so the temporary folder must end in one. The prefix "form" and the
    // number 0x1F3 give "for1F3.tmp".
    const QString base = GetTempFolder() + prefix.left(3);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QFile file(base + QString::number(QRandomGenerator::global()->bounded(0x10000u), 16).toUpper() +
                   QLatin1String(".tmp"));
        // NewOnly fails on an existing name, so testing and claiming the name are one step. The
        // empty file stays behind to hold the name for the caller.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    throw TZarnException(QStringLiteral("Cannot create a temporary file in %1").arg(GetTempFolder()));
}

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void ForceFolder(const QString& path)
{
    if (path.isEmpty() || isRoot(path))
        return;
    QDir().mkpath(path);
}

QDateTime GetFileDateTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A missing file gives this fixed early date instead of an invalid one, so it compares as
    // older than a present-day file.
    if (!info.exists())
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return info.lastModified();
}

bool DeleteFilesByMask(const QString& pathWithMask)
{
    // Splits the path at its last slash into folder and mask. A path that ends in a slash has an
    // empty mask, which entriesOf takes as every entry.
    const QFileInfo spec(pathWithMask);
    bool matched = false;
    for (const QFileInfo& entry : entriesOf(spec.absolutePath(), spec.fileName())) {
        if (isRealFolder(entry) || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        matched = true;
        // The first failure ends the run and leaves later matches in place. False therefore means
        // either a failure or no match.
        if (!QFile::remove(entry.filePath()))
            return false;
    }
    return matched;
}

bool DeleteFolderTree(const QString& folder, bool removeFolders)
{
    return walkAndDelete(folder, removeFolders, [](const QString&) { return true; });
}

bool DeleteFilesByExtension(const QString& folder, bool removeFolders, const QStringList& extensions)
{
    return walkAndDelete(folder, removeFolders,
                         [&](const QString& name) { return lastThreeIn(name, extensions, Qt::CaseSensitive); });
}

// Gives bare names from this one folder, with subfolders, links and dot names among them.
QStringList ListFiles(const QString& folder, const QString& mask, bool /*recurse*/)
{
    QStringList names;
    for (const QFileInfo& entry : entriesOf(folder, mask))
        names.append(entry.fileName());
    return names;
}

namespace {

void listByExtension(const QString& folder, const QStringList& extensions, bool recurse, QStringList& target,
                     bool fullPath)
{
    const QString prefix = withSlash(folder);
    for (const QFileInfo& entry : entriesOf(folder)) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (isRealFolder(entry)) {
            // Names found in subfolders carry their path even when fullPath is false, since a bare
            // name would not tell which folder it came from.
            if (recurse)
                listByExtension(prefix + name, extensions, recurse, target, true);
            continue;
        }
        if (lastThreeIn(name, extensions, Qt::CaseInsensitive))
            target.append(fullPath ? prefix + name : name);
    }
}

} // namespace

void ListFilesByExtension(const QString& folder, const QStringList& extensions, bool recurse, QStringList& target,
                          bool fullPath)
{
    listByExtension(folder, extensions, recurse, target, fullPath);
}

bool FolderHasEntries(const QString& folder)
{
    return !QDir(folder).entryList(kAllEntries).isEmpty();
}

int CopyFilesByExtension(const QString& sourceFolder, const QString& targetFolder, const QString& extensionList)
{
    // A missing or empty source counts as no failure, and the target folder is then not created.
    if (!QFileInfo(sourceFolder).isDir() || !FolderHasEntries(sourceFolder))
        return 0;
    // mkdir makes one level only, so the parent of the target folder must exist.
    if (!QFileInfo(targetFolder).isDir() && !QDir().mkdir(targetFolder))
        throw TZarnException(QStringLiteral("Cannot create ") + targetFolder);
    const QString target = withSlash(targetFolder);
    int failed = 0;
    for (const QFileInfo& entry : entriesOf(sourceFolder)) {
        if (!entry.isFile() || entry.isSymLink())
            continue;
        const QString suffix = entry.suffix();
        // The list is one text such as ".zfd.zip", searched for the dot and the suffix with case
        // counting; "a.b.zip" is looked up as ".zip".
        if (suffix.isEmpty() || !extensionList.contains(QLatin1Char('.') + suffix))
            continue;
        // Copied beside the old file, then renamed over it: a failed copy
        // never leaves half a file under the old name.
        const QString destination = target + entry.fileName();
        const QString partial = destination + QLatin1String(".part");
        // Clears what a broken-off earlier copy may have left under this name.
        QFile::remove(partial);
        const bool ok = StagedFileWriter::CopyNew(entry.filePath(), partial) &&
                        std::rename(QFile::encodeName(partial).constData(),
                                    QFile::encodeName(destination).constData()) == 0;
        // The other files are still copied after a failure; the result counts the failures, not
        // the copies.
        if (!ok) {
            QFile::remove(partial);
            ++failed;
        }
    }
    return failed;
}

QStringList RemoveStaleFormCopies(const QString& dataFolder, const QDateTime& writtenBefore)
{
    // Returns live in the account folders directly under the data folder.
    QStringList removed;
    const QDir data(dataFolder);
    for (const QString& account : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        removed << SafeFileWriter::RemoveLeftoverCopies(data.filePath(account), QStringLiteral(".zfd"), writtenBefore);
    return removed;
}
