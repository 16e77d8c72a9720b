#include "InternetSettings.h"

#include <QUrl>

TIEInternetSettings ParseProxyServerSetting(bool enabled, const QString& serverText)
{
    TIEInternetSettings result;
    if (!enabled || serverText.isEmpty())
        return result;
    QString server = serverText;
    const qsizetype http = server.indexOf(QLatin1String("http="));
    if (http >= 0) {
        server = server.mid(http + 5);
        const qsizetype end = server.indexOf(QLatin1Char(';'));
        if (end >= 0)
            server.truncate(end);
    }
    QString host;
    QString port;
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = server.left(colon).trimmed();
        port = server.mid(colon + 1).trimmed();
    } else {
        host = server.trimmed();
        port = QStringLiteral("80");
    }
    if (!host.isEmpty()) {
        result.ProxyEnabled = true;
        result.ProxyHost = host;
        result.ProxyPort = port;
    }
    return result;
}

TIEInternetSettings GetIEProxySettings()
{
    QString value = qEnvironmentVariable("http_proxy");
    if (value.isEmpty())
        value = qEnvironmentVariable("HTTP_PROXY");
    value = value.trimmed();
    if (value.isEmpty())
        return {};
    const QUrl url(value.contains(QLatin1String("://")) ? value : QLatin1String("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // Only host and port: the user's credentials stay in the environment.
    const QString server = url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
    return ParseProxyServerSetting(true, server);
}
