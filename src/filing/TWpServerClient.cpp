/*
 * Runs the client side of a line-based file exchange with a server over a TCP socket. A transfer
 * goes through exchange, which logs in, runs the upload or download as a callback, sends a closing
 * line and drops the connection, so each transfer logs in afresh. Lines and raw bytes arrive
 * through one shared buffer, reader_, which fill tops up from the socket whenever the readers run
 * short. Errors below the public calls travel as TWpProtocolError and are turned into a login or
 * outcome value before they reach the caller.
 */
#include "TWpServerClient.h"

#include "FolderRoutines.h"
#include "TZarnSytemConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace wpserver;

namespace {

// A timeout of zero or less becomes -1, which makes poll wait without limit; longer ones are
// capped so that the cast to int cannot overflow.
int pollMs(std::chrono::milliseconds timeout)
{
    return timeout.count() <= 0 ? -1 : int(std::min<qint64>(timeout.count(), 0x7fffffff));
}

// True means poll reported something, which may also be an error or a hang-up; the send, recv or
// getsockopt that follows finds out which. A signal restarts the wait with the full timeout.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, pollMs(timeout));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

// Tries the resolved addresses in turn until one connects, and gives each its own timeout, so a
// host with three dead addresses can take three times as long. The socket is non-blocking only
// while connecting; the caller owns the returned descriptor.
int connectTo(const QString& host, quint16 port, std::chrono::milliseconds timeout)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty() || ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        throw TWpProtocolError("cannot resolve the server");
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS && waitFor(fd, POLLOUT, timeout)) {
                socklen_t len = sizeof error;
                // Writable only means that the attempt has ended; SO_ERROR tells whether it
                // succeeded, and 0 leaves the socket in use.
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                    error = errno;
            } else if (error == EINPROGRESS) {
                error = ETIMEDOUT;
            }
        }
        if (error != 0) {
            ::close(fd);
            // Back to -1 so that the loop condition goes on to the next address.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw TWpProtocolError("cannot connect to the server");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Short lines wait for their answers: Nagle would hold each one back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Every file below the folder goes; the folders stay.
void emptyFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw TWpProtocolError("cannot create the download folder");
    DeleteFolderTree(folder, false);
}

} // namespace

TWpServerClient::TWpServerClient(TWpServerSettings settings, TWpServerLimits limits, Pause pause)
    : settings_(std::move(settings)), limits_(limits), pause_(std::move(pause))
{
}

TWpServerClient::~TWpServerClient()
{
    Disconnect();
}

void TWpServerClient::Disconnect()
{
    // A negative fd_ stands for no connection, so a second call closes nothing twice.
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    // Bytes left from the old connection would otherwise be read as the first reply on the next
    // one.
    reader_ = TWpReplyReader();
}

void TWpServerClient::pause()
{
    // A supplied pause function replaces the sleep altogether and is called even when the limit is
    // zero.
    if (pause_)
        pause_(limits_.Pause);
    else if (limits_.Pause.count() > 0)
        std::this_thread::sleep_for(limits_.Pause);
}

void TWpServerClient::open()
{
    Disconnect();
    fd_ = connectTo(settings_.Host, PortOf(settings_.Port), limits_.ConnectTimeout);
}

// send may take only part of the data, so the loop moves on by what was taken and waits again for
// room. MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
// could end the process.
void TWpServerClient::sendRaw(const char* data, qint64 size)
{
    while (size > 0) {
        if (!waitFor(fd_, POLLOUT, limits_.ReplyTimeout))
            throw TWpProtocolError("the server takes no data");
        const ssize_t n = ::send(fd_, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw TWpProtocolError("the connection was dropped");
        data += n;
        size -= n;
    }
}

void TWpServerClient::sendLine(const QStringList& fields)
{
    const QByteArray line = Line(fields);
    sendRaw(line.constData(), line.size());
}

// Does one successful recv of whatever has arrived, so callers loop until they have enough. A
// result of 0 means that the peer closed the connection, and counts as a failure here.
void TWpServerClient::fill()
{
    if (!waitFor(fd_, POLLIN, limits_.ReplyTimeout))
        throw TWpProtocolError("no reply in time");
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw TWpProtocolError("the connection was dropped");
        reader_.Feed(buffer, n);
        return;
    }
}

