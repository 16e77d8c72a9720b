#pragma once

#include "TProxySettings.h"
#include "TXMLStream.h"

#include <QList>
#include <QSslCertificate>

class QTimer;
class TSocketThread;

// The XML stream over one TCP connection: direct, or through SOCKS 4, 4A or
// 5, an HTTP proxy's CONNECT tunnel or the system's HTTP proxy, optionally
// with TLS from the first byte. While connected it writes a whitespace
// keep-alive after each interval without sending.
class TXMLSocketStream : public TXMLStream
{
    Q_OBJECT
public:
    explicit TXMLSocketStream(const QString& rootTagName, QObject* parent = nullptr);
    ~TXMLSocketStream() override;

    void Connect(TJabberProfile& profile) override;
    void Send(const QString& text) override;
    void Disconnect() override;

    // Certificates trusted for TLS besides the system's.
    void SetCaCertificates(const QList<QSslCertificate>& certificates) { m_caCertificates = certificates; }
    void SetKeepAliveInterval(int ms);
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // The HTTP proxy of the system settings: the "http_proxy" (or
    // "HTTP_PROXY") environment value, either a URL or the rule form
    // "http=host:port;ftp=..."; false when none is set.
    static bool ReadSystemProxy(TProxySettings& proxy);
    // The same from a given value.
    static bool ReadSystemProxy(const QString& value, TProxySettings& proxy);

protected slots:
    void StreamMessage(int code) override;

private:
    void KeepAliveTimer();
    TSocketThread* Reader() const;
    void Closed(const QString& event) override;

    QTimer* m_keepAlive;  // child
    QList<QSslCertificate> m_caCertificates;
    int m_connectTimeoutMs;
};
