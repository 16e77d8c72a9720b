/*
 * Keeps the process's one set of proxy settings, filled by LoadSettings from the configuration or
 * the system, and hands it to SOAP clients through ApplyTo.
 */
#include "TZarnProxy.h"

#include "InternetSettings.h"
#include "SoapClient.h"
#include "TZarnSytemConfig.h"


TZarnProxy& TZarnProxy::Instance()
{
    static TZarnProxy proxy;
    return proxy;
}

void TZarnProxy::LoadSettings(const TZarnSytemConfig& config)
{
    ProxyType = config.Text(ConfigKey::ProxyType);
    if (ProxyType == QLatin1String("5")) {
        const TIEInternetSettings system = GetIEProxySettings();
        Enabled = system.ProxyEnabled;
        Host = system.ProxyHost;
        Port = system.ProxyPort;
    } else {
        Enabled = ProxyType != QLatin1String("0");
        Host = config.Text(ConfigKey::ProxyHost);
        Port = config.Text(ConfigKey::ProxyPort);
    }
    UserName = config.Text(ConfigKey::ProxyUserName);
    Password = config.Text(ConfigKey::ProxyPassword);
    NeedAuthentication = config.Flag(ConfigKey::NeedProxyAuthentication);
}

// Enabled is not tested here, so the caller checks it first, as makeProxiedClient does.
void TZarnProxy::ApplyTo(SoapClient& client, const QString& taxServiceUrl)
{
    client.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Host, quint16(Port.toUInt()), UserName, Password));
    // The flag falls only after Get returns; if the request throws, the next client tries it
    // again.
    if (FirstUse) {
        client.Get(taxServiceUrl);
        FirstUse = false;
    }
}
