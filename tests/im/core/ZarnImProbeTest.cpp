/*
 * Runs the probe program as a child process and judges it from outside, by its exit code and its
 * printed text. RunProbe() starts one run under a temporary root and waits for it; Target() builds
 * the arguments that lead to the Prosody shared by the suite. Exit code 0 goes with a run that did
 * what was asked, 1 with a refused certificate, login or registration, and 2 with an option value
 * the probe does not accept. The last test keeps a second probe running beside the first.
 */
#include "ImTestSupport.h"
#include "ProsodyServer.h"
#include "ProxyFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#ifndef ZARN_IM_PROBE
#error ZARN_IM_PROBE must name the probe program
#endif

namespace {

struct ProbeRun
{
    // Stays -1, with empty output, when the probe did not start or did not finish in time.
    int exitCode = -1;
    QString output;
};

ProbeRun RunProbe(const QStringList& arguments, const QString& root)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARN_ROOT"), root);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    probe.setProcessEnvironment(env);
    // Errors and normal output come back as one text, so the tests have a single string to search.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(ZARN_IM_PROBE), arguments + QStringList{QStringLiteral("--deadline"), QStringLiteral("20000")});
    ProbeRun run;
    // The probe is given a deadline of 20000, so this longer limit is meant for one that hangs.
    // waitForFinished() is also false when the program could not start.
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return run;
    }
    run.exitCode = probe.exitCode();
    run.output = QString::fromUtf8(probe.readAll());
    return run;
}

class Probe : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer();
        dante = new DanteProxy();
    }
    static void TearDownTestSuite()
    {
        delete dante;
        delete prosody;
    }
    QStringList Target(bool tls) const
    {
        QStringList args{QStringLiteral("--server"), prosody->Domain(), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--port"), QString::number(tls ? prosody->TlsPort() : prosody->C2SPort())};
        // --ca-file and its path must stay last: UntrustedCertificateFails drops them with two
        // removeLast() calls.
        if (tls)
            args << QStringLiteral("--ssl") << QStringLiteral("--ca-file") << prosody->CaFile();
        return args;
    }

    TempRoot root;
    static ProsodyServer* prosody;
    static DanteProxy* dante;
};

ProsodyServer* Probe::prosody = nullptr;
DanteProxy* Probe::dante = nullptr;

TEST_F(Probe, PrintsTheServersStreamHeader)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        const ProbeRun run = RunProbe(Target(tls), root.path());
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // Pins the start of the output, so nothing may be printed before these lines, with TLS or
        // without.
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("connected 127.0.0.1\nxml <stream:stream from=\"localhost\"")))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith(QStringLiteral("disconnected\n")));
    }
}

TEST_F(Probe, ThroughSocks5)
{
    const ProbeRun run = RunProbe(Target(true) + QStringList{"--proxy-type", "3", "--proxy-host", "127.0.0.1", "--proxy-port",
                                                             QString::number(dante->Port())},
                                  root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("xml <stream:stream")));
}

TEST_F(Probe, ProfileFromAPreferencesFileAndKeepAlive)
{
    const QString prefs = root.path() + QStringLiteral("ZarnIM.xml");
    QFile file(prefs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<Zarn><profile name='Other'/><profile name='Local'><server>localhost</server>"
                              "<host>127.0.0.1</host><port>%1</port></profile></Zarn>")
                   .arg(prosody->C2SPort())
                   .toUtf8());
    // The text must have left the buffer before the probe opens the file.
    file.close();
    // 'local' finds the profile 'Local', so letter case does not matter, and the profile 'Other'
    // before it must not be taken. A stay of 450 at an interval of 100 leaves room for about four
    // keep-alives.
    const ProbeRun run = RunProbe({"--prefs", prefs, "--profile", "local", "--keepalive", "100", "--stay", "450", "--verbose"},
                                  root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // One blank belongs to the 'sent: ' label and four are the keep-alive itself.
    EXPECT_TRUE(run.output.contains(QStringLiteral("sent:     \n"))) << run.output.toStdString();
}

