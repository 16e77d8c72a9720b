/*
 * Checks that the file writers either finish a write or leave the old state in place, and that
 * what they write is private to its owner. The full-disk tests first put an old file on a small
 * disk, then cut the free room for the length of a block and expect each write in it to fail with
 * a reason in Chinese. After the block they compare the content and write again with room
 * restored. Another test measures syncs as differences of a running counter. The last part runs a
 * table of ways to write a file under a fixed mask and compares the resulting modes.
 */
#include "SafeFileWriter.h"
#include "SmallDisk.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from passing for an empty one in a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the folder holds besides the disk's own filler.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The same size gives the same bytes, so a test can call this again for the expected content
// instead of keeping a copy. The period of 26 does not divide a 4096-byte block (4096 = 157 * 26 +
// 14), so content shifted by one block would start with 'o' instead of 'a' and show up as a
// difference.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A failure as the boxes name it (SystemErrorText): in Chinese, whatever
// the write met (a short write, a full disk).
::testing::AssertionResult toldInChinese(const QString& error)
{
    // An empty text fails as well as one with a Latin letter in it, which is how an untranslated
    // system message would show. Digits are allowed, since a short write names its byte counts.
    const QString shown = SystemErrorText(error);
    if (!shown.isEmpty() && !shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown as \"" << shown.toStdString() << "\"";
}

struct Case {
    const char* name;
    // Bytes to write. It has to exceed the 4096 bytes the test leaves free, or the writes expected
    // to fail would succeed.
    qint64 size;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Under QSaveFile's 16 KiB buffer the whole file waits for the last flush;
// above it writes reach the disk at once and one of them comes back short.
const Case kCases[] = {{"InTheBuffer", 6213}, {"PastTheBuffer", 40000}};

} // namespace

class SafeFileWriterOnAFullDisk : public ::testing::TestWithParam<Case> {};

TEST_P(SafeFileWriterOnAFullDisk, FailsKeepsTheOldFileAndLeavesNoPartialFile)
{
    SmallDisk disk;
    const QString target = disk.FilePath(QStringLiteral("data.bin"));
    const QByteArray old("the old content");
    // Written while there is still room: this is the content the failed writes below must keep.
    ASSERT_TRUE(SafeFileWriter::WriteAll(target, old));
    const QByteArray fresh = pattern(GetParam().size);

    {
        // The room stays cut until this object goes at the end of the block. Even the smaller
        // size, 6213 bytes, is 2117 more than what is left.
        auto full = disk.LeaveRoom(4096);
        QString error;
        EXPECT_FALSE(SafeFileWriter::WriteAll(target, fresh, &error));
        EXPECT_TRUE(toldInChinese(error));

        // Written piece by piece, the way streams write.
        SafeFileWriter file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The results of the single writes are ignored on purpose, so a failure in the middle has
        // to be remembered until commit. For 6213 bytes there are seven pieces, the last one of
        // 213 bytes.
        for (qsizetype at = 0; at < fresh.size(); at += 1000)
            file.write(fresh.mid(at, 1000));
        EXPECT_FALSE(file.commit());
        EXPECT_TRUE(toldInChinese(file.errorString()));

        // One of many new files that leave the sync to their caller: every
        // other check holds, and nothing of it stays.
        StagedFileWriter staged(disk.FilePath(QStringLiteral("staged.bin")));
        ASSERT_TRUE(staged.create());
        for (qsizetype at = 0; at < fresh.size(); at += 1000)
            staged.write(fresh.mid(at, 1000));
        EXPECT_FALSE(staged.commit());
        // The error code is kept beside the text, so a caller can tell causes apart without
        // reading words.
        EXPECT_NE(staged.error(), 0);
        EXPECT_TRUE(toldInChinese(staged.errorString()));

        // A source that does not exist must fail without touching the target, which the content
        // check after the block covers too.
        EXPECT_FALSE(SafeFileWriter::Copy(disk.FilePath(QStringLiteral("nothing")), target));
    }
    EXPECT_EQ(readAll(target), old);
    // The writers are destroyed by now, so the list shows what remains after both the failed
    // commits and the destructors: no staged.bin and no temporary file.
    EXPECT_EQ(filesIn(disk.Path()), QStringList{QStringLiteral("data.bin")});

    // With room again the same writes succeed.
    ASSERT_TRUE(SafeFileWriter::WriteAll(target, fresh));
    EXPECT_EQ(readAll(target), fresh);
}

// The names replace googletest's running index in the test names, so they must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, SafeFileWriterOnAFullDisk, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeFileWriter, CopyFailsOnAFullDiskAndKeepsTheTarget)
{
    SmallDisk disk;
    QTemporaryDir elsewhere;
    // The source lies outside the small disk, so it takes none of the room that is cut below;
    // 30000 bytes then meet 8192.
    const QString source = elsewhere.filePath(QStringLiteral("source"));
    ASSERT_TRUE(SafeFileWriter::WriteAll(source, pattern(30000)));
    const QString target = disk.FilePath(QStringLiteral("copy"));
    ASSERT_TRUE(SafeFileWriter::WriteAll(target, "old"));
    {
        auto full = disk.LeaveRoom(8192);
        QString error;
        EXPECT_FALSE(SafeFileWriter::Copy(source, target, &error));
        EXPECT_TRUE(toldInChinese(error));
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(filesIn(disk.Path()), QStringList{QStringLiteral("copy")});
    ASSERT_TRUE(SafeFileWriter::Copy(source, target));
    EXPECT_EQ(readAll(target), pattern(30000));
}

TEST(SafeFileWriter, AppendThatDoesNotFitLeavesTheFileAsItWas)
{
    SmallDisk disk;
    const QString log = disk.FilePath(QStringLiteral("error.log"));
    ASSERT_TRUE(SafeFileWriter::Append(log, "first line\r\n"));
    {
        auto full = disk.LeaveRoom(4096);
        QString error;
        // Part of the 20000 bytes may fit before the disk is full, yet the log must end exactly
        // where it ended before, with no torn piece of the new text.
        EXPECT_FALSE(SafeFileWriter::Append(log, pattern(20000), &error));
        EXPECT_TRUE(toldInChinese(error));
    }
    EXPECT_EQ(readAll(log), "first line\r\n");
    ASSERT_TRUE(SafeFileWriter::Append(log, "second line\r\n"));
    EXPECT_EQ(readAll(log), "first line\r\nsecond line\r\n");
}

TEST(SafeFileWriter, PermissionsAreSetBeforeTheContentArrives)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(SafeFileWriter::WriteAll(path, "password", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The six bits of group and others. Masking with them leaves out the owner and current-user
    // bits, which Qt reports as well.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_EQ(readAll(path), "password");
}

TEST(FileSystemSync, SyncsAnExistingFolderAndNamesAMissingOne)
{
    SmallDisk disk;
    ASSERT_TRUE(SafeFileWriter::WriteAll(disk.FilePath(QStringLiteral("a.bin")), pattern(100)));
    FileSystemSync there(disk.Path());
    EXPECT_TRUE(there.Sync());
    FileSystemSync nowhere(disk.FilePath(QStringLiteral("missing/folder")));
    QString error;
    // The constructor gives no sign of the missing folder; the failure and its reason come from
    // Sync.
    EXPECT_FALSE(nowhere.Sync(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StagedFileWriter, WritesANewFileWithoutASyncAndNeverReplacesOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entry"));
    // The counter runs on through the whole process and other tests raise it, so only the
    // difference from this start value means anything.
    const quint64 syncs = FileSyncCount();
    {
        StagedFileWriter file(path);
        ASSERT_TRUE(file.create());
        EXPECT_EQ(file.write(pattern(70000)), 70000);
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(readAll(path), pattern(70000));
    EXPECT_EQ(FileSyncCount(), syncs);

    StagedFileWriter again(path);
    // create() refuses a path that is taken, so the committed file from the block above keeps its
    // content.
    EXPECT_FALSE(again.create());
    EXPECT_EQ(again.error(), EEXIST);
    EXPECT_EQ(readAll(path), pattern(70000));

    // One never committed is removed.
    {
        StagedFileWriter dropped(dir.filePath(QStringLiteral("dropped")));
        ASSERT_TRUE(dropped.create());
        dropped.write("part");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dropped"))));

    // The checked writer syncs the file (and QSaveFile once more); a file
    // system sync counts once.
    ASSERT_TRUE(SafeFileWriter::WriteAll(dir.filePath(QStringLiteral("safe")), "x"));
    EXPECT_EQ(FileSyncCount(), syncs + 2);
    FileSystemSync all(dir.path());
    ASSERT_TRUE(all.Sync());
    EXPECT_EQ(FileSyncCount(), syncs + 3);
}

TEST(SafeFileWriter, AMissingFolderIsAFailureNotACrash)
{
    QTemporaryDir dir;
    QString error;
    // WriteAll does not make the parent folders; a caller has to do that first.
    EXPECT_FALSE(SafeFileWriter::WriteAll(dir.filePath(QStringLiteral("no/such/folder/file")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

struct WriteRoad {
    const char* name;
    // The file's mode before the write (0: none there yet).
    mode_t before;
    // Writes `content` to `path`, `source` being a file of mode 0644 to copy from.
    std::function<bool(const QString& path, const QString& source)> write;
    // The expected mode keeps the owner's bits of the replaced file and drops the rest: 0755
    // becomes 0700 and 0644 becomes 0600. A new file gets 0600.
    mode_t after;
};

void PrintTo(const WriteRoad& road, std::ostream* os)
{
    *os << road.name;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // The mask cuts off the file type bits, so 0100600 reads as 0600. A failed stat gives 0, which
    // matches no expected mode in the table.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the process's file mask for one test and puts the former back.
class FileMask {
public:
    explicit FileMask(mode_t mask) : former_(::umask(mask)) {}
    ~FileMask() { ::umask(former_); }
    // A copy would put the former mask back a second time, at the wrong moment.
    FileMask(const FileMask&) = delete;
    FileMask& operator=(const FileMask&) = delete;

private:
    mode_t former_;
};

const WriteRoad kWriteRoads[] = {
    {"WriteAllNew", 0, [](const QString& path, const QString&) { return SafeFileWriter::WriteAll(path, "new"); },
     0600},
    {"WriteAllOverOneEveryoneReads", 0644,
     [](const QString& path, const QString&) { return SafeFileWriter::WriteAll(path, "new"); }, 0600},
    {"WriteAllOverAnExecutable", 0755,
     [](const QString& path, const QString&) { return SafeFileWriter::WriteAll(path, "new"); }, 0700},
    {"CopyNew", 0, [](const QString& path, const QString& source) { return SafeFileWriter::Copy(source, path); },
     0600},
    {"CopyOverOneEveryoneReads", 0644,
     [](const QString& path, const QString& source) { return SafeFileWriter::Copy(source, path); }, 0600},
    {"StagedCopyOfOneEveryoneReads", 0,
     [](const QString& path, const QString& source) { return StagedFileWriter::CopyNew(source, path); }, 0600},
    {"Staged", 0,
     [](const QString& path, const QString&) {
         StagedFileWriter file(path);
         // The chain stops at the first step that fails, and the 3 is the byte count of "new", so
         // a short write counts as a failure.
         return file.create() && file.write("new") == 3 && file.commit();
     },
     0600},
};

class WriteRoadTest : public ::testing::TestWithParam<WriteRoad> {};

} // namespace

// Whatever the process's mask, the mode of a file replaced or of the file
// copied: what is written is its owner's alone.
TEST_P(WriteRoadTest, WritesAFileOnlyItsOwnerReads)
{
    const WriteRoad& road = GetParam();
    // Under this mask a file created with the usual 0666 would come out as 0644, so a result of
    // 0600 has to come from the writer itself.
    const FileMask mask(022);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    ASSERT_TRUE(QFile(source).open(QIODevice::WriteOnly));
    // Set explicitly, so the source's mode does not depend on how the file was created.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
    const QString path = dir.filePath(QStringLiteral("file"));
    // With 0 the path must stay free: the staged writer refuses to replace an existing file.
    if (road.before != 0) {
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), road.before), 0);
    }
    ASSERT_TRUE(road.write(path, source));
    EXPECT_EQ(modeOf(path), road.after);
}

INSTANTIATE_TEST_SUITE_P(Roads, WriteRoadTest, ::testing::ValuesIn(kWriteRoads),
                         [](const auto& info) { return std::string(info.param.name); });
