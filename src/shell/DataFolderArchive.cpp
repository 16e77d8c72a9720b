/*
 * Packs the data folder into a zip and puts a zip's content in the folder's place. A restore runs
 * in a fixed order: open, check the entries, extract into a staging folder, swap by renaming. A
 * backup walks the folder, registers its files with libzip and lets the closing call do the
 * reading and writing, so the registered sources must exist until then. Failures go through
 * refuse, which throws; temporary files and folders are held by objects that remove them while the
 * exception unwinds.
 */
#include "DataFolderArchive.h"

#include "ErrorReasonText.h"
#include "SystemErrorText.h"
#include "TZarnException.h"
#include "TableDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

// 262144 bytes per read, so the memory used to extract a file does not grow with its size.
constexpr zip_uint64_t kCopyChunk = 1 << 18;
constexpr zip_uint32_t kDeflateLevel = 6;

struct ZipReason {
    int code;
    const char* text;  // UTF-8
};

// The archive's failures as libzip names them (in English), in the words of
// the program's boxes.
constexpr ZipReason kZipReasons[] = {
    {ZIP_ER_NOZIP, "不是zip压缩文件"},
    {ZIP_ER_INCONS, "压缩文件的目录与内容不一致"},
    {ZIP_ER_CRC, "文件内容校验错误"},
    {ZIP_ER_EOF, "文件不完整"},
    {ZIP_ER_COMPRESSED_DATA, "压缩数据无效"},
    {ZIP_ER_ZLIB, "压缩数据无效"},
    {ZIP_ER_MULTIDISK, "不支持分卷压缩文件"},
    {ZIP_ER_COMPNOTSUPP, "不支持的压缩方式"},
    {ZIP_ER_ENCRNOTSUPP, "不支持的加密方式"},
    {ZIP_ER_NOPASSWD, "文件已加密"},
    {ZIP_ER_WRONGPASSWD, "文件已加密"},
    {ZIP_ER_NOENT, "文件不存在"},
    {ZIP_ER_EXISTS, "文件已存在"},
    {ZIP_ER_MEMORY, "内存不足"},
    {ZIP_ER_RDONLY, "压缩文件只读"},
};

// A failure of the system's or the archive's in the words of the program's
// boxes.
QString zipErrorText(zip_error_t* error)
{
    // System failures carry an errno, whose numbers overlap libzip's own codes, so they are sorted
    // out before the table is searched.
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return SystemErrorText(zip_error_code_system(error));
    const int code = zip_error_code_zip(error);
    for (const ZipReason& r : kZipReasons) {
        if (r.code == code)
            return QString::fromUtf8(r.text);
    }
    return QStringLiteral("压缩文件错误（代码 %1）").arg(code);
}

// Opens an archive file; null with the reason in `reason` when it cannot.
zip_t* openArchive(const QString& path, int flags, QString& reason)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        // zip_open reports only a number. Building the error object from it also picks up errno
        // for system failures, so this has to follow the failed open directly.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        reason = zipErrorText(&error);
        zip_error_fini(&error);
    }
    return archive;
}

[[noreturn]] void refuse(const QString& message)
{
    throw TZarnException(message);
}

QString damaged(const QString& reason)
{
    return QStringLiteral("备份文件已损坏或不是有效的备份文件，无法恢复：%1").arg(reason);
}

struct ZipCloser {
    // Discarding closes the archive without writing, which suits the read-only archives held by
    // this handle.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

ZipHandle openForReading(const QString& archivePath)
{
    QString reason;
    // Consistency checks catch archives whose directory and entries disagree.
    zip_t* archive = openArchive(archivePath, ZIP_RDONLY | ZIP_CHECKCONS, reason);
    if (!archive)
        refuse(damaged(reason));
    return ZipHandle(archive);
}

ZipHandle openBytes(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, and it makes no copy either: `bytes` must outlive
    // the returned handle.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // libzip takes over the source only when the open succeeds; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        // The text is built before zip_error_fini releases the error's content.
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        refuse(damaged(reason));
    }
    zip_error_fini(&error);
    return ZipHandle(archive);
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) < 0)
        return false;
    // Archives made on Unix keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give
    // mode 0xA1FF, a link with all permissions. Other systems use those bits differently, so they
    // are not read as a mode.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// One checked entry: its index and its path inside the folder.
struct Entry {
    zip_uint64_t index;
    QString path;
};

