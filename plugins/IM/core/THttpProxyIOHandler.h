#pragma once

#include "TProxyHandshake.h"

// The CONNECT method of an HTTP proxy (RFC 9110 section 9.3.6): asks for a
// tunnel to host and port and accepts only a 2xx answer, whose header may
// not exceed MaxReplyBytes.
class THttpProxyIOHandler : public TProxyHandshake
{
public:
    static constexpr qsizetype MaxReplyBytes = 8192;

    THttpProxyIOHandler(const QString& host, quint16 port);

    QByteArray Request() const override;
    Result Feed(QByteArray& buffer) override;
    QString ClosedError() const override;

private:
    QString m_host;
    quint16 m_port;
};
