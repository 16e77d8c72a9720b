// Backup and checked replacement of a real, seeded data folder.
#include "DataFolderArchive.h"
#include "FileLocks.h"
#include "ShellFixture.h"
#include "TZarnException.h"
#include "TableDatabase.h"

#include <QDir>
#include <QRegularExpression>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Every file and folder below `folder` with its bytes (folders map to "<dir>").
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // QMap keeps its keys sorted, so two snapshots of the same tree compare equal whatever order
    // the folder walk took; a missing, extra or altered file makes them differ.
    QMap<QString, QByteArray> files;
    // The Hidden flag brings in data/.hidden; without it, a backup that dropped dot files would
    // still seem to restore everything.
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    const QDir base(folder);
    while (walk.hasNext()) {
        walk.next();
        const QString name = base.relativeFilePath(walk.filePath());
        // Folders get an entry of their own, otherwise losing the empty folder that SetUp makes
        // would go unnoticed.
        if (walk.fileInfo().isDir()) {
            files.insert(name, "<dir>");
            continue;
        }
        QFile file(walk.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        files.insert(name, file.readAll());
    }
    return files;
}

// Entries of a crafted archive.
struct CraftedEntry {
    // Written into the archive as it stands, so a case can carry a name like "../evil.txt" that an
    // ordinary zip tool would clean up.
    const char* name;
    QByteArray content;
    // The flags default to false and are filled by position: {"link", "/etc", true} is a symbolic
    // link whose content, "/etc", is its target.
    bool symlink = false;
    bool encrypted = false;
    bool folder = false;
};

