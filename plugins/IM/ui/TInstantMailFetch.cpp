/*
 * Fetches one HTTP resource over a TCP connection whose two directions are each a zlib stream, and
 * stores its body in a file. Start puts Run on a worker thread; Run connects, opens the file,
 * sends the deflated request and passes each socket read through the inflater to Response, which
 * splits head from body and writes the body out. Failures below Run are thrown and end in its one
 * catch, whose text becomes the reason given with finished. The destructor and the worker share
 * m_cancel, which Run polls between its waits.
 */
#include "TInstantMailFetch.h"

#include "SafeFileWriter.h"
#include "TIBBChunkStream.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>

#include <stdexcept>
#include <zlib.h>

namespace {

// Waits are cut into slices so that a stop request is seen promptly.
constexpr int kSliceMs = 100;
// An HTTP head longer than this is not a file server's answer.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

// Its text reaches the user of the class as the reason of finished, so it must not be empty.
class FetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One deflate stream at level 9; every piece is sync-flushed so the server
// can read the request at once.
class Deflater
{
public:
    Deflater()
    {
        if (deflateInit(&m_z, 9) != Z_OK)
            throw FetchError("deflate");
    }
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates all of the data and returns what came out. Z_SYNC_FLUSH leaves the stream open for
    // more pieces, Z_FINISH ends it.
    QByteArray Pack(const QByteArray& data, int flush)
    {
        QByteArray out;
        // zlib declares next_in without const by default, but deflate only reads from it.
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        m_z.avail_in = uInt(data.size());
        char buffer[4096];
        do {
            m_z.next_out = reinterpret_cast<Bytef*>(buffer);
            m_z.avail_out = sizeof buffer;
            const int rc = deflate(&m_z, flush);
            // Z_BUF_ERROR only means that no progress was possible. It comes when the last round
            // filled the 4096 bytes exactly and nothing was left for the next one.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw FetchError("deflate");
            out.append(buffer, qsizetype(sizeof buffer - m_z.avail_out));
        } while (m_z.avail_out == 0);
        return out;
    }

private:
    z_stream m_z{};
};

// The response as it arrives: the head, then the body into the file.
class Response
{
public:
    Response(SafeFileWriter& file, qint64 maxBytes) : m_file(file), m_maxBytes(maxBytes) {}

    // Takes pieces cut at arbitrary places. The head is collected until its blank line is seen, so
    // a marker split over two reads is still found.
    void Feed(const QByteArray& data)
    {
        if (m_headDone) {
            Body(data);
            return;
        }
        m_head += data;
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > kMaxHeadBytes)
                throw FetchError("bad answer");
            return;
        }
        // The four marker bytes are skipped. What follows in the same piece is already body:
        // "...\r\n\r\nabc" leaves "abc".
        const QByteArray rest = m_head.mid(end + 4);
        // The head is parsed before the first body bytes are handed on, because Body checks them
        // against m_length.
        ParseHead(m_head.left(end));
        m_headDone = true;
        Body(rest);
    }
    // Whole when the announced length came; without one, when the server
    // ended the connection or its stream.
    bool Complete() const { return m_headDone && (m_length < 0 || m_received == m_length); }
    // Unlike Complete, this stays false without an announced length, so Run keeps reading until
    // the stream or the connection ends.
    bool LengthReached() const { return m_headDone && m_length >= 0 && m_received == m_length; }

private:
    void ParseHead(const QByteArray& head)
    {
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        if (status.size() < 2 || !status.at(0).startsWith("HTTP/1."))
            throw FetchError("bad answer");
        if (status.at(1) != "200")
            throw FetchError("status " + status.at(1).toStdString());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                m_length = value.toLongLong(&ok);
                if (!ok || m_length < 0)
                    throw FetchError("bad length");
                // Refused here, before any body byte is written.
                if (m_length > m_maxBytes)
                    throw FetchError("announced size too large");
            } else if (name == "transfer-encoding" && value.toLower() != "identity") {
                // A chunked body would carry its size lines into the stored file.
                throw FetchError("unsupported transfer encoding");
            }
        }
    }
    void Body(const QByteArray& data)
    {
        if (data.isEmpty())
            return;
        // Counted and checked before writing: with 10 bytes announced and 8 received, a piece of 3
        // makes 11 and throws without reaching the file.
        m_received += data.size();
        if ((m_length >= 0 && m_received > m_length) || m_received > m_maxBytes)
            throw FetchError("more than announced");
        if (m_file.write(data) != data.size())
            throw FetchError("cannot write");
    }

    SafeFileWriter& m_file;
    qint64 m_maxBytes;
    QByteArray m_head;
    bool m_headDone = false;
    // -1 means no length was announced. 0 is a real length, and the answer is then complete with
    // its head.
    qint64 m_length = -1;
    qint64 m_received = 0;
};

} // namespace

