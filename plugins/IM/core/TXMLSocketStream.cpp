#include "TXMLSocketStream.h"

#include "IMConstants.h"
#include "InternetSettings.h"
#include "TJabberProfile.h"
#include "TSocketThread.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

TXMLSocketStream::TXMLSocketStream(const QString& rootTagName, QObject* parent)
    : TXMLStream(rootTagName, parent), m_keepAlive(new QTimer(this)), m_connectTimeoutMs(IMConst::ConnectTimeoutMs)
{
    m_keepAlive->setInterval(IMConst::KeepAliveIntervalMs);
    connect(m_keepAlive, &QTimer::timeout, this, &TXMLSocketStream::KeepAliveTimer);
}

TXMLSocketStream::~TXMLSocketStream() = default;

void TXMLSocketStream::SetKeepAliveInterval(int ms)
{
    m_keepAlive->setInterval(ms);
}

TSocketThread* TXMLSocketStream::Reader() const
{
    return static_cast<TSocketThread*>(Worker());
}

bool TXMLSocketStream::ReadSystemProxy(const QString& value, TProxySettings& proxy)
{
    QString server = value.trimmed();
    if (server.contains(QLatin1String("://"))) {
        // A URL such as "http://user:secret@proxy:3128/": host and port only.
        const QUrl url(server);
        if (!url.isValid() || url.host().isEmpty())
            return false;
        server = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
    }
    const TIEInternetSettings settings = ParseProxyServerSetting(!server.isEmpty(), server);
    if (!settings.ProxyEnabled)
        return false;
    proxy.Host = settings.ProxyHost;
    bool ok = false;
    const uint port = settings.ProxyPort.toUInt(&ok, 10);
    // A port that does not read leaves the record's port as it was.
    if (ok && port <= 0xFFFF)
        proxy.Port = quint16(port);
    return true;
}

bool TXMLSocketStream::ReadSystemProxy(TProxySettings& proxy)
{
    QString value = qEnvironmentVariable("http_proxy");
    if (value.isEmpty())
        value = qEnvironmentVariable("HTTP_PROXY");
    return ReadSystemProxy(value, proxy);
}

void TXMLSocketStream::Connect(TJabberProfile& profile)
{
    TSocketPlan plan;
    plan.Host = profile.Host.isEmpty() ? profile.Server : profile.Host;
    plan.Port = quint16(profile.Port);
    plan.Domain = profile.Server;
    plan.Tls = profile.ssl;
    plan.CaCertificates = m_caCertificates;
    plan.ConnectTimeoutMs = m_connectTimeoutMs;
    plan.Proxy.Type = profile.SocksType;
    if (profile.SocksType >= TJabberProfile::ProxySocks4 && profile.SocksType <= TJabberProfile::ProxyHttpConnect) {
        plan.Proxy.Host = profile.SocksHost;
        plan.Proxy.Port = quint16(profile.SocksPort);
        plan.Proxy.Auth = profile.SocksAuth;
        plan.Proxy.Username = profile.SocksUsername;
        plan.Proxy.Password = profile.SocksPassword;
    } else if (profile.SocksType == TJabberProfile::ProxySystem) {
        if (ReadSystemProxy(plan.Proxy)) {
            plan.Proxy.Type = TJabberProfile::ProxyHttpConnect;
        } else {
            profile.SocksType = TJabberProfile::ProxyNone;
            plan.Proxy.Type = TJabberProfile::ProxyNone;
        }
    } else {
        plan.Proxy.Type = TJabberProfile::ProxyNone;
    }
    // The TLS library initialises once per process; done here, on the GUI
    // thread, and not inside the first reader thread that happens to need it.
    QSslSocket::supportsSsl();
    auto reader = std::make_unique<TSocketThread>(RootTagName(), plan);
    TSocketThread* raw = reader.get();
    StartWorker(std::move(reader));
    QMetaObject::invokeMethod(raw, &TSocketThread::Run, Qt::QueuedConnection);
}

void TXMLSocketStream::Send(const QString& text)
{
    TSocketThread* reader = Reader();
    if (!reader)
        return;
    DoDataCallback(IMConst::DataSent, text);
    const QByteArray bytes = text.toUtf8();
    QMetaObject::invokeMethod(reader, [reader, bytes] { reader->Write(bytes); }, Qt::QueuedConnection);
    // The next keep-alive comes a full interval after this write.
    if (m_active)
        m_keepAlive->start();
}

void TXMLSocketStream::KeepAliveTimer()
{
    TSocketThread* reader = Reader();
    if (!m_active || !reader)
        return;
    DoDataCallback(IMConst::DataSent, IMConst::KeepAliveText);
    const QByteArray bytes = IMConst::KeepAliveText.toUtf8();
    QMetaObject::invokeMethod(reader, [reader, bytes] { reader->Write(bytes); }, Qt::QueuedConnection);
}

void TXMLSocketStream::Disconnect()
{
    m_keepAlive->stop();
    if (TSocketThread* reader = Reader())
        QMetaObject::invokeMethod(reader, &TSocketThread::Close, Qt::QueuedConnection);
}

void TXMLSocketStream::Closed(const QString& event)
{
    m_keepAlive->stop();
    TXMLStream::Closed(event);
}

void TXMLSocketStream::StreamMessage(int code)
{
    TSocketThread* reader = Reader();
    if (!reader)
        return;
    switch (code) {
    case IMConst::CodeConnected:
        m_localAddress = reader->LocalAddress();
        m_active = true;
        m_keepAlive->start();
        DoCallbacks(IMConst::StreamConnected);
        break;
    case IMConst::CodeError:
    case IMConst::CodeTimeout:
        // The console gets the oldest line it has not shown yet.
        DoDataCallback(IMConst::DataReceived, reader->PopLogLine());
        Closed(code == IMConst::CodeError ? IMConst::StreamCommError : IMConst::StreamCommTimeout);
        break;
    case IMConst::CodeDropped:
        Closed(QString());
        break;
    default:
        TXMLStream::StreamMessage(code);
    }
}
