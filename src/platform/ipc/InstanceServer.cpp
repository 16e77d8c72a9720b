/*
 * Carries short messages between processes over a local socket, one text line each way. The sender
 * connects, writes a line and blocks until it reads the answer; the server parses lines as they
 * arrive, answers and emits a signal. Both ends derive the socket path from the same name. A line
 * that does not parse ends the connection without an answer, which the sender sees as failure.
 */
#include "InstanceServer.h"

#include "RuntimeFolder.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace ipc {

namespace {
// One line per message: "<message> <wParam> <lParam>\n", or with a text
// "<message> <wParam> <lParam> <Base64 of the UTF-8 text>\n".
constexpr qint64 kMaxLine = 64 + (kMaxInstanceText + 2) / 3 * 4;

QString socketPath(const QString& name)
{
    return RuntimePath(name, QStringLiteral(".sock"));
}
} // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& name)
{
    const QString path = socketPath(name);
    // A socket file left on disk would make listen() fail. Removing it would also cut off a live
    // server, hence the need to hold the instance lock first.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void InstanceServer::close()
{
    server_->close();
}

bool InstanceServer::isListening() const
{
    return server_->isListening();
}

void InstanceServer::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One readyRead may bring several lines or only part of one; a partial line stays
            // buffered until the rest arrives.
            while (socket->canReadLine()) {
                const QList<QByteArray> parts = socket->readLine(kMaxLine).trimmed().split(' ');
                bool ok[3] = {false, false, false};
                if (parts.size() == 3 || parts.size() == 4) {
                    InstanceMessage m{parts[0].toUInt(&ok[0]), parts[1].toLongLong(&ok[1]),
                                      parts[2].toLongLong(&ok[2]), {}};
                    bool textOk = true;
                    if (parts.size() == 4) {
                        const auto decoded = QByteArray::fromBase64Encoding(
                            parts[3], QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                        textOk = bool(decoded) && decoded.decoded.size() <= kMaxInstanceText;
                        if (textOk)
                            m.text = QString::fromUtf8(decoded.decoded);
                    }
                    if (ok[0] && ok[1] && ok[2] && textOk) {
                        // Answered before the signal, so "ok" means the message was well formed,
                        // not that a handler has acted on it.
                        socket->write("ok\n");
                        emit messageReceived(m);
                        continue;
                    }
                }
                socket->abort();  // not one of ours
                return;
            }
            // Only an unfinished line is left here. Past kMaxLine (64 + 1366 * 4 = 5528 bytes) it
            // cannot become a valid message, and the buffer must not keep growing.
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}

// Blocks the calling thread; `timeoutMs` applies to each wait separately, not to the whole call.
bool PostInstanceMessage(const QString& name, const InstanceMessage& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = QByteArray::number(message.message) + ' ' + QByteArray::number(message.wParam) + ' ' +
                      QByteArray::number(message.lParam);
    // An empty text is left out, giving three fields instead of four. The limit counts UTF-8
    // bytes, not characters.
    if (!message.text.isEmpty()) {
        const QByteArray text = message.text.toUtf8();
        if (text.size() > kMaxInstanceText)
            return false;
        line += ' ' + text.toBase64();
    }
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer tells that the running instance took the message.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    const bool taken = socket.readLine().trimmed() == "ok";
    socket.disconnectFromServer();
    return taken;
}

} // namespace ipc
