/*
 * Carries one stream connection from connect to close as a chain of socket signals, with m_phase
 * saying how far it has come. Run starts the connection; OnConnected goes on to the proxy's
 * handshake, if there is one, then to StartTls and Opened, and from there ReadAvailable pushes
 * bytes to the framer. The same signal means different things in different phases, so the phase
 * has to be set before the step that can raise it. Failures and closes end in Finish, which
 * reports once and aborts the socket.
 */
#include "TSocketThread.h"

#include "IMConstants.h"
#include "THttpProxyIOHandler.h"
#include "TJabberProfile.h"
#include "TSocks4Handshake.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

namespace {
// Qt's own read buffer; with reading paused the kernel's buffers fill and
// TCP slows the server down.
constexpr qint64 kReadBufferBytes = 64 * 1024;
} // namespace

TSocketThread::TSocketThread(const QString& rootTagName, const TSocketPlan& plan)
    : TParseThread(rootTagName), m_plan(plan)
{
}

TSocketThread::~TSocketThread() = default;

// A null result with an empty error means that no handshake of our own is needed; with an error
// set, Run gives up before connecting.
std::unique_ptr<TProxyHandshake> TSocketThread::MakeHandshake(QString* error) const
{
    const TProxySettings& proxy = m_plan.Proxy;
    const QString userId = proxy.Auth ? proxy.Username : QString();
    switch (proxy.Type) {
    case TJabberProfile::ProxySocks4: {
        // SOCKS 4 carries an IPv4 address: the client resolves the name.
        QHostAddress address(m_plan.Host);
        // An IPv4 literal is used as it stands. A name or an IPv6 literal is looked up, which
        // blocks this thread, and the first IPv4 result is taken.
        if (address.protocol() != QAbstractSocket::IPv4Protocol) {
            const QHostInfo info = QHostInfo::fromName(m_plan.Host);
            address = QHostAddress();
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a;
                    break;
                }
        }
        if (address.isNull()) {
            *error = QStringLiteral("No IPv4 address for %1").arg(m_plan.Host);
            return nullptr;
        }
        return std::make_unique<TSocks4Handshake>(address, m_plan.Port, userId);
    }
    case TJabberProfile::ProxySocks4A:
        return std::make_unique<TSocks4Handshake>(m_plan.Host, m_plan.Port, userId);
    case TJabberProfile::ProxyHttpConnect:
        return std::make_unique<THttpProxyIOHandler>(m_plan.Host, m_plan.Port);
    default:
        return nullptr;
    }
}

void TSocketThread::Run()
{
    // The socket and timer are made here rather than in the constructor because Qt objects belong
    // to the thread that creates them.
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_connectTimer = std::make_unique<QTimer>();
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer.get(), &QTimer::timeout, this, &TSocketThread::OnTimeout);
    connect(m_socket.get(), &QAbstractSocket::connected, this, &TSocketThread::OnConnected);
    connect(m_socket.get(), &QIODevice::readyRead, this, &TSocketThread::OnReadyRead);
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, &TSocketThread::OnError);
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, &TSocketThread::OnDisconnected);
    connect(m_socket.get(), &QSslSocket::encrypted, this, &TSocketThread::Opened);
    // The errors are only noted, not ignored, so Qt fails the handshake; OnError then prefers
    // these texts to the socket's general one.
    connect(m_socket.get(), &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        m_tlsErrors = texts.join(QStringLiteral("; "));
    });

    if (m_plan.Tls) {
        // TLS 1.2 or later with the certificate and the host name verified:
        // the password travels inside this connection.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_plan.CaCertificates.isEmpty())
            tls.addCaCertificates(m_plan.CaCertificates);
        m_socket->setSslConfiguration(tls);
        // Without this Qt would check the certificate against the host it connected to, which
        // behind a SOCKS 4 or HTTP proxy is the proxy itself.
        m_socket->setPeerVerifyName(m_plan.Domain);
    }

    m_phase = Phase::Connecting;
    // The timer runs until Opened stops it, so one limit covers connecting, the proxy and TLS
    // together. Zero or less starts no timer.
    if (m_plan.ConnectTimeoutMs > 0)
        m_connectTimer->start(m_plan.ConnectTimeoutMs);
    const TProxySettings& proxy = m_plan.Proxy;
    if (proxy.Type == TJabberProfile::ProxySocks5) {
        // Qt speaks SOCKS 5 (RFC 1928, user name and password by RFC 1929)
        // and lets the proxy resolve the host name.
        m_socket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, proxy.Host, proxy.Port,
                                         proxy.Auth ? proxy.Username : QString(),
                                         proxy.Auth ? proxy.Password : QString()));
        m_socket->connectToHost(m_plan.Host, m_plan.Port);
        return;
    }
    // Keeps an application-wide Qt proxy out of the way: the handshake below needs a plain
    // connection to the proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    QString error;
    m_handshake = MakeHandshake(&error);
    if (!error.isEmpty()) {
        Finish(IMConst::CodeError, IMConst::ErrExceptionPrefix + error);
        return;
    }
    if (m_handshake)
        m_socket->connectToHost(proxy.Host, proxy.Port);
    else
        m_socket->connectToHost(m_plan.Host, m_plan.Port);
}

