/*
 * Checks that one process at a time owns a name or a folder and that others can reach the owner.
 * SetUp points XDG_RUNTIME_DIR at a private folder, which the helper process inherits, so both
 * sides look for the lock under the same path. Most tests start the helper, wait for its "ready",
 * then try the lock or post a message and read what the helper prints. The folder lock is tested
 * with several lock objects inside this one process.
 */
#include "FolderLock.h"
#include "InstanceServer.h"
#include "RuntimeFolder.h"
#include "SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own runtime folder, so parallel runs never meet.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        // The XDG rules want a runtime folder that its owner alone can enter.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        previous = qgetenv("XDG_RUNTIME_DIR");
        // Must be set before the helper starts, since a child process gets its environment at that
        // moment.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // The helper runs its event loop until it is killed. It has to be gone before the
        // temporary folder is removed.
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(5000);
        }
        qputenv("XDG_RUNTIME_DIR", previous);
    }

    // The helper prints "ready" after it has the lock and, unless told "nolisten", after it
    // listens, so a test that goes on from here doesn't race with it.
    void startHolder(const QStringList& args)
    {
        holder.start(QStringLiteral(INSTANCE_HOLDER), args);
        ASSERT_TRUE(holder.waitForStarted(5000));
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readLine().trimmed(), "ready");
    }

    QTemporaryDir runtime;
    QByteArray previous;
    QProcess holder;
    const QString name = QStringLiteral("TZarnLoginForm_Zarn2026");
};

} // namespace

TEST_F(SingleInstanceTest, SecondProcessFindsTheLockAndReachesTheRunningWindow)
{
    startHolder({name});
    ipc::SingleInstanceLock second(name);
    EXPECT_FALSE(second.tryLock());

    EXPECT_TRUE(ipc::PostInstanceMessage(name, {ipc::kActivateInstanceMessage, 0, 0}));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    // The helper prints message, wParam and lParam; a text would follow after a blank, and there
    // is none here.
    EXPECT_EQ(holder.readLine().trimmed(), "26264 0 0");
}

TEST_F(SingleInstanceTest, CopyDataCarriesAText)
{
    startHolder({name});
    struct Case {
        const char* text;
        bool taken;
    } const cases[] = {
        {"wang@im.example.com", true},
        {"张三@例子.中国/资源 with blanks", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ipc::InstanceMessage message{ipc::kCopyDataMessage, 0, 0, QString::fromUtf8(c.text)};
        EXPECT_EQ(ipc::PostInstanceMessage(name, message), c.taken);
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        EXPECT_EQ(QString::fromUtf8(holder.readLine().trimmed()), QStringLiteral("74 0 0 ") + QString::fromUtf8(c.text));
    }
    // Too long a text is not sent at all.
    EXPECT_FALSE(ipc::PostInstanceMessage(
        name, {ipc::kCopyDataMessage, 0, 0, QString(int(ipc::kMaxInstanceText) + 1, QLatin1Char('x'))}));
}

TEST_F(SingleInstanceTest, NoWindowListeningIsReported)
{
    startHolder({name, QStringLiteral("nolisten")});
    ipc::SingleInstanceLock second(name);
    EXPECT_FALSE(second.tryLock());
    // The lock is held but nobody listens, so a refused lock alone doesn't mean that a window can
    // be reached.
    EXPECT_FALSE(ipc::PostInstanceMessage(name, {ipc::kActivateInstanceMessage, 0, 0}, 1000));
}

TEST_F(SingleInstanceTest, LockOfADeadProcessIsTakenOver)
{
    startHolder({name});
    holder.kill();
    // A killed process runs no cleanup code of its own, so the lock must come free through its end
    // alone; wait for that before trying.
    holder.waitForFinished(5000);
    ipc::SingleInstanceLock lock(name);
    EXPECT_TRUE(lock.tryLock());
    // Its socket is gone with it.
    EXPECT_FALSE(ipc::PostInstanceMessage(name, {ipc::kActivateInstanceMessage, 0, 0}, 1000));
    // The new owner can listen in its place.
    ipc::InstanceServer server;
    EXPECT_TRUE(server.listen(name));
}

TEST_F(SingleInstanceTest, NamesAreReducedToSafeFileNames)
{
    // Slashes and blanks become "_" and dots stay: "../x/y z" turns into ".._x_y_z", one file name
    // that can't lead out of the runtime folder.
    const QString path = ipc::RuntimePath(QStringLiteral("../x/y z"), QStringLiteral(".lock"));
    EXPECT_TRUE(path.startsWith(runtime.path()));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/.._x_y_z.lock")));
}

// One process holds a folder; another learns from its record how to reach
// it; the record goes with the holder, and a folder reached through a link
// is the same folder.
TEST_F(SingleInstanceTest, AFolderIsHeldByOneAndItsRecordTellsTheOthers)
{
    QTemporaryDir folders;
    const QString data = folders.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(data, folders.filePath(QStringLiteral("link"))));

    ipc::FolderLock holder(data);
    ASSERT_TRUE(holder.tryLock());
    ipc::FolderLock second(folders.filePath(QStringLiteral("link")));
    EXPECT_FALSE(second.tryLock());
    // The record stays empty until the holder sets it, even though the folder is already locked.
    EXPECT_TRUE(second.record().isEmpty());
    // The line break inside the second entry is read back as a blank.
    ASSERT_TRUE(holder.setRecord({QStringLiteral("TZarnLoginForm_Zarn2026"), QStringLiteral("申报\n客户端")}));
    EXPECT_EQ(second.waitForRecord(10000),
              (QStringList{QStringLiteral("TZarnLoginForm_Zarn2026"), QStringLiteral("申报 客户端")}));

    holder.unlock();
    EXPECT_TRUE(second.record().isEmpty());
    EXPECT_TRUE(second.tryLock());
    // Another folder is another lock.
    ipc::FolderLock other(folders.path());
    // This is the parent of the folder that second now holds; a lock doesn't extend to the folders
    // around it.
    EXPECT_TRUE(other.tryLock());
}
