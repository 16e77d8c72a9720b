#pragma once

#include "TProxyHandshake.h"

#include <QHostAddress>

// SOCKS 4 and its 4A extension (the proxy resolves the host name): one
// CONNECT request, one 8-byte reply whose code 90 grants the tunnel.
class TSocks4Handshake : public TProxyHandshake
{
public:
    // SOCKS 4: the IPv4 address of the target.
    TSocks4Handshake(const QHostAddress& address, quint16 port, const QString& userId);
    // SOCKS 4A: the proxy resolves the host name.
    TSocks4Handshake(const QString& hostName, quint16 port, const QString& userId);

    QByteArray Request() const override;
    Result Feed(QByteArray& buffer) override;
    QString ClosedError() const override;

private:
    quint32 m_ipv4 = 0;
    QString m_hostName;
    quint16 m_port;
    QString m_userId;
};
