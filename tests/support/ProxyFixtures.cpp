/*
 * Starts the proxies and the polling gateway that tests connect through, each as a child process
 * with its files in a temporary folder. Two of them read a configuration file: their port is
 * chosen first, written into the file, then probed until it accepts a connection. The two Python
 * scripts report their port themselves, in a line starting with "PORT ". A failed start is
 * recorded as a test failure and the constructor still returns. The request logs are read from
 * disk again on each call.
 */
#include "ProxyFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

#ifndef ZARN_SOURCE_DIR
#error ZARN_SOURCE_DIR must name the source tree
#endif

namespace {

const QString kFixtureDir = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/prosody/");

// A template that cannot be opened comes back as an empty string, with no error reported here.
QString ReadTemplate(const QString& name)
{
    QFile file(kFixtureDir + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    // Writing an empty text returns 0 bytes, which still counts as success; only -1 is an error.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

bool WaitForLoopbackPort(quint16 port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The time limit is checked only between tries, and a try takes up to 200 ms plus the 50 ms
    // pause, so the wait can overrun by about that much. A limit of 0 returns false without
    // trying.
    while (timer.elapsed() < timeoutMs) {
        // A new socket for each try; its destructor drops the probe connection.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

DanteProxy::DanteProxy()
{
    // The port has to be known before the start because the configuration file names it.
    port_ = FreeLoopbackPort();
    QString config = ReadTemplate(QStringLiteral("danted.conf.in")).replace(QStringLiteral("@PORT@"), QString::number(port_));
    // Only root may switch users; otherwise dante runs as whoever starts it.
    if (geteuid() != 0)
        config.remove(QStringLiteral("user.privileged: root\n")).remove(QStringLiteral("user.unprivileged: nobody\n"));
    const QString path = dir_.path() + QStringLiteral("/danted.conf");
    EXPECT_TRUE(WriteFile(path, config));
    // The result of Start() is not used here; the port probe below decides whether the proxy is
    // up.
    process_.Start(QStringLiteral("/usr/sbin/danted"),
                   {QStringLiteral("-f"), path, QStringLiteral("-p"), dir_.path() + QStringLiteral("/danted.pid")},
                   QStringLiteral("\x01"), 500);
    if (!WaitForLoopbackPort(port_))
        ADD_FAILURE() << "dante did not start: " << process_.Output().toStdString();
}

Socks4Proxy::Socks4Proxy(const QString& userId, bool refuse)
{
    QStringList arguments{kFixtureDir + QStringLiteral("socks4_proxy.py"), QStringLiteral("--log"),
                          dir_.path() + QStringLiteral("/requests.log")};
    if (!userId.isEmpty())
        arguments << QStringLiteral("--user") << userId;
    if (refuse)
        arguments << QStringLiteral("--refuse");
    const QString ready = process_.Start(QStringLiteral("/usr/bin/python3"), arguments, QStringLiteral("PORT "));
    // Skips the five characters of "PORT ", so "PORT 40123" gives 40123. An empty or unreadable
    // answer converts to 0, which the next check reports.
    port_ = quint16(ready.mid(5).toUInt());
    EXPECT_NE(port_, 0) << "the SOCKS 4 fixture did not start: " << process_.Output().toStdString();
}

QStringList Socks4Proxy::Requests() const
{
    QFile file(dir_.path() + QStringLiteral("/requests.log"));
    // No log file reads as no requests.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ConnectProxy::ConnectProxy(const std::vector<quint16>& connectPorts, const QString& user, const QString& password)
{
    port_ = FreeLoopbackPort();
    QString config = ReadTemplate(QStringLiteral("tinyproxy.conf.in")).replace(QStringLiteral("@PORT@"), QString::number(port_));
    // Ports {5222, 5223} add the lines "ConnectPort 5222" and "ConnectPort 5223" after the
    // template's own text.
    for (quint16 p : connectPorts)
        config += QStringLiteral("ConnectPort %1\n").arg(p);
    if (!user.isEmpty())
        config += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
    const QString path = dir_.path() + QStringLiteral("/tinyproxy.conf");
    EXPECT_TRUE(WriteFile(path, config));
    process_.Start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), path},
                   QStringLiteral("\x01"), 500);
    if (!WaitForLoopbackPort(port_))
        ADD_FAILURE() << "tinyproxy did not start: " << process_.Output().toStdString();
}

HttpPollGateway::HttpPollGateway(quint16 targetPort, const QString& mode, int after)
{
    const QString script = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/httppoll/httppoll.py");
    const QString ready = process_.Start(QStringLiteral("/usr/bin/python3"),
                                         {script, QStringLiteral("--target-port"), QString::number(targetPort), QStringLiteral("--log"),
                                          dir_.path() + QStringLiteral("/bodies.log"), QStringLiteral("--mode"), mode,
                                          QStringLiteral("--after"), QString::number(after)},
                                         QStringLiteral("PORT "));
    port_ = quint16(ready.mid(5).toUInt());
    EXPECT_NE(port_, 0) << "the HTTP polling gateway did not start: " << process_.Output().toStdString();
}

QList<QByteArray> HttpPollGateway::Bodies() const
{
    QFile file(dir_.path() + QStringLiteral("/bodies.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One Python bytes literal a line: b'...' with \\, \', \t, \n, \r and \xNN escapes.
    QList<QByteArray> bodies;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The piece after the last newline is empty and is dropped here. An empty body, logged as
        // b'', is exactly three characters long and is kept as an empty entry.
        if (line.size() < 3)
            continue;
        // Cuts the leading b and quote and the closing quote by position: b'ab' has 5 characters,
        // so 2 are taken from index 2.
        const QByteArray inner = line.mid(2, line.size() - 3);
        QByteArray out;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            const char c = inner[i];
            // A backslash that ends the text has nothing to escape and is copied as it is.
            if (c != '\\' || i + 1 >= inner.size()) {
                out += c;
                continue;
            }
            const char e = inner[++i];
            if (e == 'n')
                out += '\n';
            else if (e == 'r')
                out += '\r';
            else if (e == 't')
                out += '\t';
            else if (e == 'x' && i + 2 < inner.size()) {
                out += char(inner.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else
                out += e;
        }
        bodies << out;
    }
    return bodies;
}
