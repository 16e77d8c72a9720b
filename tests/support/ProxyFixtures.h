#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <vector>

// dante (SOCKS 5 and 4) on a free loopback port, without authentication.
class DanteProxy {
public:
    DanteProxy();
    quint16 Port() const { return port_; }
    QByteArray Log() { return process_.Output(); }

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    quint16 port_ = 0;
};

// The SOCKS 4 / 4A proxy of tests/fixtures/prosody. With a user id it grants
// only requests that carry it; `refuse` refuses everything.
class Socks4Proxy {
public:
    explicit Socks4Proxy(const QString& userId = {}, bool refuse = false);
    quint16 Port() const { return port_; }
    // One line per request: "4" or "4a", host, port, user id.
    QStringList Requests() const;

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    quint16 port_ = 0;
};

// tinyproxy on a free loopback port that opens CONNECT tunnels to the given
// ports; with a user it demands Basic authentication.
class ConnectProxy {
public:
    explicit ConnectProxy(const std::vector<quint16>& connectPorts, const QString& user = {},
                          const QString& password = {});
    quint16 Port() const { return port_; }
    QByteArray Log() { return process_.Output(); }

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    quint16 port_ = 0;
};

// Waits (at most `timeoutMs`) until the loopback port accepts connections.
bool WaitForLoopbackPort(quint16 port, int timeoutMs = 10000);

// The HTTP polling gateway of tests/fixtures/httppoll, relaying to the
// client port of an XMPP server. With a mode it misbehaves from the request
// after `after` on (see the fixture).
class HttpPollGateway {
public:
    explicit HttpPollGateway(quint16 targetPort, const QString& mode = QStringLiteral("normal"), int after = 0);
    quint16 Port() const { return port_; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/http-poll/").arg(port_); }
    // The request bodies in arrival order.
    QList<QByteArray> Bodies() const;

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    quint16 port_ = 0;
};
