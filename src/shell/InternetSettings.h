#pragma once

#include <QString>

// The system's Internet proxy.
struct TIEInternetSettings {
    bool ProxyEnabled = false;
    QString ProxyHost;
    QString ProxyPort;
};

// The proxy server rule: from a text such as "http=p1:8080;ftp=p2:21" the
// part after "http=" up to ";" (or the whole text without "http="), cut at
// its first ":" into trimmed host and port ("80" without one). Enabled only
// when `enabled` is set and the host is not empty.
TIEInternetSettings ParseProxyServerSetting(bool enabled, const QString& serverText);

// The desktop's proxy: the http_proxy (or HTTP_PROXY) environment value,
// such as "http://user:secret@proxy:3128/", read with the rule above.
TIEInternetSettings GetIEProxySettings();