TInstantMailFetch::TInstantMailFetch(const QUrl& url, const QString& targetFile, const Limits& limits, QObject* parent)
    : QObject(parent), m_url(url), m_targetFile(targetFile), m_limits(limits)
{
}

TInstantMailFetch::~TInstantMailFetch()
{
    // Set before the wait, or the wait would last as long as the fetch. Run uses this object's
    // members, so they may go only after it has returned.
    m_cancel = true;
    if (m_thread)
        m_thread->wait();
}

void TInstantMailFetch::Start()
{
    // The thread object is kept after it ends, so an instance fetches once and later calls do
    // nothing.
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { Run(); }));
    m_thread->start();
}

void TInstantMailFetch::Run()
{
    // Runs on the worker: signals reach their receivers queued.
    QString reason;
    try {
        QTcpSocket socket;
        socket.connectToHost(m_url.host(), quint16(m_url.port(80)));
        QDeadlineTimer deadline(m_limits.connectMs);
        while (socket.state() != QAbstractSocket::ConnectedState) {
            if (m_cancel || deadline.hasExpired() || socket.state() == QAbstractSocket::UnconnectedState)
                throw FetchError("cannot connect: " + socket.errorString().toStdString());
            socket.waitForConnected(kSliceMs);
        }
        emit connected();

        // Folder and file are made only once the connection is up, so an unreachable peer causes
        // no disk work.
        if (!QDir().mkpath(QFileInfo(m_targetFile).absolutePath()))
            throw FetchError("cannot make the folder");
        SafeFileWriter file(m_targetFile);
        if (!file.open(QIODevice::WriteOnly))
            throw FetchError("cannot write the file");

        QByteArray document = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (document.isEmpty())
            document = "/";
        const QByteArray request = "GET " + document + " HTTP/1.1\r\nHost: " + m_url.authority(QUrl::FullyEncoded).toUtf8()
                                   + "\r\nConnection: close\r\n\r\n";
        Deflater deflater;
        // This only queues the bytes. The worker runs no event loop, so the waits in the loop
        // below are what send them.
        socket.write(deflater.Pack(request, Z_SYNC_FLUSH));

        // The server's stream, read by the receiver of in-band pieces: each
        // read is one piece of one capped inflate stream.
        TIBBChunkDecoder inflater(m_limits.maxBytes + kMaxHeadBytes);
        int piece = 0;
        Response response(file, m_limits.maxBytes);
        deadline.setRemainingTime(m_limits.idleMs);
        while (!response.LengthReached() && !inflater.Finished()) {
            if (m_cancel)
                throw FetchError("stopped");
            // Buffered data is taken before the connection state is looked at, since a peer may
            // send its last bytes and close at once.
            if (socket.bytesAvailable() > 0) {
                response.Feed(inflater.Feed(piece++, socket.readAll()));
                deadline.setRemainingTime(m_limits.idleMs);
                continue;
            }
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            // Each read restarts this deadline, so it limits silence and not the whole transfer.
            if (deadline.hasExpired())
                throw FetchError("the peer stopped sending");
            if (socket.bytesToWrite() > 0)
                socket.waitForBytesWritten(kSliceMs);
            else
                socket.waitForReadyRead(kSliceMs);
        }
        // The loop also ends when the peer closes. With 1000 bytes announced and 600 received,
        // that is a failure.
        if (!response.Complete())
            throw FetchError("the answer ended early");
        // Our side's stream ends with the connection, as the server's did.
        socket.write(deflater.Pack({}, Z_FINISH));
        socket.waitForBytesWritten(kSliceMs);
        socket.disconnectFromHost();
        // Reached only by a whole answer, as each check above throws otherwise.
        if (!file.commit())
            throw FetchError("cannot write the file");
    } catch (const std::exception& error) {
        // An empty reason stands for success in the signal below.
        reason = QString::fromStdString(error.what());
    }
    // A fetch being freed reports nothing: its owner is going.
    if (!m_cancel)
        emit finished(reason.isEmpty(), reason);
}
