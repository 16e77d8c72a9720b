#pragma once

// What the messaging roads through the program share: the two users' stored
// passwords, a relay in front of Prosody the test can cut, and wang played
// by the probe program.
#include "ProsodyServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

inline constexpr int kWaitMs = 30000;
inline const QString kDemoStored = QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229");
inline const QString kWangStored = QStringLiteral("E08392BB89DEDB8ED6FB298F8E729C15");

// A loopback relay in front of Prosody whose connections the test can cut,
// as a network failure would. It listens on an even port: an odd one would
// mean TLS to the messaging page.
class Relay : public QObject {
public:
    explicit Relay(quint16 target) : target_(target)
    {
        // The system hands out odd ports for listening: try the even neighbours.
        for (int i = 0; i < 50 && !server_.isListening(); ++i) {
            if (!server_.listen(QHostAddress::LocalHost, 0))
                continue;
            const quint16 odd = server_.serverPort();
            if (odd % 2 == 0)
                break;
            server_.close();
            server_.listen(QHostAddress::LocalHost, quint16(odd + 1));
        }
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                auto* upstream = new QTcpSocket(client);
                upstream->connectToHost(QHostAddress::LocalHost, target_);
                connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::connected, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                clients_ << client;
                ++accepted;
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    // Every connection ends at once.
    void Cut()
    {
        for (const QPointer<QTcpSocket>& client : std::as_const(clients_))
            if (client)
                client->abort();
        clients_.clear();
    }
    int accepted = 0;

private:
    quint16 target_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> clients_;
};

// wang played by the probe, with the presence asked for, until stopped.
class WangProbe {
public:
    WangProbe(const ProsodyServer& prosody, const QString& root, const QStringList& presence)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARN_ROOT"), root);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(ZARN_IM_PROBE),
                       QStringList{"--server", prosody.Domain(), "--host", "127.0.0.1", "--port", QString::number(prosody.C2SPort()),
                                   "--user", "wang", "--password", kWangStored, "--stay", "120000", "--deadline", "130000"} +
                           presence);
    }
    ~WangProbe() { Stop(); }
    bool WaitOnline()
    {
        QElapsedTimer timer;
        timer.start();
        while (!output_.contains("/session/presence") && timer.elapsed() < kWaitMs && process_.state() != QProcess::NotRunning) {
            QTest::qWait(20);
            output_ += process_.readAll();
        }
        return output_.contains("/session/presence");
    }
    // The probe ends without saying goodbye: the server tells the contacts.
    void Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QByteArray output_;

private:
    QProcess process_;
};
