// The real program, started as a user starts it, on a fresh temporary root.
#include "TableDatabase.h"
#include "TempRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZARN_ROOT"), root.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path() + QStringLiteral("/config"));
        // A screen wide enough that the start-up check has nothing to say.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=" ZARN_SOURCE_DIR "/tests/support/offscreen-screen.json"));
    }
    void TearDown() override
    {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void start(QProcess& process)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZARN_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The login window listens once the program is up.
    bool waitUntilListening(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        const QString socket = runtime.path() + QStringLiteral("/TZarnLoginForm_Zarn2026.sock");
        while (timer.elapsed() < timeoutMs) {
            if (QFile::exists(socket))
                return true;
            if (first.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    TempRoot root;
    QTemporaryDir runtime;
    QProcessEnvironment environment;
    QProcess first;
    QProcess second;
};

} // namespace

TEST_F(ProgramTest, FirstStartSeedsTheRootAndShowsItsWindow)
{
    root.writeFile(QStringLiteral("bin/leftover.tmp"), "x");
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe_new"), "new loader");
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(tabledb::Database::filePathIn(root.folder(QStringLiteral("data")))));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("bin/leftover.tmp")));
    EXPECT_TRUE(QFile::exists(root.path() + QStringLiteral("bin/ZarnLoader.exe")));
}

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndEnds)
{
    start(first);
    ASSERT_TRUE(waitUntilListening(60000)) << first.readAllStandardError().toStdString();

    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first instance ends normally and leaves its lock free for the next start.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    start(second);
    EXPECT_FALSE(second.waitForFinished(3000));
    EXPECT_EQ(second.state(), QProcess::Running);
}

TEST_F(ProgramTest, DamagedDatabaseEndsTheStartWithAnErrorNamingTheFile)
{
    const QString file = tabledb::Database::filePathIn(root.folder(QStringLiteral("data")));
    root.writeFile(QStringLiteral("data/") + QLatin1String(tabledb::Database::kFileName), QByteArray(8192, 'z'));
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    // The message box waits for the user; stderr already tells what failed.
    QElapsedTimer timer;
    timer.start();
    QByteArray err;
    while (timer.elapsed() < 30000 && !err.contains('\n')) {
        first.waitForReadyRead(500);
        err += first.readAllStandardError();
    }
    EXPECT_TRUE(QString::fromLocal8Bit(err).contains(file)) << err.toStdString();
}
