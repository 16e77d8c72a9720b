/*
 * Checks that replacing a folder is all or nothing. The sequence is Stage, write into the returned
 * path, Swap, Commit; a YearFolderSwap destroyed before Commit must restore the old contents and
 * remove what it staged. The swap objects therefore live in inner blocks, and the checks come
 * after those have closed.
 */
#include "YearFolderSwap.h"

#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class YearFolderSwapTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Initialized from root, so root has to stay declared above it.
    QString folder = root.filePath(QStringLiteral("2008"));

    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing file and an empty one both read as empty.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList entries() const
    {
        // Hidden entries are listed too, so a staging or backup folder with a leading dot would be
        // noticed.
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    void SetUp() override
    {
        QDir().mkpath(folder);
        write(folder + QStringLiteral("/tables.db"), "old");
    }
};

TEST_F(YearFolderSwapTest, CommittedSwapKeepsTheNewFolderOnly)
{
    {
        YearFolderSwap swap(folder);
        write(swap.Stage(false) + QStringLiteral("/tables.db"), "new");
        swap.Swap();
        swap.Commit();
    }
    EXPECT_EQ(read(folder + QStringLiteral("/tables.db")), "new");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("2008")});
}

TEST_F(YearFolderSwapTest, FailureAfterTheSwapPutsTheOldFolderBack)
{
    try {
        YearFolderSwap swap(folder);
        write(swap.Stage(true) + QStringLiteral("/tables.db"), "new");
        swap.Swap();
        EXPECT_EQ(read(folder + QStringLiteral("/tables.db")), "new");
        // Unwinding destroys the swap before the handler runs, so the old folder is already back
        // when the checks below start.
        throw TZarnException(QStringLiteral("later step failed"));
    } catch (const TZarnException&) {
    }
    EXPECT_EQ(read(folder + QStringLiteral("/tables.db")), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("2008")});
}

TEST_F(YearFolderSwapTest, FailureBeforeTheSwapRemovesWhatWasStaged)
{
    {
        YearFolderSwap swap(folder);
        write(swap.Stage(false) + QStringLiteral("/tables.db"), "new");
    }
    EXPECT_EQ(read(folder + QStringLiteral("/tables.db")), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("2008")});
}

// A year folder that is a link to a folder elsewhere stays a link: each way
// of the swap leaves its contents in the linked folder, never a folder of
// its own in the link's place, and nothing hidden behind.
TEST_F(YearFolderSwapTest, ALinkedFolderKeepsItsPlace)
{
    // The three flags choose how far a swap gets. The last row stages nothing and still commits,
    // which empties the linked folder but keeps the link.
    struct Case {
        const char* name;
        bool stage;
        bool swap;
        bool commit;
        QStringList left;      // in the linked folder
        QByteArray tables;     // tables.db there
    };
    const Case cases[] = {
        {"committed", true, true, true, {QStringLiteral("tables.db")}, "new"},
        {"failed after the swap", true, true, false, {QStringLiteral("kept.dat"), QStringLiteral("tables.db")}, "old"},
        {"failed before the swap", true, false, false, {QStringLiteral("kept.dat"), QStringLiteral("tables.db")}, "old"},
        {"removed", false, true, true, {}, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir elsewhere;
        write(elsewhere.filePath(QStringLiteral("tables.db")), "old");
        // This file has no counterpart in the staged folder, so it shows whether the old contents
        // were replaced as a whole or brought back as a whole.
        write(elsewhere.filePath(QStringLiteral("kept.dat")), "kept");
        // On the first pass this clears the real folder made by SetUp, making room for the link.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
        {
            YearFolderSwap swap(folder);
            if (c.stage)
                write(swap.Stage(false) + QStringLiteral("/tables.db"), "new");
            if (c.swap)
                swap.Swap();
            if (c.commit)
                swap.Commit();
        }
        EXPECT_TRUE(QFileInfo(folder).isSymLink());
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  c.left);
        EXPECT_EQ(read(elsewhere.filePath(QStringLiteral("tables.db"))), c.tables);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("2008")});
        // The link is removed while its target still exists, so that the next pass does not run
        // its recursive removal through it.
        QFile::remove(folder);
    }
}

} // namespace