QString TWpServerClient::readLine()
{
    for (;;) {
        if (std::optional<QString> line = reader_.TakeLine())
            return *line;
        fill();
    }
}

qint64 TWpServerClient::readNumber()
{
    const std::optional<qint64> n = ParseNumber(readLine());
    if (!n)
        throw TWpProtocolError("the reply is not a number");
    return *n;
}

// Uses up bytes already buffered behind an earlier line before it touches the socket, and asks
// only for what is still missing, so later bytes stay for the next read. A size of 0 returns at
// once.
QByteArray TWpServerClient::readRaw(qint64 size)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        if (reader_.Buffered() == 0)
            fill();
        out += reader_.TakeRaw(size - out.size());
    }
    return out;
}

// An open connection counts as logged in, since every refused or failed login disconnects before
// returning. An empty reply line means acceptance; any other text is a refusal, sorted by its
// code.
TWpLogin TWpServerClient::Connect()
{
    if (Connected())
        return TWpLogin::Accepted;
    try {
        open();
        sendLine({settings_.LoginName, kLogin, settings_.UserName, settings_.Password});
        const QString reply = readLine();
        if (reply.isEmpty())
            return TWpLogin::Accepted;
        Disconnect();
        if (reply == QLatin1String("-111"))
            return TWpLogin::NotConfigured;
        if (reply == QLatin1String("-222"))
            return TWpLogin::BadPassword;
        if (reply == QLatin1String("-333"))
            return TWpLogin::Refused;
        return TWpLogin::Other;
    } catch (const TWpProtocolError&) {
        Disconnect();
        return TWpLogin::NoConnection;
    }
}

QString TWpServerClient::announce(const QStringList& fields, bool& busy)
{
    sendLine(fields);
    QString reply = readLine();
    // Only a busy reply causes a resend. With BusyResends at 2, a server that stays busy gets the
    // announcement three times, and busy is then set for the caller.
    for (int resend = 0; reply == kBusy && resend < limits_.BusyResends; ++resend) {
        sendLine(fields);
        reply = readLine();
        pause();
    }
    busy = reply == kBusy;
    return reply;
}

// Errors stop here so that a failed goodbye cannot change an outcome already reached.
void TWpServerClient::endExchange(const QString& direction)
{
    try {
        if (Connected())
            sendLine({settings_.LoginName, direction, kEnd});
    } catch (const TWpProtocolError&) {
        // The connection is closed below all the same.
    }
    Disconnect();
}

// The body reports by filling in the outcome or by throwing a TWpProtocolError, which becomes
// Failed. Without a login it is not run, and no closing line is needed because Connect has already
// disconnected.
TWpOutcome TWpServerClient::exchange(const QString& direction, const std::function<void(TWpOutcome&)>& body)
{
    TWpOutcome out;
    out.Login = Connect();
    if (out.Login != TWpLogin::Accepted) {
        out.Result = TWpOutcome::NoLogin;
        return out;
    }
    try {
        body(out);
    } catch (const TWpProtocolError&) {
        out.Result = TWpOutcome::Failed;
    }
    endExchange(direction);
    return out;
}

