/*
 * Tests whether a web address answers, and splits URLs into their parts. Both reachability
 * functions complete the address with withScheme and end in probe, which sends one GET and waits
 * in a local event loop for the status. They differ in the proxy: one asks the system for it, the
 * other builds it from the caller's text. Because of that loop, other events of the calling thread
 * are handled while a probe runs.
 */
#include "UrlProbe.h"

#include "TZarnException.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

constexpr const char* kAgent = "InetURL:/1.0";

struct Scheme {
    const char* text;
    int number;
    int port;
    bool needsHost;
};
// The port applies when the URL names none. Schemes without needsHost are accepted with an empty
// host.
constexpr Scheme kSchemes[] = {{"ftp", 1, 21, true},    {"gopher", 2, 70, true}, {"http", 3, 80, true},
                               {"https", 4, 443, true}, {"file", 5, 0, false},   {"news", 6, 119, false},
                               {"mailto", 7, 0, false}};

QString withScheme(const QString& url)
{
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String("http://")) || lower.contains(QLatin1String("https://")))
        return url;
    return QLatin1String("http://") + url;
}

bool probe(const QUrl& url, const QNetworkProxy& proxy, int timeoutMs)
{
    QNetworkAccessManager manager;
    manager.setProxy(proxy);
    // If redirects were followed, the 302 accepted at the end would be replaced by the status of
    // the target.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Credentials are given once; a proxy that refuses them again ends the probe.
    bool proxyAsked = false;
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired,
                     [&proxyAsked](const QNetworkProxy& p, QAuthenticator* auth) {
                         if (proxyAsked)
                             return;
                         proxyAsked = true;
                         auth->setUser(p.user());
                         auth->setPassword(p.password());
                     });
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QLatin1String(kAgent));
    request.setRawHeader("Accept", "*/*");
    // An answer from a cache would say nothing about whether the server can be reached now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    int status = 0;
    // The status line is all the probe needs: it stops before any body.
    const auto takeStatus = [&] {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The attribute is invalid until headers arrive. The first status is kept, since this runs
        // again on finished; 0 means no answer.
        if (code.isValid() && status == 0) {
            status = code.toInt();
            loop.quit();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, takeStatus);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        takeStatus();
        loop.quit();
    });
    // Limits the whole wait, whereas the transfer timeout above concerns a transfer that makes no
    // progress.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A reply that has already finished would not end the loop again, and only the timer would.
    if (!reply->isFinished())
        loop.exec();
    else
        takeStatus();
    // Aborting a running reply emits finished at once and runs the handler above, so the loop and
    // status must still exist here.
    reply->abort();
    delete reply;
    return status == 200 || status == 302;
}

} // namespace

TURL ParseURL(const QString& url)
{
    if (url.isEmpty())
        throw TZarnException(QStringLiteral("url为空"));
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    for (const Scheme& s : kSchemes) {
        if (parsed.isValid() && scheme == QLatin1String(s.text) && (!s.needsHost || !parsed.host().isEmpty())) {
            TURL result;
            result.Scheme = s.number;
            result.SchemeText = scheme;
            result.HostName = parsed.host();
            result.Port = parsed.port(s.port);
            result.Path = parsed.path(QUrl::FullyEncoded);
            if (parsed.hasQuery())
                result.Path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
            return result;
        }
    }
    throw TZarnException(QStringLiteral("不是合法url格式"));
}

bool IsUrlReachable(const QString& url, int timeoutMs)
{
    const QUrl target(withScheme(url));
    if (!target.isValid())
        return false;
    // Only the first proxy the system offers is tried; an empty list means a direct connection.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
    return probe(target, proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first(), timeoutMs);
}

bool IsUrlReachableViaProxy(const QString& url, const QString& proxyAddress, const QString& userName,
                            const QString& password, int timeoutMs)
{
    const QString full = withScheme(url);
    // A malformed URL throws here, whereas IsUrlReachable returns false for one.
    const TURL parts = ParseURL(full);
    const qsizetype colon = proxyAddress.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? proxyAddress.trimmed() : proxyAddress.left(colon).trimmed();
    bool portOk = false;
    // "proxy:3128" gives port 3128 and "proxy" gives 80, while "proxy:" has no number and is
    // refused below. The range check there keeps the later cast to quint16 from cutting the port.
    const int port = colon < 0 ? 80 : proxyAddress.mid(colon + 1).trimmed().toInt(&portOk);
    if (host.isEmpty() || (colon >= 0 && (!portOk || port <= 0 || port > 65535)))
        return false;
    QUrl target;
    target.setScheme(parts.SchemeText);
    target.setHost(parts.HostName);
    target.setPort(parts.Port);
    // ParseURL joins path and query, and setPath would encode the "?" as part of the path, so they
    // are split again. Tolerant mode keeps the existing percent codes from being encoded twice.
    const qsizetype question = parts.Path.indexOf(QLatin1Char('?'));
    target.setPath(question < 0 ? parts.Path : parts.Path.left(question), QUrl::TolerantMode);
    if (question >= 0)
        target.setQuery(parts.Path.mid(question + 1), QUrl::TolerantMode);
    return probe(target, QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port), userName, password),
                 timeoutMs);
}
