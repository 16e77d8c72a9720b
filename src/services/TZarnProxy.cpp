#include "TZarnProxy.h"

#include "SoapClient.h"
#include "TZarnSytemConfig.h"

#include <QNetworkProxyFactory>
#include <QUrl>

TZarnProxy& TZarnProxy::Instance()
{
    static TZarnProxy proxy;
    return proxy;
}

void TZarnProxy::LoadSettings(const TZarnSytemConfig& config)
{
    ProxyType = config.Text(ConfigKey::ProxyType);
    if (ProxyType == QLatin1String("5")) {
        // The desktop's settings reach programs through the environment.
        const QList<QNetworkProxy> system =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://example.invalid/"))));
        const QNetworkProxy first = system.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : system.first();
        Enabled = first.type() == QNetworkProxy::HttpProxy || first.type() == QNetworkProxy::Socks5Proxy;
        Host = Enabled ? first.hostName() : QString();
        Port = Enabled ? QString::number(first.port()) : QString();
    } else {
        Enabled = ProxyType != QLatin1String("0");
        Host = config.Text(ConfigKey::ProxyHost);
        Port = config.Text(ConfigKey::ProxyPort);
    }
    UserName = config.Text(ConfigKey::ProxyUserName);
    Password = config.Text(ConfigKey::ProxyPassword);
    NeedAuthentication = config.Flag(ConfigKey::NeedProxyAuthentication);
}

void TZarnProxy::ApplyTo(SoapClient& client, const QString& taxServiceUrl)
{
    client.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Host, quint16(Port.toUInt()), UserName, Password));
    if (FirstUse) {
        client.Get(taxServiceUrl);
        FirstUse = false;
    }
}
