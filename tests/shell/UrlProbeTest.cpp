/*
 * Checks URL probing against small HTTP servers on the loopback address, and the splitting of a
 * URL into its parts. A test gives the server a function that maps a request to a raw response,
 * then probes it on the same thread; the server gets to run because the probe processes events
 * while it waits. The server records what it was asked, so a test can check the requests as well
 * as the result. Network failures are expected as false, malformed URLs as TZarnException.
 */
#include "TZarnException.h"
#include "UrlProbe.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Request {
    QByteArray method;
    QByteArray target;  // as on the request line: a path, or an absolute URI for a proxy
    QByteArray headers;
};

// A loopback HTTP server on a free port; `answer` turns a request into a
// whole response. Requests are served on the thread's event loop, which the
// probe runs while it waits.
class LoopbackHttpServer {
public:
    using Answer = std::function<QByteArray(const Request&)>;

    explicit LoopbackHttpServer(Answer answer) : answer_(std::move(answer))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
        // Port 0 lets the system pick a free port. The check is an EXPECT because the ASSERT
        // macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }

    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QList<Request>& requests() const { return requests_; }

private:
    // A request can arrive in pieces, so bytes are gathered per socket and nothing happens until
    // the blank line that ends the headers. From "GET /ok HTTP/1.1" the method becomes GET and the
    // target /ok; value() gives an empty field when a word is missing.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        Request request{words.value(0), words.value(1), head};
        // Recorded before the answer is made, so a request left unanswered counts too.
        requests_.append(request);
        const QByteArray response = answer_(request);
        if (response.isEmpty())
            return;  // never answers
        socket->write(response);
        socket->disconnectFromHost();
    }

    Answer answer_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<Request> requests_;
};

// `extra` goes in front of Content-Length as it is, so it must be whole header lines, each with
// its own line ending. The length of 5 has to match the body "hello".
QByteArray response(int status, const QByteArray& extra = {})
{
    const QByteArray reason = status == 200 ? "OK" : status == 302 ? "Found" : "Other";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" + extra +
           "Content-Length: 5\r\nConnection: close\r\n\r\nhello";
}

// An origin that answers by path.
QByteArray byPath(const QByteArray& path)
{
    // Compared by suffix, since a proxied target is an absolute URI that ends in the same path.
    if (path.endsWith("/ok"))
        return response(200);
    if (path.endsWith("/found"))
        return response(302, "Location: /missing\r\n");
    if (path.endsWith("/moved"))
        return response(301, "Location: /ok\r\n");
    if (path.endsWith("/silent"))
        return {};
    return response(404);
}

} // namespace

TEST(UrlProbe, StatusDecidesAndRedirectsAreNotFollowed)
{
    // A proxy set in the environment could otherwise take the loopback requests. The variables
    // stay unset for later tests in this process.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    LoopbackHttpServer origin([](const Request& r) { return byPath(r.target); });
    struct Case {
        const char* path;
        // The two redirects are caught both ways: following /found would reach a 404 and give
        // false, following /moved would reach a 200 and give true. The expected values are the
        // reverse.
        bool reachable;
    } cases[] = {{"/ok", true}, {"/found", true}, {"/missing", false}, {"/moved", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsUrlReachable(QStringLiteral("http://") + origin.base() + QLatin1String(c.path), 5000),
                  c.reachable);
    }
    // The 302 answer's target (a 404) was never asked for; each probe sent one GET.
    ASSERT_EQ(origin.requests().size(), 4);
    for (const Request& r : origin.requests()) {
        EXPECT_EQ(r.method, QByteArray("GET"));
        EXPECT_TRUE(r.headers.contains("User-Agent: InetURL:/1.0")) << r.headers.toStdString();
    }
}

TEST(UrlProbe, SchemeIsAddedWhenMissing)
{
    LoopbackHttpServer origin([](const Request& r) { return byPath(r.target); });
    EXPECT_TRUE(IsUrlReachable(origin.base() + QStringLiteral("/ok"), 5000));
    EXPECT_FALSE(IsUrlReachable(origin.base() + QStringLiteral("/nothing"), 5000));
}