void TSocketThread::OnConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_handshake) {
        m_phase = Phase::Tunnel;
        const QByteArray request = m_handshake->Request();
        if (m_socket->write(request) != request.size()) {
            Finish(IMConst::CodeError, IMConst::ErrExceptionPrefix + IMConst::ErrHttpProxySend);
            return;
        }
    } else {
        StartTls();
    }
}

void TSocketThread::StartTls()
{
    if (!m_plan.Tls) {
        Opened();
        return;
    }
    // Set before the handshake starts, so that a failure is reported as one of TLS. Success comes
    // back through the encrypted signal to Opened.
    m_phase = Phase::Tls;
    m_socket->startClientEncryption();
}

void TSocketThread::Opened()
{
    if (Ended() || m_phase == Phase::Open)
        return;
    m_phase = Phase::Open;
    m_connectTimer->stop();
    SetLocalAddress(m_socket->localAddress().toString());
    PostStreamCode(IMConst::CodeConnected);
    // Writes that came in too early go out now, in the order they arrived.
    if (!m_pendingWrites.isEmpty()) {
        m_socket->write(m_pendingWrites);
        m_pendingWrites.clear();
    }
    // Bytes may have arrived while the phase was not yet Open, and their readyRead was passed
    // over; without this call they would wait for the next one.
    ReadAvailable();
}

void TSocketThread::OnReadyRead()
{
    if (m_phase == Phase::Tunnel) {
        // The reply may come in pieces, so Feed is given all of it gathered so far, not just the
        // newest bytes.
        m_tunnelReply += m_socket->readAll();
        switch (m_handshake->Feed(m_tunnelReply)) {
        case TProxyHandshake::Result::NeedMore:
            return;
        case TProxyHandshake::Result::Failed:
            Finish(IMConst::CodeError, IMConst::ErrExceptionPrefix + m_handshake->Error());
            return;
        case TProxyHandshake::Result::Done:
            // An XMPP server speaks only after the client's stream header, so
            // nothing can follow the proxy's reply yet.
            m_tunnelReply.clear();
            StartTls();
            return;
        }
    }
    if (m_phase == Phase::Open)
        ReadAvailable();
}

void TSocketThread::ReadAvailable()
{
    // The conditions are tested before each read because a Push can end the stream or lead to a
    // pause. Bytes left unread stay in the socket's buffer.
    while (!Ended() && m_socket && m_socket->bytesAvailable() > 0 && !ReadingPaused()) {
        const QByteArray bytes = m_socket->read(kReadBufferBytes);
        if (!Push(bytes)) {
            Finish(IMConst::CodeError, ErrorText());
            return;
        }
    }
}

// Qt need not signal readyRead again for bytes it already holds, so reading is taken up here.
void TSocketThread::ResumeReading()
{
    if (m_phase == Phase::Open)
        ReadAvailable();
}

