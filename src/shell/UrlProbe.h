#pragma once

#include <QString>

// The parts of a URL. Scheme numbers: 1 ftp, 2 gopher, 3 http, 4 https,
// 5 file, 6 news, 7 mailto.
struct TURL {
    int Scheme = 0;
    int Port = 0;  // the scheme's default when the URL names none
    QString Path;  // with the query, as sent in a request
    QString HostName;
    QString SchemeText;
};

// Throws TZarnException "url为空" for an empty URL and "不是合法url格式" for
// one whose scheme is none of the seven.
TURL ParseURL(const QString& url);

inline constexpr int kUrlProbeTimeoutMs = 10000;

// True when a GET of the URL ("http://" is put in front when it names
// neither http nor https) answers with status 200 or 302; redirects are not
// followed, nothing comes from a cache, and the probe gives up after
// `timeoutMs`. Goes through the system's proxy (http_proxy, no_proxy).
bool IsUrlReachable(const QString& url, int timeoutMs = kUrlProbeTimeoutMs);
// The same probe through the HTTP proxy "host:port", answering its Basic
// authentication with the user name and password. ParseURL's errors pass on.
bool IsUrlReachableViaProxy(const QString& url, const QString& proxyAddress, const QString& userName,
                            const QString& password, int timeoutMs = kUrlProbeTimeoutMs);