// Stops with an exception at the first bad entry, so a returned list means that the whole archive
// passed. Each Entry carries the normalised path, not the name in the zip, and extraction must go
// by that path alone.
std::vector<Entry> checkArchive(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<Entry> entries;
    bool hasDatabase = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) < 0 || !(stat.valid & ZIP_STAT_NAME))
            refuse(damaged(zipErrorText(zip_get_error(archive))));
        const QString name = QString::fromUtf8(stat.name);
        const QString path = DataFolderArchive::SafeEntryPath(name);
        if (path.isEmpty())
            refuse(QStringLiteral("备份文件中含有不安全的路径“%1”，拒绝恢复。").arg(name));
        if (isSymbolicLink(archive, index))
            refuse(QStringLiteral("备份文件中含有链接“%1”，拒绝恢复。").arg(name));
        // libzip fills in only the fields it marks in `valid`, so the method is looked at behind
        // its flag.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            refuse(damaged(QStringLiteral("“%1”已加密").arg(name)));
        // The normalised path is compared, so "./" before the name does no harm. A copy in a
        // subfolder does not count, nor does a folder of that name, whose path ends in "/".
        if (path == QLatin1String(tabledb::Database::kFileName))
            hasDatabase = true;
        entries.push_back({index, path});
    }
    // An archive without entries ends here too.
    if (!hasDatabase)
        refuse(QStringLiteral("备份文件中没有系统数据库（%1），不是有效的备份文件。")
                   .arg(QLatin1String(tabledb::Database::kFileName)));
    return entries;
}

QStringList pathsOf(const std::vector<Entry>& entries)
{
    QStringList paths;
    for (const Entry& entry : entries)
        paths << entry.path;
    return paths;
}

// Writes one entry to `target`, whose parent folder must exist already. An exception midway leaves
// a partial file, which goes away with the staging folder.
void extractFile(zip_t* archive, const Entry& entry, const QString& target)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        refuse(damaged(zipErrorText(zip_get_error(archive))));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        refuse(QStringLiteral("无法写入文件“%1”：%2").arg(target, FileErrorText(file)));
    // The data folder's files are their owner's alone, whatever the mask.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        refuse(QStringLiteral("无法写入文件“%1”：%2").arg(target, FileErrorText(file)));
    QByteArray buffer(qsizetype(kCopyChunk), Qt::Uninitialized);
    for (;;) {
        // The entry's checksum is compared when its end is read: a damaged
        // entry fails here, before the data folder is touched.
        const zip_int64_t read = zip_fread(source.get(), buffer.data(), kCopyChunk);
        if (read < 0)
            refuse(damaged(QStringLiteral("“%1”：%2").arg(entry.path, zipErrorText(zip_file_get_error(source.get())))));
        if (read == 0)
            break;
        // A short write counts as a failure, since the rest of the chunk would be missing from the
        // file.
        if (file.write(buffer.constData(), read) != read)
            refuse(QStringLiteral("无法写入文件“%1”：%2").arg(target, FileErrorText(file)));
    }
    // Buffered bytes reach the system here, so a full disk can still show up now. It also has to
    // come before the time is set, because a later write would change the modification time again.
    if (!file.flush())
        refuse(QStringLiteral("无法写入文件“%1”：%2").arg(target, FileErrorText(file)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, entry.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME))
        file.setFileTime(QDateTime::fromSecsSinceEpoch(stat.mtime), QFileDevice::FileModificationTime);
}

// Relies on checkArchive having accepted the entries; the paths are joined to the staging folder
// without another test.
void extractAll(zip_t* archive, const std::vector<Entry>& entries, const QString& staging)
{
    const QDir root(staging);
    for (const Entry& entry : entries) {
        const QString target = root.filePath(entry.path);
        // The trailing "/" that SafeEntryPath keeps is what tells a folder entry from a file.
        if (entry.path.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                refuse(QStringLiteral("无法创建文件夹“%1”。").arg(target));
            continue;
        }
        // A zip need not list a file's folder, or may list it later, so the parent is made for
        // each file. mkpath also succeeds when the folder exists.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            refuse(QStringLiteral("无法创建文件夹“%1”。").arg(QFileInfo(target).absolutePath()));
        extractFile(archive, entry, target);
    }
}

