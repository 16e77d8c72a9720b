/*
 * Builds one SOCKS 4 connect request and judges the proxy's one reply. The constructor chosen
 * decides the variant: an address leaves the host name empty, a host name sets the marker address,
 * and Request looks only at whether that name is empty. Feed keeps no state between calls, since a
 * short reply stays in the caller's buffer.
 */
#include "TSocks4Handshake.h"

#include <QtEndian>

namespace {
constexpr char kVersion = 4;
constexpr char kConnect = 1;
constexpr quint8 kGranted = 90;
// The address 0.0.0.1 tells a 4A proxy that a host name follows.
constexpr quint32 kSocks4AMarker = 1;
} // namespace

TSocks4Handshake::TSocks4Handshake(const QHostAddress& address, quint16 port, const QString& userId)
    : m_ipv4(address.toIPv4Address()), m_port(port), m_userId(userId)
{
}

TSocks4Handshake::TSocks4Handshake(const QString& hostName, quint16 port, const QString& userId)
    : m_ipv4(kSocks4AMarker), m_hostName(hostName), m_port(port), m_userId(userId)
{
}

QByteArray TSocks4Handshake::Request() const
{
    QByteArray request;
    request += kVersion;
    request += kConnect;
    char field[4];
    // The port goes out in network order: 5222 is 0x1466, sent as 0x14 0x66.
    qToBigEndian(m_port, field);
    request.append(field, 2);
    qToBigEndian(m_ipv4, field);
    request.append(field, 4);
    request += m_userId.toLocal8Bit();
    request += '\0';
    if (!m_hostName.isEmpty()) {
        request += m_hostName.toUtf8();
        request += '\0';
    }
    return request;
}

TProxyHandshake::Result TSocks4Handshake::Feed(QByteArray& buffer)
{
    if (buffer.size() < 8)
        return Result::NeedMore;
    const quint8 version = quint8(buffer[0]);
    const quint8 code = quint8(buffer[1]);
    // Only the 8 reply bytes go; what follows them belongs to the tunnel and stays in the buffer.
    buffer.remove(0, 8);
    if (version != 0)
        return Fail(QStringLiteral("SOCKS 4 proxy sent a reply of version %1").arg(version));
    if (code != kGranted)
        return Fail(QStringLiteral("SOCKS 4 proxy refused the connection (code %1)").arg(code));
    return Result::Done;
}

QString TSocks4Handshake::ClosedError() const
{
    return QStringLiteral("SOCKS 4 proxy closed the connection");
}
