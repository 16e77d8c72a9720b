/*
 * Checks the client's half of the HTTP CONNECT and SOCKS4 handshakes without a socket. Request
 * gives the bytes to send, and Feed judges the reply collected in a buffer, to be called again
 * with more bytes while it answers NeedMore. A finished reply is taken out of the buffer, and
 * after a failure Error gives the reason.
 */
#include "QtPrinters.h"
#include "THttpProxyIOHandler.h"
#include "TSocks4Handshake.h"

#include <gtest/gtest.h>

namespace {

using Result = TProxyHandshake::Result;

TEST(THttpProxyIOHandler, RequestCarriesHostAndPortTwice)
{
    EXPECT_EQ(THttpProxyIOHandler(QStringLiteral("im.example"), 5222).Request(),
              QByteArray("CONNECT im.example:5222 HTTP/1.1\r\nHost: im.example:5222\r\n\r\n"));
}

struct ReplyCase
{
    const char* name;
    QList<QByteArray> chunks;
    Result result;
    // What the buffer must still hold after the last chunk; not compared when the reply fails.
    QByteArray rest;
};

// Line ends may be split between chunks. The endless header is 17 + 2000 * 6 = 12017 bytes with no
// blank line, and is refused instead of waiting for more.
const ReplyCase kReplies[] = {
    {"ok_crlf", {"HTTP/1.1 200 Connection established\r\n\r\n"}, Result::Done, ""},
    {"ok_lone_lf_and_headers", {"HTTP/1.0 200 OK\nProxy-agent: x\n\n"}, Result::Done, ""},
    {"ok_in_pieces", {"HTTP/1.1 2", "00 OK\r", "\nVia: a\r\n", "\r", "\n"}, Result::Done, ""},
    {"bytes_after_the_header_stay", {"HTTP/1.1 200 OK\r\n\r\n<stream"}, Result::Done, "<stream"},
    {"refused_407", {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"}, Result::Failed, ""},
    {"refused_403", {"HTTP/1.1 403 Access violation\r\n\r\n"}, Result::Failed, ""},
    {"no_status_line", {"SSH-2.0-OpenSSH\r\n\r\n"}, Result::Failed, ""},
    {"endless_header", {QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X: y\r\n").repeated(2000)}, Result::Failed, ""},
    {"incomplete", {"HTTP/1.1 200 OK\r\n"}, Result::NeedMore, "HTTP/1.1 200 OK\r\n"},
};

class ConnectReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ConnectReply, IsJudged)
{
    THttpProxyIOHandler handshake(QStringLiteral("h"), 1);
    QByteArray buffer;
    Result result = Result::NeedMore;
    for (const QByteArray& chunk : GetParam().chunks) {
        buffer += chunk;
        result = handshake.Feed(buffer);
    }
    EXPECT_EQ(result, GetParam().result);
    if (result != Result::Failed)
        EXPECT_EQ(buffer, GetParam().rest);
    else
        EXPECT_FALSE(handshake.Error().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Proxy, ConnectReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TSocks4Handshake, Requests)
{
    // Port 5222 is 0x1466, sent high byte first. The literal is split before "bob" because its b
    // would be read as part of the hex escape.
    EXPECT_EQ(TSocks4Handshake(QHostAddress(QStringLiteral("127.0.0.1")), 5222, QStringLiteral("bob")).Request(),
              QByteArray("\x04\x01\x14\x66\x7F\x00\x00\x01" "bob\x00", 12));
    EXPECT_EQ(TSocks4Handshake(QStringLiteral("im.example"), 5222, QString()).Request(),
              QByteArray("\x04\x01\x14\x66\x00\x00\x00\x01\x00" "im.example\x00", 20));
}

TEST(TSocks4Handshake, Replies)
{
    TSocks4Handshake h(QStringLiteral("x"), 1, QString());
    QByteArray granted("\x00\x5A\x00\x00\x00\x00\x00\x00", 8);
    QByteArray part = granted.left(5);
    EXPECT_EQ(h.Feed(part), Result::NeedMore);
    EXPECT_EQ(h.Feed(granted), Result::Done);
    EXPECT_TRUE(granted.isEmpty());
    QByteArray rejected("\x00\x5B\x00\x00\x00\x00\x00\x00", 8);
    EXPECT_EQ(h.Feed(rejected), Result::Failed);
    // The reply code 0x5B appears in the message as decimal 91.
    EXPECT_TRUE(h.Error().contains(QStringLiteral("91")));
    QByteArray wrongVersion("\x05\x00\x00\x00\x00\x00\x00\x00", 8);
    EXPECT_EQ(h.Feed(wrongVersion), Result::Failed);
}

} // namespace
