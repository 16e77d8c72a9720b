// The one-shot file server: a zlib-wrapped HTTP fetch from a Python client,
// one fetch per publication, bad requests and the port question.
#include "MediaTestSupport.h"
#include "ServerProcess.h"
#include "SessionTestSupport.h"
#include "TMivoFileServer.h"
#include "TZlibPipe.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs TMivoFileServer inside the test process and fetches from it with a Python client in a
// process of its own. A test writes files into a temporary directory, publishes them with
// AddFile() and checks the status line and body that Fetch() brings back. Waiting goes through
// Await(), so the server can go on answering while the client runs. Each test builds its own
// server on the session of the fixture and its hand-moved clock, after the constructor has put the
// port preference to 0.
class FileServer : public ::testing::Test
{
protected:
    FileServer() : rig(QStringLiteral("u"), QStringLiteral("p"), 1)
    {
        // The last shown box is static state and outlives a test; PortChangeAsksOnlyWhileBusy
        // needs it empty at the start.
        ZarnMessageBox::ClearLastShown();
        // Any free port: tests run side by side, the default port is one.
        rig.session->Prefs().SetInt(QStringLiteral("xfer_port"), 0);
    }

    // Two files of the same name can exist at once because each goes into its own subfolder; a
    // folder that exists already is used again. The QFile closes on return, so the content is on
    // disk before the path reaches AddFile().
    QString WriteFile(const QString& folder, const QString& name, const QByteArray& content)
    {
        QDir(dir.path()).mkpath(folder);
        const QString path = dir.filePath(folder + u'/' + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Runs the Python client; returns its status line, the body in `body`.
    QString Fetch(quint16 port, const QString& document, QByteArray* body = nullptr)
    {
        QProcess client;
        const QString out = dir.filePath(QStringLiteral("fetched"));
        client.start(QStringLiteral("python3"),
                     {QStringLiteral(ZARN_SOURCE_DIR "/tests/im/media/zlib_fetch.py"), QString::number(port), document, out});
        // waitForFinished() would block without running the event loop of this process, where the
        // server lives. NotRunning is also the state after a failed start; the status line is then
        // empty and the caller's comparison fails.
        EXPECT_TRUE(Await([&] { return client.state() == QProcess::NotRunning; }, 60000));
        if (body) {
            // Successive fetches share this output path, so a body has to be read before the next
            // fetch starts.
            QFile file(out);
            file.open(QIODevice::ReadOnly);
            *body = file.readAll();
        }
        return QString::fromLatin1(client.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir;
    SessionRig rig;
    StepClock clock;
};

TEST_F(FileServer, EachPublicationServesOneFetch)
{
    TMivoFileServer server(*rig.session, clock.Factory());
    EXPECT_FALSE(server.Listening());
    // 300,000 bytes with every seventh one replaced by the low byte of its index: index 7 holds 7,
    // index 259 holds 3. A lost or shifted stretch therefore shows in the comparison.
    QByteArray first(300000, 'a');
    for (int i = 0; i < first.size(); i += 7)
        first[i] = char(i);
    const QByteArray second("second copy");
    server.AddFile(WriteFile(QStringLiteral("one"), QStringLiteral("同名.bin"), first));
    server.AddFile(WriteFile(QStringLiteral("two"), QStringLiteral("同名.bin"), second));
    ASSERT_TRUE(server.Listening());
    const quint16 port = server.ServerPort();
    QByteArray body;
    // An unknown name gets a 404 and uses up neither publication.
    EXPECT_EQ(Fetch(port, QStringLiteral("nothing.txt")), QStringLiteral("HTTP/1.0 404 Not Found"));
    EXPECT_EQ(server.Published(), 2);
    // The name travels as percent-encoded UTF-8. Both publications answer to it, and they are
    // served in the order they were added.
    EXPECT_EQ(Fetch(port, QStringLiteral("%E5%90%8C%E5%90%8D.bin"), &body), QStringLiteral("HTTP/1.0 200 OK"));
    EXPECT_EQ(body, first);
    EXPECT_EQ(Fetch(port, QStringLiteral("%E5%90%8C%E5%90%8D.bin"), &body), QStringLiteral("HTTP/1.0 200 OK"));
    EXPECT_EQ(body, second);
    // Nothing left to serve: the server stops listening once the fetch closed.
    EXPECT_TRUE(Await([&] { return !server.Listening(); }));
    EXPECT_EQ(server.RunningTransfers(), 0);
}

TEST_F(FileServer, SecondFetchGets404)
{
    TMivoFileServer server(*rig.session, clock.Factory());
    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("once.txt"), "once"));
    // Without a second publication the server would stop listening after the first fetch, and the
    // next client would find no listener instead of a 404.
    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("other.txt"), "keeps the server up"));
    const quint16 port = server.ServerPort();
    EXPECT_EQ(Fetch(port, QStringLiteral("once.txt")), QStringLiteral("HTTP/1.0 200 OK"));
    EXPECT_EQ(Fetch(port, QStringLiteral("once.txt")), QStringLiteral("HTTP/1.0 404 Not Found"));
    EXPECT_EQ(server.Published(), 1);
}

