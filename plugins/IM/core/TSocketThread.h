#pragma once

#include "TParseThread.h"
#include "TProxySettings.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslCertificate>
#include <memory>

class QSslSocket;
class QTimer;
class TProxyHandshake;

// What one socket connection needs, settled on the GUI thread before the
// worker starts.
struct TSocketPlan
{
    QString Host;        // where the XMPP stream goes
    quint16 Port = 0;
    QString Domain;      // the server's domain: the name its certificate must carry
    bool Tls = false;    // TLS from the first byte (RFC 6120 and XEP-0368 direct TLS)
    TProxySettings Proxy;
    QList<QSslCertificate> CaCertificates;  // trusted besides the system's
    int ConnectTimeoutMs = 0;
};

// The reader of a socket stream: on its own thread it connects (through the
// proxy and TLS), reads and feeds the framer. Writes arrive as queued calls.
class TSocketThread : public TParseThread
{
    Q_OBJECT
public:
    TSocketThread(const QString& rootTagName, const TSocketPlan& plan);
    ~TSocketThread() override;

public slots:
    void Run();
    void Write(const QByteArray& bytes);
    // An orderly close from our side; ends in 8031.
    void Close();
    void Stop() override;

protected:
    void ResumeReading() override;

private:
    enum class Phase { Idle, Connecting, Tunnel, Tls, Open };

    void OnConnected();
    void OnReadyRead();
    void OnError(QAbstractSocket::SocketError error);
    void OnDisconnected();
    void OnTimeout();
    void StartTls();
    void Opened();
    void ReadAvailable();
    // Reports the code once, with its text, and drops the socket.
    void Finish(int code, const QString& text);
    std::unique_ptr<TProxyHandshake> MakeHandshake(QString* error) const;

    TSocketPlan m_plan;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<QSslSocket> m_socket;
    std::unique_ptr<QTimer> m_connectTimer;
    std::unique_ptr<TProxyHandshake> m_handshake;
    QByteArray m_tunnelReply;
    QByteArray m_pendingWrites;
    QString m_tlsErrors;
};
