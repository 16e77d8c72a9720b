// The servers a fixture starts end with the test process that started them,
// even when that process crashes: a run that dies leaves no server holding
// its port behind.
#include "ChildLifetime.h"
#include "ProsodyServer.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* const kRoleVariable = "ZARN_LIFETIME_CHILD";

// The processes this process started, from every thread's list.
QList<qint64> OwnChildren()
{
    QList<qint64> pids;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks + u'/' + task + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : list.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                pids << pid.trimmed().toLongLong();
    }
    return pids;
}

// True once the process is gone (or was never there), within `ms`. One
// that stays is killed, so that a failing run leaves nothing behind either.
bool EndsWithin(qint64 pid, int ms)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd watch{fd, POLLIN, 0};
    const bool ended = ::poll(&watch, 1, ms) == 1;
    if (!ended)
        ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    ::close(fd);
    return ended;
}

struct Case
{
    const char* name;
    int servers;  // processes the child starts
};

class ServerLifetimeTest : public ::testing::TestWithParam<Case>
{
};

// Run by the test below in a process of its own: starts the servers, names
// them, and crashes.
TEST(ServerLifetimeChild, DISABLED_StartsServersAndCrashes)
{
    const QByteArray role = qgetenv(kRoleVariable);
    std::unique_ptr<ProsodyServer> prosody;
    std::unique_ptr<XmppComponent> component;
    QProcess xvfb;
    if (role == "prosody") {
        prosody = std::make_unique<ProsodyServer>();
        ASSERT_TRUE(prosody->Started());
        component = std::make_unique<XmppComponent>(*prosody);
        ASSERT_TRUE(component->Started());
    } else if (role == "xvfb") {
        EndWithTestProcess(xvfb);
        ASSERT_FALSE(StartXvfb(xvfb, QStringLiteral("320x240x24")).isEmpty());
    } else {
        FAIL() << "unknown role " << role.toStdString();
    }
    for (qint64 pid : OwnChildren())
        std::printf("PID %lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    std::abort();
}

TEST_P(ServerLifetimeTest, ServersEndWhenTheTestProcessCrashes)
{
    const Case& c = GetParam();
    // The child's data folders go inside this one, which goes with the test.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(c.name));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    QProcess child;
    EndWithTestProcess(child);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ServerLifetimeChild.DISABLED_StartsServersAndCrashes")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(90000)) << child.readAll().toStdString();
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString() << child.readAllStandardError().toStdString();
    QList<qint64> servers;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("PID "))
            servers << line.mid(4).toLongLong();
    ASSERT_EQ(servers.size(), c.servers) << output.toStdString();
    for (qint64 pid : servers)
        EXPECT_TRUE(EndsWithin(pid, 15000)) << "server " << pid << " outlived its test process";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ServerLifetimeTest, ::testing::Values(Case{"prosody", 2}, Case{"xvfb", 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
