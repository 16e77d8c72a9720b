#include "ImTestSupport.h"
#include "ProsodyServer.h"
#include "ProxyFixtures.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#ifndef ZARN_IM_PROBE
#error ZARN_IM_PROBE must name the probe program
#endif

namespace {

struct ProbeRun
{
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
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(ZARN_IM_PROBE), arguments + QStringList{QStringLiteral("--deadline"), QStringLiteral("20000")});
    ProbeRun run;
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
    file.close();
    const ProbeRun run = RunProbe({"--prefs", prefs, "--profile", "local", "--keepalive", "100", "--stay", "450", "--verbose"},
                                  root.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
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

} // namespace