// Builds a zip with libzip in a temporary folder and returns its bytes; the folder goes away on
// return. With `store` the contents stay uncompressed, so a caller can find and alter them in the
// result.
QByteArray craft(const std::vector<CraftedEntry>& entries, bool store = false)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("crafted.zip")));
    int code = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    // libzip reads the buffers only in zip_close, and the final 0 passed to zip_source_buffer
    // leaves their memory with us, so they must live until then. When the vector grows, it moves
    // the QByteArray objects but not the bytes they point to, so pointers already handed out stay
    // valid.
    std::vector<QByteArray> keep;
    for (const CraftedEntry& entry : entries) {
        zip_int64_t index;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name, 0);
        } else {
            keep.push_back(entry.content);
            zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << entry.name;
        if (store && !entry.folder)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // For Unix entries the file mode sits in the upper 16 bits of the external attributes:
        // S_IFLNK | 0777 is 0xA1FF, which becomes 0xA1FF0000. This mode is what marks the entry as
        // a link rather than a file.
        if (entry.symlink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
        // Checked here so that a libzip built without AES support shows up as a setup failure, not
        // as a puzzling result of the "encrypted" case.
        if (entry.encrypted) {
            EXPECT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0);
        }
    }
    // This is where the file is really written. The streamed zip_strerror runs only when the check
    // fails, and then the handle still exists; after a successful close it has been freed.
    EXPECT_EQ(zip_close(archive), 0) << zip_strerror(archive);
    QFile file(QFile::decodeName(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

const QByteArray kDb = QByteArray(tabledb::Database::kFileName);

// Adds files to the seeded data folder and closes the database before each test. Archives go to
// `work`, a temporary folder outside the root, so a listing of the root shows only what the
// archive routines leave there.
class DataFolderArchiveTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Beside the seeded database: an account folder with a year
        // database, Chinese names, an empty folder and binary content.
        root.writeFile(QStringLiteral("data/6F1C2A9E/2026/tables.db"), QByteArray(70000, '\x5a'));
        // The explicit length 4 keeps the leading zero byte, at which a plain C string would end.
        // Repeated 5000 times it makes a 20000 byte binary file.
        root.writeFile(QStringLiteral("data/6F1C2A9E/报表/企业所得税.zfd"), QByteArray("\x00\x01\xff\xfe", 4).repeated(5000));
        root.writeFile(QStringLiteral("data/.hidden"), "dot file");
        QDir().mkpath(root.folder(QStringLiteral("data")) + QStringLiteral("empty"));
        dm->CloseDatabase();
    }
    // Ends with a slash, so the tests append file names to it directly.
    QString data() const { return root.folder(QStringLiteral("data")); }
    QString archivePath(const QString& name) const { return work.filePath(name); }
    // The file is closed, and so flushed, when this returns; callers can hand the path straight to
    // the archive routines.
    QString writeArchive(const QString& name, const QByteArray& bytes) const
    {
        QFile file(archivePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Nothing beside data/ in the root but the folders it always has.
    inline static const QStringList kRootFolders{"bin", "data", "etc", "images", "plugins", "template", "update"};
    // Includes hidden entries, so a leftover working folder with a dot name is seen too, and sorts
    // by name to match the order of kRootFolders.
    QStringList rootEntries() const
    {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir work;
};

} // namespace

// Backslashes count as separators, and empty or "." parts are dropped, so "./a//b" becomes "a/b";
// a trailing slash stays. Only a whole ".." part is refused, which is why "..a/b" passes, but it
// is refused even where the path would end up inside, as in "a/../b". Absolute paths, drive
// letters and names with nothing left are refused as well.
TEST(DataFolderArchiveNames, EntryPathsStayInsideTheFolder)
{
    struct Case {
        const char* name;
        const char* path;  // empty: refused
    } cases[] = {
        {"tables.db", "tables.db"},
        {"a/b/c.txt", "a/b/c.txt"},
        {"a/", "a/"},
        {"./a//b", "a/b"},
        {"a\\b.txt", "a/b.txt"},
        {"报表/企业所得税.zfd", "报表/企业所得税.zfd"},
        {"..a/b", "..a/b"},
        {"a/..b", "a/..b"},
        {"", ""},
        {"/", ""},
        {"./", ""},
        {"/etc/passwd", ""},
        {"../x", ""},
        {"a/../../x", ""},
        {"a/../b", ""},
        {"..", ""},
        {"..\\x", ""},
        {"\\\\server\\share", ""},
        {"C:/Windows/x", ""},
        {"c:x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null and an empty QString compare equal, so a refusal may return either.
        EXPECT_EQ(DataFolderArchive::SafeEntryPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.path));
    }
}

TEST_F(DataFolderArchiveTest, BackupThenRestoreGivesIdenticalFiles)
{
    // SetUp has closed the database, so its file holds still between this snapshot and the backup.
    const QMap<QString, QByteArray> before = snapshot(data());
    ASSERT_TRUE(before.contains(kDb));
    const QString archive = archivePath(QStringLiteral("备份.zip"));
    DataFolderArchive::Backup(data(), archive);

    // The archive is an ordinary zip that the outside tool lists and tests.
    QProcess unzip;
    // -t makes unzip read every entry and compare its checksum, and -q keeps it quiet. If the tool
    // is not installed, waitForFinished returns false and the test stops at the next line.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // Changed, added and removed files all come back as they were.
    root.writeFile(QStringLiteral("data/") + QString::fromLatin1(kDb), "changed");
    root.writeFile(QStringLiteral("data/new.txt"), "added");
    QFile::remove(data() + QStringLiteral(".hidden"));
    QDir(data() + QStringLiteral("empty")).removeRecursively();

    // The changed, added and removed files above call for a replacement of the whole folder: a
    // mere unpacking over it would leave new.txt behind.
    DataFolderArchive::Replace(data(), archive);
    EXPECT_EQ(snapshot(data()), before);
    // Neither a working folder nor the former data folder may remain beside data/.
    EXPECT_EQ(rootEntries(), kRootFolders);
    // The restored database opens.
    dm->OpenDatabase();
    EXPECT_GT(rowCount(0), 10);
}

// A restore over a data folder that an earlier version left readable by
// everyone, under a mask that lets everyone read: the restored folder and
// every file in it are the owner's alone.
TEST_F(DataFolderArchiveTest, ARestoredDataFolderIsItsOwnersAlone)
{
    // The mask belongs to the whole process, so the guard below puts it back however the test
    // ends. Under 022 a file created with default rights would be 0644 and a folder 0755, which
    // the checks would catch.
    const mode_t former = ::umask(022);
    const auto restoreMask = qScopeGuard([former] { ::umask(former); });
    root.writeFile(QStringLiteral("data/6F1C/报表.zfd"), "form");
    const QString archive = archivePath(QStringLiteral("backup.zip"));
    DataFolderArchive::Backup(data(), archive);
    ::chmod(QFile::encodeName(data()).constData(), 0755);
    ::chmod(QFile::encodeName(data() + QStringLiteral("6F1C/报表.zfd")).constData(), 0644);

    DataFolderArchive::Replace(data(), archive);
    EXPECT_EQ(FileMode(data()), 0700);
    int files = 0;
    for (QDirIterator it(data(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(FileMode(path), 0600);
        ++files;
    }
    // Keeps the loop from passing without having looked at the files.
    EXPECT_GE(files, 2);
}

TEST_F(DataFolderArchiveTest, BackupReplacesAnOlderArchiveOnlyWhenItSucceeds)
{
    // Plain text rather than a zip, so the later Check can only succeed on a newly written
    // archive.
    const QString archive = writeArchive(QStringLiteral("old.zip"), "older backup");
    EXPECT_THROW(DataFolderArchive::Backup(root.path() + QStringLiteral("missing"), archive), TZarnException);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("older backup"));
    file.close();
    // A failed backup must not leave a half-written file beside the old one either.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.zip")});

    DataFolderArchive::Backup(data(), archive);
    EXPECT_TRUE(DataFolderArchive::Check(archive).contains(QString::fromLatin1(kDb)));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.zip")});
}

// The archive lies in the folder being packed, so it could take in its own unfinished bytes. The
// prefix check in the loop also covers a working file named after the archive with something
// added.
TEST_F(DataFolderArchiveTest, ABackupInsideTheDataFolderLeavesItselfOut)
{
    const QString archive = data() + QStringLiteral("self.zip");
    DataFolderArchive::Backup(data(), archive);
    const QStringList entries = DataFolderArchive::Check(archive);
    EXPECT_FALSE(entries.contains(QStringLiteral("self.zip")));
    for (const QString& entry : entries)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("self.zip"))) << entry.toStdString();
}

TEST_F(DataFolderArchiveTest, RefusedArchivesLeaveTheDataFolderByteIdentical)
{
    const QByteArray good = craft({{"tables.db", "database"}, {"a/b.txt", QByteArray(5000, 'b')}});
    // A damaged entry: stored bytes changed after their checksum was taken.
    QByteArray corrupted = craft({{"tables.db", "database"}, {"a/b.txt", QByteArray(5000, 'b')}}, true);
    // Stored, the 5000 letters stand in the archive as they are, so the run of 1000 can be found;
    // 500 further on is still inside the entry. Changing that one byte leaves the zip structure
    // whole and only the entry's checksum wrong.
    const qsizetype content = corrupted.indexOf(QByteArray(1000, 'b'));
    ASSERT_GT(content, 0);
    corrupted[content + 500] = 'c';
    struct Case {
        const char* label;
        QByteArray bytes;
        const char* message;  // part of the refusal
    } cases[] = {
        {"not a zip", QByteArray("this is not an archive at all"), "备份文件已损坏或不是有效的备份文件，无法恢复：不是zip压缩文件"},
        {"empty file", QByteArray(), "备份文件已损坏"},
        {"truncated", good.left(good.size() / 2), "备份文件已损坏"},
        {"damaged entry", corrupted, "备份文件已损坏"},
        {"parent folder", craft({{"tables.db", "db"}, {"../evil.txt", "x"}}), "不安全的路径“../evil.txt”"},
        {"nested parent", craft({{"tables.db", "db"}, {"a/../../evil.txt", "x"}}), "不安全的路径"},
        {"absolute", craft({{"tables.db", "db"}, {"/tmp/evil.txt", "x"}}), "不安全的路径“/tmp/evil.txt”"},
        {"drive", craft({{"tables.db", "db"}, {"C:\\evil.txt", "x"}}), "不安全的路径"},
        {"backslash parent", craft({{"tables.db", "db"}, {"..\\evil.txt", "x"}}), "不安全的路径"},
        {"link", craft({{"tables.db", "db"}, {"link", "/etc", true}}), "含有链接“link”"},
        {"no database", craft({{"a.txt", "x"}}), "没有系统数据库（tables.db）"},
        {"database only as folder", craft({{"tables.db/", {}, false, false, true}}), "没有系统数据库"},
        {"encrypted", craft({{"tables.db", "db", false, true}}), "已加密"},
    };
    // Taken once before the loop: every refused archive is measured against the same untouched
    // state.
    const QMap<QString, QByteArray> before = snapshot(data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = writeArchive(QStringLiteral("crafted.zip"), c.bytes);
        // A try block instead of EXPECT_THROW, because the message is examined as well as the
        // type.
        try {
            DataFolderArchive::Replace(data(), archive);
            ADD_FAILURE() << "accepted";
        } catch (const TZarnException& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
            // The reason after the colon is in the program's words too:
            // only the names it quotes may be in another script.
            QString reason = e.Message().section(QStringLiteral("无法恢复："), 1);
            // Quoted names and the word zip are taken out before looking for Latin letters:
            // "不是zip压缩文件" becomes "不是压缩文件" and passes, while an untranslated library message would
            // fail.
            reason.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
            reason.remove(QStringLiteral("zip"));
            EXPECT_FALSE(reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << e.Message().toStdString();
        }
        EXPECT_EQ(snapshot(data()), before);
        EXPECT_EQ(rootEntries(), kRootFolders);
        // One step up from data/, or from a folder beside it, is the root, so an unpacked
        // "../evil.txt" would land here.
        EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }
    // An archive that does not exist must fail in the same way, with the folder untouched.
    EXPECT_THROW(DataFolderArchive::Replace(data(), archivePath(QStringLiteral("none.zip"))), TZarnException);
    EXPECT_EQ(snapshot(data()), before);
}

TEST_F(DataFolderArchiveTest, AFailureAfterExtractionLeavesTheDataFolderWhole)
{
    const QString archive = writeArchive(QStringLiteral("other.zip"), craft({{"tables.db", "other database"}}));
    const QMap<QString, QByteArray> before = snapshot(data());
    QString staged;
    // The third argument is called with the folder of unpacked files before they take the place of
    // the data folder. Throwing from it stands for any failure at that moment.
    EXPECT_THROW(DataFolderArchive::Replace(data(), archive,
                                            [&staged](const QString& staging) {
                                                staged = staging;
                                                EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/tables.db")));
                                                throw TZarnException(QStringLiteral("injected"));
                                            }),
                 TZarnException);
    // Shows that the callback ran; with an empty path the check that the folder is gone would
    // prove nothing.
    EXPECT_FALSE(staged.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_EQ(rootEntries(), kRootFolders);

    // Without the failure the archive's content replaces the folder.
    DataFolderArchive::Replace(data(), archive);
    // Only the archive's single file is left: the seeded files are replaced, not merged with it.
    EXPECT_EQ(snapshot(data()), (QMap<QString, QByteArray>{{QString::fromLatin1(kDb), "other database"}}));
}
