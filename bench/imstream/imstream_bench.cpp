// Receiving through the socket transport: 100 MB of stanzas from a loopback
// sender, read, framed, parsed and handed to the GUI thread as "xml" events
// by TXMLSocketStream; against reading the same bytes from a socket without
// parsing, in the same run. The ratio is printed at the end.
#include "IMConstants.h"
#include "ManualTiming.h"
#include "TJabberProfile.h"
#include "TXMLSocketStream.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Compares TXMLSocketStream with a plain QTcpSocket on the same 100 MB, which Payload builds once
// and both benchmarks share. For each run a Sender thread serves these bytes to one connection on
// a port of its own and closes it, and that close tells the reader it has everything. Each
// benchmark then checks its count against the payload, so lost data is reported as an error
// instead of passing for speed.
constexpr qsizetype kStreamBytes = 100 * 1000 * 1000;

// Cycles through a chat message, a presence and a roster push by i % 3; 7 gives a presence from
// user7. Chinese text and the &amp; entity make the parser handle multi-byte characters and
// unescaping.
QByteArray Stanza(int i)
{
    const QByteArray n = QByteArray::number(i);
    switch (i % 3) {
    case 0:
        return "<message from='user" + n + "@localhost/Zarn' to='me@localhost' type='chat' id='m" + n +
               "'><body>你好，今天的申报表已经提交了吗？ Report " + n + " is ready &amp; waiting.</body>"
               "<x xmlns='jabber:x:event'><composing/></x></message>";
    case 1:
        return "<presence from='user" + n + "@localhost/Zarn'><show>away</show><status>开会中</status>"
               "<priority>5</priority></presence>";
    default:
        return "<iq type='set' id='push" + n + "'><query xmlns='jabber:iq:roster'><item jid='contact" + n +
               "@localhost' name='联系人 " + n + "' subscription='both'><group>同事</group></item></query></iq>";
    }
}

// Built on the first call only; later calls return the same bytes and count. The benchmarks call
// it before Timed, so the building is not measured. The count leaves out the opening stream
// element, and no closing tag is written.
const QByteArray& Payload(qint64* stanzas)
{
    static qint64 count = 0;
    static const QByteArray bytes = [] {
        QByteArray s = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                       "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='b'>";
        // The loop stops at the first whole stanza that reaches the limit. The spare 4096 bytes
        // hold that overshoot, so the buffer is not reallocated while it grows.
        s.reserve(kStreamBytes + 4096);
        while (s.size() < kStreamBytes)
            s += Stanza(int(count++));
        return s;
    }();
    *stanzas = count;
    return bytes;
}

// A sender on its own thread: accepts one connection, writes the payload,
// closes. Returns the port it listens on.
class Sender
{
public:
    // The socket is listening before the constructor returns, so a client may connect at once even
    // if the thread has not reached accept() yet. The payload is captured by reference and must
    // outlive the Sender, as the static one from Payload does.
    explicit Sender(const QByteArray& payload)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        // The address was bound with port 0, which lets the system choose a free port;
        // getsockname() tells which one it was.
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, &payload] {
            const int conn = ::accept(listener_, nullptr, nullptr);
            for (qsizetype at = 0; at < payload.size();) {
                // send() may take only part of the data, so the loop goes on from where it
                // stopped. MSG_NOSIGNAL turns a connection closed by the reader into an error
                // return instead of a signal that would end the process.
                const ssize_t n = ::send(conn, payload.constData() + at, size_t(payload.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
            ::close(conn);
        });
    }
    ~Sender()
    {
        // Waits for the thread first, since it uses the listening socket. It returns only once a
        // client has connected and the writing has ended, so each Sender needs its one connection.
        thread_.join();
        ::close(listener_);
    }
    quint16 Port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

double g_stream = 0, g_raw = 0;

template <typename Run>
void Timed(benchmark::State& state, double* seconds, Run run)
{
    *seconds = TimeIterations(state, [&] {
        run();
    });
    // Counts the nominal 100 MB per iteration; the real payload is longer by less than one stanza.
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
}

void BM_SocketStreamReceive(benchmark::State& state)
{
    qint64 expected = 0;
    const QByteArray& payload = Payload(&expected);
    qint64 received = 0;
    Timed(state, &g_stream, [&] {
        // A Sender serves a single connection, so each iteration needs a new one.
        Sender sender(payload);
        TJabberProfile profile(QStringLiteral("bench"));
        profile.Server = QStringLiteral("localhost");
        profile.Host = QStringLiteral("127.0.0.1");
        profile.Port = sender.Port();
        profile.SocksType = TJabberProfile::ProxyNone;
        TXMLSocketStream stream(XMLConst::StreamRootName);
        bool done = false;
        // Reset for each run, so the check after the loop looks at the last run alone.
        received = 0;
        stream.RegisterStreamCallback([&](const QString& event, TXMLTag*) {
            if (event == IMConst::StreamXml)
                ++received;
            else if (event == IMConst::StreamDisconnected)
                done = true;
        });
        stream.Connect(profile);
        // Sleeps until events arrive instead of spinning; the callback sets done while they are
        // processed.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    // The stream header is one element more than the stanzas.
    if (received != expected + 1)
        state.SkipWithError("stanzas lost");
    state.counters["stanzas"] = double(received);
}

void BM_RawSocketRead(benchmark::State& state)
{
    qint64 stanzas = 0;
    const QByteArray& payload = Payload(&stanzas);
    qint64 bytes = 0;
    Timed(state, &g_raw, [&] {
        Sender sender(payload);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sender.Port());
        socket.waitForConnected(5000);
        bytes = 0;
        char buffer[64 * 1024];
        // Data can still be buffered after the sender has closed, so the loop runs on until that
        // is read too; stopping at the disconnect would lose the tail.
        while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
            // Waits only when the buffer is empty. A false result means the connection closed or
            // nothing came for 5 seconds, and the byte count afterwards tells whether the data was
            // complete.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000))
                break;
            bytes += socket.read(buffer, sizeof buffer);
        }
    });
    if (bytes != payload.size())
        state.SkipWithError("bytes lost");
}

BENCHMARK(BM_RawSocketRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SocketStreamReceive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A stream time of 0.50 s against 0.10 s for the raw read prints 5.00 (500 ms vs 100 ms).
    if (g_raw > 0 && g_stream > 0)
        std::printf("socket stream receive / raw socket read on %.0f MB: %.2f (%.0f ms vs %.0f ms)\n", kStreamBytes / 1e6,
                    g_stream / g_raw, g_stream * 1000, g_raw * 1000);
    benchmark::Shutdown();
    return 0;
}
