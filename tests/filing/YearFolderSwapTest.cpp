#include "YearFolderSwap.h"

#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class YearFolderSwapTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("2008"));

    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList entries() const
    {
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

} // namespace