// A name beside `folder` that nothing uses yet.
QString freeSiblingName(const QString& folder, const QString& suffix)
{
    for (;;) {
        const QString name = folder + suffix + QString::number(QRandomGenerator::global()->generate(), 16);
        // exists() follows links and reports false for one whose target is gone, so links are
        // asked for separately.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

void renameOrThrow(const QString& from, const QString& to)
{
    std::error_code error;
    // Both names lie in the same parent folder, so this is a plain rename within one file system
    // and no content is copied.
    fs::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error)
        refuse(QStringLiteral("无法将“%1”改名为“%2”：%3").arg(from, to, SystemErrorText(error.value())));
}

// Puts the staging folder in the data folder's place; on a failure the data
// folder is back where it was before this returns.
void swapIn(const QString& folder, const QString& staging)
{
    // Without an existing folder, as on a first restore, there is nothing to set aside or put
    // back, and the staging folder is simply renamed.
    const bool hadFolder = QFileInfo(folder).isDir();
    const QString previous = freeSiblingName(folder, QStringLiteral(".previous-"));
    // The new folder is its owner's alone, as the data folder always is,
    // whatever the one it replaces was left with.
    {
        std::error_code error;
        fs::permissions(QFile::encodeName(staging).toStdString(), fs::perms::owner_all, error);
    }
    // The old folder has to move away first, as a directory cannot be renamed onto one that has
    // content.
    if (hadFolder)
        renameOrThrow(folder, previous);
    try {
        renameOrThrow(staging, folder);
    } catch (...) {
        // Only the second rename failed, so the first is undone. The error code variant is used
        // here so that a failure of the undo cannot replace the exception being passed on.
        if (hadFolder) {
            std::error_code error;
            fs::rename(QFile::encodeName(previous).toStdString(), QFile::encodeName(folder).toStdString(), error);
        }
        throw;
    }
    if (hadFolder) {
        // The replaced content is no longer needed; a leftover is harmless.
        std::error_code error;
        fs::remove_all(QFile::encodeName(previous).toStdString(), error);
    }
}

} // namespace

