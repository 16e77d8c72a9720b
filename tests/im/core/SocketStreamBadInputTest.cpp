/*
 * Runs the XMPP socket stream against small scripted servers that close, stay silent or send bad
 * data, and checks the exact order of events and the error text. The table of cases drives one
 * parameterized test: it fills a profile from the case, runs a StreamRecorder on it and compares
 * what was recorded. Separate tests cover a refused connection, keep-alive blanks after idle time,
 * and the destruction of a stream that is still connecting.
 */
#include "ImTestSupport.h"
#include "ProsodyServer.h"
#include "StreamTestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens the stream element and leaves it open, so that what a case adds after it is read inside a
// live stream.
const QByteArray kServerHeader = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                 "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='x'>";

struct BadCase
{
    const char* name;
    std::function<void(QTcpSocket&)> server;
    bool tls;
    // Goes straight into the profile's SocksType. 0 means no proxy; for any other value the
    // scripted server stands in for the proxy.
    int proxy;
    // The complete sequence in order: an extra, missing or misplaced event fails the case.
    QStringList events;
    const char* errorPart;
};

// Where TLS or a proxy fails, the list has no "connected", since that event waits until both are
// done. A peer that merely closes after that gives "disconnected" alone, while bad data or an
// ended stream gives "commerror" first.
const BadCase kCases[] = {
    {"closes_at_once", [](QTcpSocket& s) { s.disconnectFromHost(); }, false, 0, {"connected", "disconnected"}, "closed"},
    {"closes_after_header",
     [](QTcpSocket& s) {
         s.write(kServerHeader);
         s.disconnectFromHost();
     },
     false, 0, {"connected", "xml stream:stream", "disconnected"}, "closed"},
    {"ends_the_stream",
     [](QTcpSocket& s) { s.write(kServerHeader + "</stream:stream>"); },
     false, 0, {"connected", "xml stream:stream", "commerror", "disconnected"}, "closed the stream"},
    {"garbage_between_stanzas",
     [](QTcpSocket& s) { s.write(kServerHeader + "<presence/>garbage"); },
     false, 0, {"connected", "xml stream:stream", "xml presence", "commerror", "disconnected"}, "bad-format"},
    {"not_xml", [](QTcpSocket& s) { s.write("SSH-2.0-OpenSSH_9.2\r\n"); }, false, 0, {"connected", "commerror", "disconnected"},
     "not-well-formed"},
    {"start_tag_above_the_cap",
     [](QTcpSocket& s) {
         s.write(kServerHeader + "<message a='");
         // 1100 * 1024 is 1126400 bytes, somewhat over one mebibyte. The quote is never closed, so
         // the tag cannot complete and the stream has to refuse it by size alone.
         s.write(QByteArray(1100 * 1024, 'x'));
     },
     false, 0, {"connected", "xml stream:stream", "commerror", "disconnected"}, "policy-violation"},
    {"silent_tls_server_times_out", [](QTcpSocket&) {}, true, 0, {"commtimeout", "disconnected"},
     "Server not listening on that port."},
    {"silent_socks4_proxy_times_out", [](QTcpSocket&) {}, false, 1, {"commtimeout", "disconnected"},
     "Server not listening on that port."},
    {"silent_socks5_proxy_times_out", [](QTcpSocket&) {}, false, 3, {"commtimeout", "disconnected"},
     "Server not listening on that port."},
    {"proxy_closes_during_connect", [](QTcpSocket& s) { s.disconnectFromHost(); }, false, 4, {"commerror", "disconnected"},
     "HTTP proxy recv error"},
    {"tls_server_speaking_plain",
     [](QTcpSocket& s) { s.write(kServerHeader); }, true, 0, {"commerror", "disconnected"}, "Exception: "},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, GivesTheCodeAndNeverHangs)
{
    ImRoot root;
    const BadCase& c = GetParam();
    ScriptedServer server(c.server);
    TJabberProfile profile(QStringLiteral("bad"));
    profile.Server = QStringLiteral("localhost");
    profile.Host = QStringLiteral("127.0.0.1");
    profile.Port = server.Port();
    profile.ssl = c.tls;
    profile.SocksType = c.proxy;
    if (c.proxy != 0) {
        // The scripted server plays the proxy.
        profile.SocksHost = QStringLiteral("127.0.0.1");
        profile.SocksPort = server.Port();
        // With a proxy the stream connects to SocksPort, and this is merely the target it would
        // ask the proxy for. Nothing needs to listen on it.
        profile.Port = 5222;
    }
    StreamRecorder r;
    r.closeAfter.clear();
    // Short enough for the silent servers to run into it well within the time allowed to Run().
    r.stream.SetConnectTimeout(600);
    ASSERT_TRUE(r.Run(profile, 15000)) << r.events.join(u',').toStdString();
    EXPECT_EQ(r.events, c.events);
    EXPECT_TRUE(r.stream.ErrorText().contains(QString::fromUtf8(c.errorPart))) << r.stream.ErrorText().toStdString();
    EXPECT_FALSE(r.stream.Active());
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Stream, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SocketStreamFailures, NobodyListening)
{
    ImRoot root;
    TJabberProfile profile(QStringLiteral("none"));
    profile.Server = QStringLiteral("localhost");
    profile.Host = QStringLiteral("127.0.0.1");
    profile.Port = FreeLoopbackPort();
    StreamRecorder r;
    ASSERT_TRUE(r.Run(profile, 15000));
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    EXPECT_EQ(r.stream.ErrorText(), QStringLiteral("Could not connect to the server."));
}