// The server steers the upload: its first number says where to start, and each later one how much
// it holds. The final result line follows only once that count equals the file size.
TWpOutcome TWpServerClient::SendFile(const QString& fileName, const QString& command)
{
    return exchange(kSendFileToSvr, [&](TWpOutcome& out) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw TWpProtocolError("cannot open the file");
        const qint64 size = file.size();
        if (size > kMaxFileSize)
            throw TWpProtocolError("the file is too large");
        const QStringList announcement{settings_.LoginName, kSendFileToSvr, kBegin, command,
                                       QStringLiteral("%1|%2").arg(size).arg(QFileInfo(fileName).fileName())};
        bool busy = false;
        const QString reply = announce(announcement, busy);
        if (busy) {
            out.Result = TWpOutcome::Busy;
        } else {
            const std::optional<qint64> first = ParseNumber(reply);
            if (!first)
                throw TWpProtocolError("the reply is not a number");
            qint64 offset = *first;
            // The server's count is where the next chunk starts, also when
            // it kept less than was sent. A count that does not pass the
            // highest one seen is a round without progress; a few of those
            // in a row end the upload, so a broken server cannot hold the
            // client for ever.
            qint64 highest = offset;
            int stalled = 0;
            for (;;) {
                // The offset comes from the server, so it is checked before the seek. An offset
                // equal to the size is valid: the chunk is empty, nothing is sent, and the
                // server's count is still awaited, as with an empty file.
                if (offset < 0 || offset > size || !file.seek(offset))
                    throw TWpProtocolError("offset outside the file");
                const qint64 count = std::min(kChunkSize, size - offset);
                const QByteArray chunk = file.read(count);
                if (chunk.size() != count)
                    throw TWpProtocolError("cannot read the file");
                sendRaw(chunk.constData(), chunk.size());
                pause();
                const qint64 held = readNumber();
                if (held < 0 || held > size)
                    throw TWpProtocolError("count outside the file");
                if (held == size)
                    break;
                // Suppose highest is 100 and kStalledRounds is 3: counts of 50, 100 and 80 each
                // fail to pass 100, so the third ends the upload. Comparing with the previous
                // count instead would take the step from 50 to 100 for progress.
                if (held > highest) {
                    highest = held;
                    stalled = 0;
                } else if (++stalled >= kStalledRounds) {
                    throw TWpProtocolError("the server takes no data");
                }
                offset = held;
            }
            out.Text = readLine();
            // The server's text is kept in either case, so the caller can show why a file was not
            // accepted.
            out.Result = out.Text == kResultOk ? TWpOutcome::Ok : TWpOutcome::NotOk;
        }
    });
}

// The client steers the download, asking for each piece by the number of bytes it already has.
TWpOutcome TWpServerClient::GetFile(const QString& serverName, const QString& folder)
{
    return exchange(kSendFileToClient, [&](TWpOutcome& out) {
        bool busy = false;
        const QString reply = announce({settings_.LoginName, kSendFileToClient, kBegin, serverName}, busy);
        if (busy) {
            out.Result = TWpOutcome::Busy;
            return;
        }
        if (reply == QLatin1String("0")) {
            out.Result = TWpOutcome::Nothing;
            return;
        }
        if (reply == QLatin1String("-111")) {
            out.Result = TWpOutcome::Missing;
            return;
        }
        const std::optional<FileReply> announced = ParseFileReply(reply);
        if (!announced)
            throw TWpProtocolError("not a file reply");
        // Emptied only after a valid file reply, so a busy, empty or missing answer leaves earlier
        // downloads in place. A failure after this point does not bring them back.
        emptyFolder(folder);
        const QString target = QDir(folder).filePath(announced->Name);
        QFile file(target);
        try {
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw TWpProtocolError("cannot create the file");
            qint64 received = 0;
            // If kChunkSize were 1000, a file of 2500 bytes would be requested at 0, 1000 and
            // 2000, the last piece being 500 bytes. An empty file still gets one request, at 0.
            do {
                sendLine({settings_.LoginName, kSendFileToClient, QString::number(received)});
                const QByteArray piece = readRaw(std::min(kChunkSize, announced->Size - received));
                if (file.write(piece) != piece.size())
                    throw TWpProtocolError("cannot write the file");
                received += piece.size();
            } while (received < announced->Size);
            // QFile buffers its writes, so a full disk may show only here; without the check a
            // cut-off file could be reported as Ok.
            if (!file.flush())
                throw TWpProtocolError("cannot write the file");
        } catch (const TWpProtocolError&) {
            // Only a whole file may stand in the download folder.
            file.remove();
            throw;
        }
        out.Result = TWpOutcome::Ok;
        out.Text = target;
    });
}

// The values are matched to the settings by position, so their order here must follow the
// declaration of TWpServerSettings. The user name comes from the caller, not from the
// configuration.
TWpServerSettings StoredWpServerSettings(const TZarnSytemConfig& config, const QString& userName)
{
    return TWpServerSettings{config.Text(ConfigKey::RemoteIP), config.Text(ConfigKey::RemotePort),
                             config.Text(ConfigKey::RemotePsw), config.Text(ConfigKey::LoginName), userName};
}
