#include "ProcessWorkFolder.h"
#include "TemporaryFolderAt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList workFolders(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return !ProcessWorkFolder::IsWorkFolderName(name); });
    return names;
}

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A child process makes a work folder with a file in it and is killed: its
// folder stays, as after a kill or a removal that failed.
void leaveStaleFolder()
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProcessWorkFolder work;
        if (!work.isValid())
            ::_exit(3);
        QFile file(work.path() + QStringLiteral("/ZarnTmp1/rpt/a.txt"));
        QDir().mkpath(QFileInfo(file).path());
        if (!file.open(QIODevice::WriteOnly))
            ::_exit(4);
        file.close();
        ::raise(SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace

// The work folders of processes that are gone are removed at the next
// start; the one in use, other folders of the temporary folder and a link
// of a work folder's name are left as they are.
TEST(ProcessWorkFolderTest, StaleFoldersOfEndedProcessesAreRemoved)
{
    QTemporaryDir temp;
    const TemporaryFolderAt at(temp.path());
    leaveStaleFolder();
    leaveStaleFolder();
    ASSERT_EQ(workFolders(temp.path()).size(), 2);

    ProcessWorkFolder live;
    ASSERT_TRUE(live.isValid());
    writeFile(live.path() + QStringLiteral("/ZarnTmp1/b.txt"));
    writeFile(temp.filePath(QStringLiteral("zarn-abcdef/own.txt")));
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), temp.filePath(QStringLiteral("zarn-work-Link00"))));

    EXPECT_EQ(ProcessWorkFolder::RemoveStale(), 2);
    QStringList left{QFileInfo(live.path()).fileName(), QStringLiteral("zarn-work-Link00")};
    left.sort();
    EXPECT_EQ(workFolders(temp.path()), left);
    EXPECT_TRUE(QFileInfo::exists(live.path() + QStringLiteral("/ZarnTmp1/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("zarn-abcdef/own.txt"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
    EXPECT_EQ(ProcessWorkFolder::RemoveStale(), 0);
}

// A work folder goes with its owner, whatever it holds.
TEST(ProcessWorkFolderTest, AFolderGoesWithItsOwner)
{
    QTemporaryDir temp;
    const TemporaryFolderAt at(temp.path());
    QString path;
    {
        ProcessWorkFolder work;
        ASSERT_TRUE(work.isValid());
        path = work.path();
        EXPECT_EQ(QFileInfo(path).path(), temp.path());
        writeFile(path + QStringLiteral("/ZarnTmp1/rpt/a.txt"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(workFolders(temp.path()).isEmpty());
}