void TSocketThread::OnError(QAbstractSocket::SocketError error)
{
    if (Ended())
        return;
    switch (m_phase) {
    case Phase::Open:
        // A close by the server on an open stream is an end, not an error: OnDisconnected reads
        // what is left and reports it as dropped.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            OnDisconnected();
            return;
        }
        Finish(IMConst::CodeError, m_socket->errorString());
        return;
    case Phase::Tunnel:
        Finish(IMConst::CodeError, IMConst::ErrExceptionPrefix +
                                       (error == QAbstractSocket::RemoteHostClosedError ? m_handshake->ClosedError()
                                                                                        : m_socket->errorString()));
        return;
    case Phase::Tls:
        Finish(IMConst::CodeError,
               IMConst::ErrExceptionPrefix + (m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors));
        return;
    // Reached while still connecting. Qt's own SOCKS 5 negotiation also falls in this phase, hence
    // the proxy errors below.
    default:
        if (error == QAbstractSocket::SocketTimeoutError)
            Finish(IMConst::CodeTimeout, IMConst::ErrNotListening);
        else if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::HostNotFoundError ||
                 error == QAbstractSocket::NetworkError || error == QAbstractSocket::ProxyConnectionRefusedError ||
                 error == QAbstractSocket::ProxyNotFoundError)
            Finish(IMConst::CodeError, IMConst::ErrCouldNotConnect);
        else
            Finish(IMConst::CodeError, IMConst::ErrExceptionPrefix + m_socket->errorString());
    }
}

void TSocketThread::OnDisconnected()
{
    if (Ended())
        return;
    // A close before the stream is open counts as a failure of the current phase. OnError calls
    // back here only in the Open phase, so the two cannot loop.
    if (m_phase != Phase::Open) {
        OnError(QAbstractSocket::RemoteHostClosedError);
        return;
    }
    // What arrived before the close still counts.
    while (m_socket->bytesAvailable() > 0)
        if (!Push(m_socket->read(kReadBufferBytes))) {
            Finish(IMConst::CodeError, ErrorText());
            return;
        }
    // The loop above reads on even when reading is paused, since Finish aborts the socket and
    // unread bytes would be lost.
    Finish(IMConst::CodeDropped, QStringLiteral("The connection was closed."));
}

void TSocketThread::OnTimeout()
{
    if (m_phase != Phase::Open && !Ended())
        Finish(IMConst::CodeTimeout, IMConst::ErrNotListening);
}

void TSocketThread::Write(const QByteArray& bytes)
{
    if (Ended())
        return;
    // Sent any earlier, the bytes could land in the middle of the proxy's handshake or leave
    // before encryption begins.
    if (m_phase == Phase::Open)
        m_socket->write(bytes);
    else
        m_pendingWrites += bytes;
}

void TSocketThread::Close()
{
    if (Ended())
        return;
    // Qt first sends what is still buffered, then emits disconnected, and OnDisconnected makes the
    // report. Before the Open phase there is nothing to wait for, and held writes are discarded
    // unsent.
    if (m_phase == Phase::Open) {
        m_socket->disconnectFromHost();
        return;
    }
    Finish(IMConst::CodeDropped, QStringLiteral("The connection was closed."));
}

void TSocketThread::Finish(int code, const QString& text)
{
    // The framer may have reported already (a broken or closed stream).
    if (!Ended()) {
        // Until the tunnel stands every failure is the proxy's road: it
        // was not reached, refused, or could not reach the server.
        if (code != IMConst::CodeDropped && m_plan.Proxy.Type != TJabberProfile::ProxyNone &&
            (m_phase == Phase::Connecting || m_phase == Phase::Tunnel))
            SetEndCause(TStreamEnd::ProxyFailed);
        // Cause and text are set before the code is posted. With a SOCKS 4 proxy, a refused
        // connection gets ProxyFailed, but a bad certificate does not, as the phase is Tls by
        // then.
        SetErrorText(text);
        PostStreamCode(code);
    }
    if (m_connectTimer)
        m_connectTimer->stop();
    if (m_socket) {
        // Unhooked first because abort can emit disconnected and re-enter this class. The socket
        // object is kept until Stop, since Finish may be running inside one of its signals.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Destroying a connected socket can emit disconnected too, so it is unhooked before the reset. The
// null checks in ReadAvailable and Finish cover calls that come after this.
void TSocketThread::Stop()
{
    TParseThread::Stop();
    if (m_socket)
        m_socket->disconnect(this);
    m_socket.reset();
    m_connectTimer.reset();
}