TEST(SocketStreamKeepAlive, FollowsTheLastWrite)
{
    ImRoot root;
    ScriptedServer server([](QTcpSocket& s) { s.write(kServerHeader); });
    TJabberProfile profile(QStringLiteral("k"));
    profile.Server = QStringLiteral("localhost");
    profile.Host = QStringLiteral("127.0.0.1");
    profile.Port = server.Port();
    StreamRecorder r;
    r.closeAfter.clear();
    r.stream.SetKeepAliveInterval(400);
    r.stream.Connect(profile);
    ASSERT_TRUE(StreamRecorder::Wait([&] { return r.events.contains(QStringLiteral("xml stream:stream")); }, 5000));
    // Writing more often than the interval: no keep-alive.
    QTimer chatter;
    int sentMessages = 0;
    QObject::connect(&chatter, &QTimer::timeout, [&] {
        r.stream.Send(QStringLiteral("<presence/>"));
        ++sentMessages;
    });
    chatter.start(100);
    // Twelve sends at 100 ms take about 1200 ms, three times the keep-alive interval. A timer that
    // ignored the writes would have sent blanks by now.
    StreamRecorder::Wait([&] { return sentMessages >= 12; }, 5000);
    chatter.stop();
    // Lets the last bytes arrive, yet stays well below the 400 ms after which a keep-alive is due.
    StreamRecorder::Wait([&] { return false; }, 150);
    EXPECT_FALSE(server.received.contains("    ")) << server.received.toStdString();
    // Then idle: four blanks arrive.
    EXPECT_TRUE(StreamRecorder::Wait([&] { return server.received.contains("    "); }, 5000));
    // Exactly four blanks follow the last stanza. A second keep-alive would make eight, and this
    // would fail.
    EXPECT_TRUE(server.received.endsWith("<presence/>    "));
    r.stream.Disconnect();
    EXPECT_TRUE(StreamRecorder::Wait([&] { return r.done; }, 5000));
}

TEST(SocketStreamLifetime, DestroyingAConnectingStreamIsClean)
{
    ImRoot root;
    ScriptedServer server([](QTcpSocket&) {});
    for (int i = 0; i < 5; ++i) {
        TJabberProfile profile(QStringLiteral("d"));
        profile.Server = QStringLiteral("localhost");
        profile.Host = QStringLiteral("127.0.0.1");
        profile.Port = server.Port();
        profile.ssl = true;
        auto r = std::make_unique<StreamRecorder>();
        r->stream.Connect(profile);
        // The waits of 0, 20, 40, 60 and 80 ms let the destruction hit the connection at different
        // stages. The server never answers the TLS handshake, so none of them gets as far as
        // connected.
        StreamRecorder::Wait([] { return false; }, 20 * i);
        r.reset();
    }
    // There is no value to compare: getting here without a crash or a hang is the result.
    SUCCEED();
}

} // namespace
