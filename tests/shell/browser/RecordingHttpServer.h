#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// An HTTP server on 127.0.0.1 that serves fixed pages by path and records
// every request it got (method, path, Content-Type, body). One request per
// connection.
class RecordingHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
    };

    RecordingHttpServer();
    quint16 Port() const;
    QString Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    void SetPage(const QByteArray& path, const QString& html) { pages_[path] = html.toUtf8(); }
    // Answers `path` with a redirect (status 301, 302, 303, 307 or 308) to `location`.
    void SetRedirect(const QByteArray& path, int status, const QString& location)
    {
        redirects_[path] = {status, location.toUtf8()};
    }
    const QList<Request>& Requests() const { return requests_; }
    int CountOf(const QByteArray& path) const;

signals:
    void requestRecorded();

private:
    void readRequest(QTcpSocket* socket);

    QTcpServer* server_;
    QMap<QByteArray, QByteArray> pages_;
    QMap<QByteArray, QPair<int, QByteArray>> redirects_;
    QList<Request> requests_;
};
