/*
 * A small HTTP server on the local machine that records each complete request and answers it with
 * a redirect, a page set by the test or a default page. Bytes may arrive in pieces, so they are
 * gathered on their socket until the header and the whole body are there. Each connection serves
 * one request and is then closed.
 */
#include "RecordingHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

RecordingHttpServer::RecordingHttpServer() : server_(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, so tests running side by side do not clash.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

quint16 RecordingHttpServer::Port() const
{
    return server_->serverPort();
}

QString RecordingHttpServer::Url(const QString& path, const QString& host) const
{
    // The host is only the name used in the address; the server reached is the same one. This lets
    // a test offer it under a name that is not configured.
    return QStringLiteral("http://%1:%2%3").arg(host).arg(Port()).arg(path);
}

int RecordingHttpServer::CountOf(const QByteArray& path) const
{
    int count = 0;
    for (const Request& request : requests_)
        count += request.path == path ? 1 : 0;
    return count;
}

void RecordingHttpServer::readRequest(QTcpSocket* socket)
{
    // The request so far is kept on the socket until it is whole.
    QByteArray data = socket->property("data").toByteArray() + socket->readAll();
    socket->setProperty("data", data);
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // removes.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        // The first colon divides the line, so a value may contain colons itself, as a host with a
        // port does.
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
    }
    // The 4 is the blank line's two line breaks. For the body p=x+y, 5 bytes must follow it before
    // the request counts.
    if (data.size() < headerEnd + 4 + length)
        return;
    request.body = data.mid(headerEnd + 4, length);
    // Emptied so that later bytes on this socket do not record the same request again.
    socket->setProperty("data", QByteArray());
    // Recorded before the answer is written, so a page that has loaded is already in the count.
    requests_.append(request);

    if (redirects_.contains(request.path)) {
        const auto& [status, location] = redirects_[request.path];
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Redirect\r\nLocation: " + location +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        emit requestRecorded();
        return;
    }
    const QByteArray page = pages_.value(request.path, QByteArrayLiteral("<html><body>ok</body></html>"));
    // no-store keeps the browser from using its cache, so each load shows up as a request.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
    // The socket closes only after the answer has been written out.
    socket->disconnectFromHost();
    emit requestRecorded();
}