TEST_F(Probe, UntrustedCertificateFails)
{
    QStringList args = Target(true);
    args.removeLast();
    args.removeLast();  // no CA
    const ProbeRun run = RunProbe(args, root.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("commerror: Exception: "))) << run.output.toStdString();
}

TEST_F(Probe, LogsInOverTls)
{
    // Prosody is shared by the suite, so each test uses account names of its own.
    prosody->AddUser({QStringLiteral("probe1"), QStringLiteral("pr0be")});
    const ProbeRun run = RunProbe(Target(true) + QStringList{"--user", "probe1", "--password", "pr0be"}, root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("/session/connected\n/session/authenticated\n/session/before_presence\n/session/presence\n")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.endsWith(QStringLiteral("/session/disconnected\n")));

    const ProbeRun wrong = RunProbe(Target(true) + QStringList{"--user", "probe1", "--password", "nope"}, root.path());
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.output.contains(QStringLiteral("/session/autherror\n"))) << wrong.output.toStdString();
}

TEST_F(Probe, SendsTheShowAndStatusAskedFor)
{
    prosody->AddUser({QStringLiteral("probe2"), QStringLiteral("pr0be")});
    const ProbeRun run = RunProbe(Target(true) + QStringList{"--user", "probe2", "--password", "pr0be", "--show", "away",
                                                             "--status", "开会", "--verbose"},
                                  root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("sent: <presence><status>开会</status><show>away</show>"))) << run.output.toStdString();

    // busy is not one of XMPP's show values (away, chat, dnd, xa), so the probe stops with a code
    // unlike that of a failed login.
    const ProbeRun bad = RunProbe(Target(true) + QStringList{"--user", "probe2", "--password", "pr0be", "--show", "busy"}, root.path());
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(Probe, RegistersThenLogsIn)
{
    const QStringList args = Target(true) + QStringList{"--register", "--user", "newprobe", "--password", "n3w"};
    const ProbeRun run = RunProbe(args, root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("/session/authenticated\n")));
    // Once more: the account exists now.
    const ProbeRun again = RunProbe(args, root.path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("/session/regerror\n"))) << again.output.toStdString();
}

TEST_F(Probe, TwoProbesExchangeAMessage)
{
    prosody->AddUser({QStringLiteral("pa"), QStringLiteral("a")});
    prosody->AddUser({QStringLiteral("pb"), QStringLiteral("b")});
    QProcess receiver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARN_ROOT"), root.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    // RunProbe() would block until the probe ends, so the receiver is started by hand with the
    // same environment. --expect-messages 1 lets it finish after the one message.
    receiver.start(QStringLiteral(ZARN_IM_PROBE),
                   Target(true) + QStringList{"--user", "pb", "--password", "b", "--resource", "B", "--expect-messages", "1",
                                              "--deadline", "20000"});
    QByteArray receiverOutput;
    QElapsedTimer timer;
    timer.start();
    // The sender may start only when the receiver is online. The loop also ends when the time is
    // up or the receiver has stopped, and the ASSERT after it catches those cases; QProcess kills
    // a child that still runs when the test returns there.
    while (!receiverOutput.contains("/session/presence") && timer.elapsed() < 20000 && receiver.state() != QProcess::NotRunning) {
        receiver.waitForReadyRead(100);
        // Bytes are collected raw and decoded at the end, because a UTF-8 character may be split
        // between two reads.
        receiverOutput += receiver.readAll();
    }
    ASSERT_TRUE(receiverOutput.contains("/session/presence")) << receiverOutput.toStdString();

    // The full address with the resource B names this very receiver.
    const ProbeRun sender = RunProbe(Target(true) + QStringList{"--user", "pa", "--password", "a", "--resource", "A", "--send-to",
                                                                "pb@localhost/B", "--message", "申报表已提交"},
                                     root.path());
    EXPECT_EQ(sender.exitCode, 0) << sender.output.toStdString();
    ASSERT_TRUE(receiver.waitForFinished(20000));
    // Adds what was printed between the loop above and the exit.
    receiverOutput += receiver.readAll();
    EXPECT_EQ(receiver.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(receiverOutput).contains(QStringLiteral("message pa@localhost/A 申报表已提交\n")))
        << receiverOutput.toStdString();
}

} // namespace