TEST_F(FileServer, BadRequestsAreClosedAndConsumeNothing)
{
    TMivoFileServer server(*rig.session, clock.Factory());
    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("kept.txt"), "kept"));
    // The server expects the request itself as a zlib stream, so a head has to be deflated before
    // its HTTP text can be judged.
    auto packed = [](const QByteArray& plain) {
        TZlibPipe pipe(TZlibPipe::Mode::Deflate);
        QByteArray out;
        pipe.Process(plain, out);
        return out;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        // For the other cases the clock is not advanced, so the close has to come from the bytes
        // themselves.
        bool idle;  // closed only by the idle time-out
    } cases[] = {
        {"head too long", packed("GET /kept.txt HTTP/1.0\r\nX: " + QByteArray(9000, 'x')), false},
        {"broken zlib", QByteArray("this is not a zlib stream at all"), false},
        {"unfinished head", packed("GET /kept.txt HTTP/1.0\r\n"), true},
        {"silent", QByteArray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.ServerPort());
        // A socket that never connected would also end up in UnconnectedState, so the connection
        // is confirmed before a close by the server is awaited.
        ASSERT_TRUE(Await([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(c.bytes);
        // Idle connections end only when time runs out for them; time moves
        // on in steps until then, whenever the server took the connection.
        EXPECT_TRUE(Await([&] {
            if (c.idle)
                clock.Advance(1000);
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        // Two of the requests name kept.txt, yet a request that was never completed must not use
        // up its publication.
        EXPECT_EQ(server.Published(), 1);
    }
    EXPECT_TRUE(server.Listening());
}

TEST_F(FileServer, PortChangeAsksOnlyWhileBusy)
{
    TMivoFileServer server(*rig.session, clock.Factory());
    TPrefController& prefs = rig.session->Prefs();
    // Idle: the new port is taken without a question.
    prefs.SetInt(QStringLiteral("xfer_port"), 1);
    rig.session->FireEvent(QStringLiteral("/session/prefs"), nullptr);
    // Port() gives the configured number, even with nothing listening; ServerPort() further down
    // is the port really in use.
    EXPECT_EQ(server.Port(), 1);
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    prefs.SetInt(QStringLiteral("xfer_port"), 0);
    rig.session->FireEvent(QStringLiteral("/session/prefs"), nullptr);

    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("f.txt"), "f"));
    const quint16 old = server.ServerPort();
    // The answer is queued before the event, as the question comes up while FireEvent() runs.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    prefs.SetInt(QStringLiteral("xfer_port"), FreeLoopbackPort());
    rig.session->FireEvent(QStringLiteral("/session/prefs"), nullptr);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("确认"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("新的文件传送端口要在所有文件传送结束后才能生效，您要停止现有的文件传送吗?"));
    EXPECT_TRUE(server.Listening());
    EXPECT_EQ(server.ServerPort(), old);
    EXPECT_EQ(Fetch(old, QStringLiteral("f.txt")), QStringLiteral("HTTP/1.0 200 OK"));

    // The fetch above used up f.txt, so another publication is needed to make the server busy for
    // the Yes answer.
    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("g.txt"), "g"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    const int next = FreeLoopbackPort();
    prefs.SetInt(QStringLiteral("xfer_port"), next);
    rig.session->FireEvent(QStringLiteral("/session/prefs"), nullptr);
    // Yes drops the pending g.txt at once; the new port is taken up by the next AddFile().
    EXPECT_FALSE(server.Listening());
    server.AddFile(WriteFile(QStringLiteral("x"), QStringLiteral("h.txt"), "h"));
    EXPECT_EQ(server.ServerPort(), next);
}

} // namespace
