/*
 * Runs helper servers as child processes and gives tests their port and output.
 * ServerProcess::Start gathers the child's lines until the ready line comes and keeps them for
 * Output. BackendServer builds the fixture's command line on top of it, takes the port from the
 * ready line and reads captures straight from the folder whose path it passed to the script.
 */
#include "ServerProcess.h"

#include "ChildLifetime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

#ifndef ZARN_SOURCE_DIR
#error ZARN_SOURCE_DIR must name the source tree
#endif

ServerProcess::~ServerProcess()
{
    Stop();
}

// An empty result means the program did not start, ended early or gave no ready line in time.
// After a time-out the child keeps running until Stop, and the lines read so far stay available to
// Output.
QString ServerProcess::Start(const QString& program, const QStringList& arguments, const QString& readyPrefix,
                             int timeoutMs)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTestProcess(process_);
    process_.start(program, arguments);
    if (!process_.waitForStarted(timeoutMs))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Lines are drained before the state is checked, so a ready line from a child that has
        // just exited still counts.
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            output_ += line;
            if (line.startsWith(readyPrefix.toUtf8()))
                return QString::fromUtf8(line.trimmed());
        }
        if (process_.state() != QProcess::Running)
            break;
        process_.waitForReadyRead(100);
    }
    return {};
}

void ServerProcess::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QByteArray ServerProcess::Output()
{
    output_ += process_.readAll();
    QByteArray out;
    out.swap(output_);
    return out;
}

quint16 FreeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, so the port is free but not
    // reserved.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

BackendServer::BackendServer(const QString& key) : BackendServer(key, QString()) {}

BackendServer::BackendServer(const QString& key, const QString& taxKey) : BackendServer(key, taxKey, {}) {}

BackendServer::BackendServer(const QString& key, const QString& taxKey, const QStringList& options)
{
    const QString script = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/backend/zarn_backend.py");
    QStringList arguments{script, QStringLiteral("--key"), key, QStringLiteral("--capture-dir"), captures_.path()};
    if (!taxKey.isEmpty())
        arguments << QStringLiteral("--tax-key") << taxKey;
    arguments << options;
    const QString ready = process_.Start(QStringLiteral("/usr/bin/python3"), arguments, QStringLiteral("PORT "));
    // "PORT 8123" gives 8123; an empty ready line gives 0, which the check below reports.
    port_ = quint16(ready.mid(5).toUInt());
    EXPECT_NE(port_, 0) << "the back-end fixture did not start: " << process_.Output().toStdString();
}

QByteArray BackendServer::CapturedBean(int n) const
{
    return CapturedFile(QStringLiteral("%1.xml").arg(n));
}

QByteArray BackendServer::CapturedFile(const QString& name) const
{
    QFile file(captures_.path() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int BackendServer::CapturedGets() const
{
    return int(QDir(captures_.path()).entryList({QStringLiteral("get-*.txt")}, QDir::Files).size());
}