QString DataFolderArchive::SafeEntryPath(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are converted by now, so "\\server\share" is caught here as "//server/share".
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')))
        return {};
    // "C:..." names a drive of another system.
    if (text.size() >= 2 && text.at(1) == QLatin1Char(':'))
        return {};
    // Example: "a\.\b//c/" has become "a/./b//c/", splits into "a", ".", "b" and "c", and comes
    // out as "a/b/c/".
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused wherever it stands: "a/../b" would stay inside the folder but is turned down as
        // well.
        if (piece == QLatin1String(".."))
            return {};
        if (piece != QLatin1String("."))
            pieces << piece;
    }
    // Names such as "." or "./" mean the folder itself and leave nothing; checkArchive then
    // refuses the whole archive.
    if (pieces.isEmpty())
        return {};
    QString path = pieces.join(QLatin1Char('/'));
    // The split dropped the final "/", which extractAll needs to recognise a folder.
    if (text.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QStringList DataFolderArchive::Check(const QString& archivePath)
{
    if (!QFileInfo(archivePath).isFile())
        refuse(QStringLiteral("备份文件“%1”不存在或无法读取。").arg(archivePath));
    ZipHandle archive = openForReading(archivePath);
    return pathsOf(checkArchive(archive.get()));
}

QStringList DataFolderArchive::CheckBytes(const QByteArray& bytes)
{
    // `bytes` belongs to the caller and so outlives this handle, as openBytes requires.
    ZipHandle archive = openBytes(bytes);
    return pathsOf(checkArchive(archive.get()));
}

void DataFolderArchive::Replace(const QString& folder, const QString& archivePath, const StagingHook& afterExtraction)
{
    if (!QFileInfo(archivePath).isFile())
        refuse(QStringLiteral("备份文件“%1”不存在或无法读取。").arg(archivePath));
    ZipHandle archive = openForReading(archivePath);
    // Replace makes the full check itself, so it does not depend on an earlier call of Check.
    const std::vector<Entry> entries = checkArchive(archive.get());

    // A trailing "/" has to go: "/x/data/" with the suffix added would put the staging folder
    // inside the data folder, which is about to be renamed.
    QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QTemporaryDir staging(target + QStringLiteral(".restore-XXXXXX"));
    if (!staging.isValid())
        refuse(QStringLiteral("无法在“%1”旁创建临时文件夹：%2").arg(target, SystemErrorText(staging.errorString())));
    extractAll(archive.get(), entries, staging.path());
    // Nothing more is read from the archive, so its file is closed before the hook runs and the
    // folders move.
    archive.reset();
    if (afterExtraction)
        afterExtraction(staging.path());
    // After the swap nothing exists under the staging name, so the QTemporaryDir has nothing left
    // to delete. When an exception comes earlier, it removes the extracted files.
    swapIn(target, staging.path());
}

void DataFolderArchive::Backup(const QString& folder, const QString& archivePath, const DatabaseCopy& copyDatabase)
{
    const QDir base(folder);
    if (!base.exists())
        refuse(QStringLiteral("数据文件夹“%1”不存在。").arg(folder));
    const QFileInfo targetInfo(archivePath);
    // Made beside the target so that the final rename stays within one file system.
    QTemporaryFile temporary(targetInfo.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        refuse(QStringLiteral("无法写入备份文件“%1”：%2").arg(archivePath, FileErrorText(temporary)));
    const QString temporaryName = temporary.fileName();
    // Only the name is needed from here on, as libzip opens the file itself. The object stays
    // alive to delete the file if the backup fails.
    temporary.close();

    QString reason;
    // The temporary file already exists and is empty, which is no archive; ZIP_TRUNCATE makes
    // libzip disregard its content.
    zip_t* archive = openArchive(temporaryName, ZIP_CREATE | ZIP_TRUNCATE, reason);
    if (!archive)
        refuse(QStringLiteral("无法写入备份文件“%1”：%2").arg(archivePath, reason));
    // The reason is read first because zip_discard frees the archive and its error. The archive is
    // a plain pointer here, so each way out before the successful zip_close has to discard it.
    auto failArchive = [&](const QString& what) {
        const QString reason = zipErrorText(zip_get_error(archive));
        zip_discard(archive);
        refuse(QStringLiteral("%1：%2").arg(what, reason));
    };

    const QString ownTarget = QDir::cleanPath(targetInfo.absoluteFilePath());
    const QString databaseFile = QDir::cleanPath(tabledb::Database::filePathIn(base.absolutePath()));
    const QStringList databaseLogs = {databaseFile + QStringLiteral("-wal"), databaseFile + QStringLiteral("-shm"),
                                      databaseFile + QStringLiteral("-journal")};
    // Declared outside the loop because libzip reads the copy only in zip_close; the folder must
    // live until then.
    QTemporaryDir copyFolder;
    // The copy holds everything its logs held.
    const auto databaseCopy = [&](const QString& path) {
        if (!copyFolder.isValid()) {
            zip_discard(archive);
            refuse(QStringLiteral("无法创建临时文件夹：%1").arg(SystemErrorText(copyFolder.errorString())));
        }
        const QString copy = copyFolder.filePath(QLatin1String(tabledb::Database::kFileName));
        try {
            copyDatabase(copy);
        } catch (const TZarnException&) {
            // A TZarnException already has a text for the user and passes unchanged; other
            // exceptions get the file's name added.
            zip_discard(archive);
            throw;
        } catch (const std::exception& e) {
            zip_discard(archive);
            refuse(QStringLiteral("无法复制数据库文件“%1”：%2").arg(path, ErrorReasonText(e)));
        }
        return copy;
    };
    QDirIterator walk(base.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        // Links could lead outside the folder; the archive being written
        // (when the user chose a place inside the folder) is not data.
        if (info.isSymLink())
            continue;
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // With the target inside the folder, the walk can meet both an older archive of that name
        // and the temporary file.
        if (path == ownTarget || path == QDir::cleanPath(temporaryName))
            continue;
        const QByteArray name = base.relativeFilePath(path).toUtf8();
        if (info.isDir()) {
            // Folders get entries of their own so that empty ones come back on a restore.
            if (zip_dir_add(archive, (name + '/').constData(), ZIP_FL_ENC_UTF_8) < 0)
                failArchive(QStringLiteral("无法添加文件夹“%1”").arg(path));
            continue;
        }
        // Pipes, sockets and devices are passed over; reading a pipe could wait forever.
        if (!info.isFile())
            continue;
        // The copy already contains what the logs held, and logs restored beside it would not
        // belong to it.
        if (copyDatabase && databaseLogs.contains(path))
            continue;
        const QString read = copyDatabase && path == databaseFile ? databaseCopy(path) : path;
        // Start 0 and length -1 mean the whole file. It is not read yet, only registered under its
        // name.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(read).constData(), 0, -1);
        if (!source)
            failArchive(QStringLiteral("无法读取文件“%1”").arg(path));
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only once it has been added.
            zip_source_free(source);
            failArchive(QStringLiteral("无法添加文件“%1”").arg(path));
        }
        // Taken from the original file, so the database entry shows its own time and not that of
        // the copy.
        zip_file_set_mtime(archive, zip_uint64_t(index), time_t(info.lastModified().toSecsSinceEpoch()), 0);
        // libzip's default is the slowest level; zip's own default compresses
        // about as well in a fraction of the time.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel);
    }
    // All reading, compressing and writing happens here, so an unreadable file may be reported
    // only now. A failed close leaves the archive open, which lets failArchive read the reason and
    // discard it.
    if (zip_close(archive) < 0)
        failArchive(QStringLiteral("无法写入备份文件“%1”").arg(archivePath));
    // An archive of an empty folder is not written by libzip at all.
    if (!QFileInfo::exists(temporaryName))
        refuse(QStringLiteral("数据文件夹“%1”是空的，没有可备份的数据。").arg(folder));
    std::error_code error;
    fs::rename(QFile::encodeName(temporaryName).toStdString(), QFile::encodeName(archivePath).toStdString(), error);
    if (error) {
        QFile::remove(temporaryName);
        refuse(QStringLiteral("无法写入备份文件“%1”：%2").arg(archivePath, SystemErrorText(error.value())));
    }
    // The file now bears its final name, so the automatic removal that covered the failures above
    // is no longer wanted.
    temporary.setAutoRemove(false);
}