TEST(UrlProbe, FailuresAreFalseAndBoundedInTime)
{
    LoopbackHttpServer origin([](const Request& r) { return byPath(r.target); });
    // Listening and closing again yields a port number on which nothing should be accepting
    // connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(IsUrlReachable(QStringLiteral("http://127.0.0.1:%1/ok").arg(closedPort), 5000));
    // Started after the refused connection, so only the silent server's 500 ms limit is measured;
    // 4000 leaves room for a slow machine.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(IsUrlReachable(QStringLiteral("http://") + origin.base() + QStringLiteral("/silent"), 500));
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST(UrlProbe, ThroughAProxyDemandingBasicAuthentication)
{
    // The proxy answers for the origin itself: the origin's name does not
    // resolve, so only a request through the proxy can succeed.
    const QByteArray expected = "Proxy-Authorization: Basic " + QByteArray("alice:s3cret").toBase64();
    // Works for a client that sends its credentials at once and for one that waits for the 407 and
    // asks again. `expected` is captured by reference, so it has to be declared before the proxy
    // to outlive it.
    LoopbackHttpServer proxy([&](const Request& r) {
        if (!r.headers.contains(expected))
            return QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"zarn\"\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
        // A proxied request must carry the absolute URI; a bare path gets 400, which counts as
        // unreachable.
        if (!r.target.startsWith("http://origin.invalid:8080/"))
            return response(400);
        return byPath(r.target);
    });
    const QString address = proxy.base();
    struct Case {
        const char* url;
        const char* user;
        const char* password;
        bool reachable;
    } cases[] = {{"http://origin.invalid:8080/ok", "alice", "s3cret", true},
                 {"origin.invalid:8080/found", "alice", "s3cret", true},
                 {"http://origin.invalid:8080/missing", "alice", "s3cret", false},
                 {"http://origin.invalid:8080/ok", "alice", "wrong", false},
                 {"http://origin.invalid:8080/ok", "", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.password);
        EXPECT_EQ(IsUrlReachableViaProxy(QLatin1String(c.url), address, QLatin1String(c.user),
                                         QLatin1String(c.password), 5000),
                  c.reachable);
    }
    EXPECT_FALSE(IsUrlReachableViaProxy(QStringLiteral("http://origin.invalid:8080/ok"), QStringLiteral("127.0.0.1:1"),
                                        QStringLiteral("alice"), QStringLiteral("s3cret"), 3000));
}

TEST(UrlProbe, ParseUrl)
{
    const TURL url = ParseURL(QStringLiteral("https://example.com:8443/a/b?x=1"));
    EXPECT_EQ(url.Scheme, 4);
    EXPECT_EQ(url.SchemeText, QStringLiteral("https"));
    EXPECT_EQ(url.HostName, QStringLiteral("example.com"));
    EXPECT_EQ(url.Port, 8443);
    // The query stays part of the path.
    EXPECT_EQ(url.Path, QStringLiteral("/a/b?x=1"));
    EXPECT_EQ(ParseURL(QStringLiteral("http://h")).Port, 80);
    EXPECT_EQ(ParseURL(QStringLiteral("ftp://h/f")).Scheme, 1);
    struct Case {
        const char* url;
        const char* error;
    } cases[] = {{"", "url为空"}, {"gopherx://h/", "不是合法url格式"}, {"no scheme", "不是合法url格式"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            ParseURL(QString::fromUtf8(c.url));
            ADD_FAILURE() << "no error";
        } catch (const TZarnException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
    // A URL without a host is an error in the argument, so it throws where a failed connection
    // returns false.
    EXPECT_THROW(IsUrlReachableViaProxy(QStringLiteral("http://"), QStringLiteral("127.0.0.1:1"), {}, {}, 100),
                 TZarnException);
}
