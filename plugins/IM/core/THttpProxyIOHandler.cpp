#include "THttpProxyIOHandler.h"

#include "IMConstants.h"

#include <QRegularExpression>

THttpProxyIOHandler::THttpProxyIOHandler(const QString& host, quint16 port) : m_host(host), m_port(port) {}

QByteArray THttpProxyIOHandler::Request() const
{
    // The request carries no credentials.
    const QByteArray target = m_host.toLocal8Bit() + ':' + QByteArray::number(m_port);
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
}

TProxyHandshake::Result THttpProxyIOHandler::Feed(QByteArray& buffer)
{
    // The header ends at an empty line: a line break (CR LF or a lone LF)
    // directly followed by another.
    qsizetype end = -1;
    for (qsizetype i = 0; i < buffer.size() && end < 0; ++i) {
        if (buffer[i] != '\n')
            continue;
        qsizetype next = i + 1;
        if (next < buffer.size() && buffer[next] == '\r')
            ++next;
        if (next < buffer.size() && buffer[next] == '\n')
            end = next + 1;
    }
    if (end < 0)
        return buffer.size() > MaxReplyBytes
                   ? Fail(QStringLiteral("HTTP proxy reply header longer than %1 bytes").arg(MaxReplyBytes))
                   : Result::NeedMore;
    if (end > MaxReplyBytes)
        return Fail(QStringLiteral("HTTP proxy reply header longer than %1 bytes").arg(MaxReplyBytes));
    const QString statusLine = QString::fromLatin1(buffer.left(buffer.indexOf('\n'))).trimmed();
    buffer.remove(0, end);
    // A tunnel is open only when the proxy says so; a 407 or any other
    // refusal ends the attempt here instead of sending XML to the proxy.
    static const QRegularExpression status(QStringLiteral(R"(^HTTP/\d\.\d\s+(\d{3})(\s|$))"));
    const QRegularExpressionMatch m = status.match(statusLine);
    if (!m.hasMatch())
        return Fail(QStringLiteral("HTTP proxy sent no status line: %1").arg(statusLine.left(200)));
    if (!m.captured(1).startsWith(u'2'))
        return Fail(QStringLiteral("HTTP proxy refused the tunnel: %1").arg(statusLine.left(200)));
    return Result::Done;
}

QString THttpProxyIOHandler::ClosedError() const
{
    return IMConst::ErrHttpProxyRecv;
}
