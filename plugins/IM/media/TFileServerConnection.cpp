/*
 * Serves one accepted socket: incoming bytes are inflated into a head buffer until a blank line
 * ends it, the request line yields a name, and the server trades that name for a path whose
 * contents go back deflated. The socket's signals drive the work: readyRead feeds the parser,
 * bytesWritten refills the output, and disconnected reports to the server and schedules deletion.
 * Status line, headers and file data share one deflate stream, so their order is fixed, and Close
 * must finish that stream before it disconnects.
 */
#include "TFileServerConnection.h"

#include "TMivoFileServer.h"

#include <QTcpSocket>
#include <QUrl>

namespace {
constexpr qint64 ChunkBytes = 64 * 1024;
constexpr qint64 HighWater = 256 * 1024;
} // namespace

TFileServerConnection::TFileServerConnection(TMivoFileServer& server, QTcpSocket* socket)
    : QObject(&server), m_server(server), m_socket(socket), m_idle(server.CreateTicker())
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &TFileServerConnection::ReadRequest);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TFileServerConnection::Pump);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_idle->Stop();
        m_server.ConnectionDisconnected(m_served);
        m_served = false;
        deleteLater();
    });
    Touch();
    // Bytes may have arrived before readyRead was connected, and no signal would come for them;
    // reading once here picks them up.
    ReadRequest();
}

TFileServerConnection::~TFileServerConnection()
{
    if (m_served)
        m_server.ConnectionDisconnected(true);
    // The signals are cut before abort, because abort emits disconnected and its handler would run
    // on an object already being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void TFileServerConnection::Touch()
{
    // A connection that sends nothing (or never finishes its head) is
    // closed rather than held open for ever.
    m_idle->Start(IdleMs, [this] {
        m_idle->Stop();
        m_socket->abort();
    });
}

void TFileServerConnection::ReadRequest()
{
    // The socket is drained even after the answer; those late bytes are dropped and do not restart
    // the idle timer.
    const QByteArray raw = m_socket->readAll();
    if (raw.isEmpty() || m_answered)
        return;
    Touch();
    QByteArray plain;
    if (!m_in.Process(raw, plain)) {
        m_socket->abort();
        return;
    }
    m_head += plain;
    qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end < 0)
        end = m_head.indexOf("\n\n");
    if (end < 0) {
        if (m_head.size() > MaxHead)
            m_socket->abort();
        return;
    }
    if (end > MaxHead) {
        m_socket->abort();
        return;
    }
    m_answered = true;
    HandleHead(m_head.left(end));
}

QString TFileServerConnection::RequestedName(const QByteArray& head)
{
    const QList<QByteArray> words = head.left(head.indexOf('\n')).trimmed().split(' ');
    if (words.size() < 2 || words.at(0) != "GET")
        return {};
    QByteArray document = words.at(1);
    const qsizetype query = document.indexOf('?');
    if (query >= 0)
        document.truncate(query);
    // Decoding comes after the query is cut, so an encoded question mark stays in the name:
    // "/a%3Fb?x=1" gives "a?b".
    QString name = QUrl::fromPercentEncoding(document);
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

void TFileServerConnection::HandleHead(const QByteArray& head)
{
    const QString name = RequestedName(head);
    const QString path = name.isEmpty() ? QString() : m_server.TakePublication(name);
    if (path.isEmpty()) {
        Reply("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        Close();
        return;
    }
    m_served = true;
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly)) {
        // The publication is spent all the same.
        m_file.reset();
        Reply("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        Close();
        return;
    }
    Reply(QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ") +
          QByteArray::number(m_file->size()) + "\r\nConnection: close\r\n\r\n");
    Pump();
}

void TFileServerConnection::Reply(const QByteArray& head)
{
    Write(head);
}

void TFileServerConnection::Write(const QByteArray& data, bool finish)
{
    QByteArray packed;
    m_out.Process(data, packed, finish);
    m_socket->write(packed);
}

void TFileServerConnection::Pump()
{
    Touch();
    if (!m_file || m_closing)
        return;
    // At most about 256 KB of packed data waits in the socket; bytesWritten calls Pump again, so a
    // large file is not held in memory whole.
    while (m_socket->bytesToWrite() < HighWater) {
        const QByteArray chunk = m_file->read(ChunkBytes);
        if (chunk.isEmpty()) {
            m_file.reset();
            Close();
            return;
        }
        Write(chunk);
    }
}

void TFileServerConnection::Close()
{
    if (m_closing)
        return;
    m_closing = true;
    Write({}, true);
    m_socket->disconnectFromHost();
}
