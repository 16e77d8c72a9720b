/*
 * Serves a fixed set of small HTML pages on a loopback port and counts the requests for each path.
 * The constructor fills the page table before it listens; Answer then gathers a request on its
 * socket, looks the path up, writes one response and closes. Pages and counts are keyed by the
 * path as it stands in the request line, so Url and Hits take the percent-encoded spelling.
 * Serving is driven by signals, so the owning thread must run its event loop.
 */
#pragma once

// The pages co-browsing tests visit, served on 127.0.0.1 by the test itself:
// one request per connection, each page by its path.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

class TestPages : public QObject
{
public:
    TestPages()
    {
        // At 3000px the page is taller than an ordinary window, so it can scroll.
        Set("/tall.html", "<html><head><title>tall</title></head><body style='margin:0'>"
                          "<div style='height:3000px;background:linear-gradient(#ffffff,#8888ff)'>"
                          "<h1>一页很长的网页</h1><a id='short' href='/short.html'>short</a></div></body></html>");
        Set("/short.html", "<html><head><title>short</title></head><body><p>短网页</p></body></html>");
        // With no body margin the link fills the top left 300x60 pixels, so a click at 10,10 hits
        // it.
        Set("/links.html", "<html><head><title>links</title></head><body style='margin:0'>"
                           "<a id='blank' href='/tall.html' target='_blank' "
                           "style='display:block;width:300px;height:60px'>在新窗口中打开</a></body></html>");
        // Names a browser sends encoded: a space in the path, and a query.
        Set("/page%20three.html", "<html><head><title>three</title></head><body><p>第三页</p></body></html>");
        Set("/page2.html", "<html><head><title>two</title></head><body><p>第二页</p></body></html>");
        Set("/spaces.html", "<html><head><title>spaces</title></head><body>"
                            "<a id='three' href='page%20three.html'>three</a> <a id='query' href='page2.html?q=a%20b'>two</a>"
                            "</body></html>");
        // Port 0 lets the system pick a free port; Url reads the choice back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Url(const char* path) const
    {
        // The path goes in last: its own %20 would otherwise be taken for a place marker by the
        // next arg.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    // Gives 0 for a path nobody asked for.
    int Hits(const char* path) const { return m_hits.value(path); }

private:
    void Set(const char* path, const char* html) { m_pages[path] = QByteArray(html); }
    void Answer(QTcpSocket* socket)
    {
        // Each connection gathers its own request.
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        // Headers may arrive in pieces; until the blank line is there, the next readyRead carries
        // on.
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /page2.html?q=a%20b HTTP/1.1" splits in three; part 1 is the target and its path
        // /page2.html.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray target = line.size() > 1 ? line[1] : QByteArray();
        // A page is found by its path; the query is the page's business.
        const qsizetype query = target.indexOf('?');
        const QByteArray path = query < 0 ? target : target.left(query);
        // Counted before the lookup, so paths answered with 404 count too.
        ++m_hits[path];
        const bool found = m_pages.contains(path);
        const QByteArray body = found ? m_pages[path] : QByteArray("not here");
        socket->write((found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n")
                      + QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Data still waiting is written out before the socket closes, and disconnected then
        // deletes it.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_pages;
    QMap<QByteArray, int> m_hits;
};
