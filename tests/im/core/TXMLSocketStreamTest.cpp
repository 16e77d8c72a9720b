/*
 * Runs TXMLSocketStream against a real Prosody server, directly and through SOCKS4, SOCKS4A,
 * SOCKS5 and HTTP CONNECT proxies, in plain text and over TLS. The fixture starts the shared
 * servers, Profile() builds the settings for one route, and a fresh StreamRecorder runs the stream
 * and keeps the names of its events. The tests then compare that list: a good run goes from
 * connected to disconnected, a refused one is commerror and disconnected. The last suite needs no
 * server and checks how a system proxy setting is read.
 */
#include "ImTestSupport.h"
#include "ProsodyServer.h"
#include "ProxyFixtures.h"
#include "StreamTestSupport.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QStringList kOpened{"connected", "xml stream:stream", "xml stream:features", "disconnected"};

// One Prosody and one of each proxy for the whole suite; every stream is new.
class SocketStream : public ::testing::Test
{
protected:
    // SocketStreamRoutes inherits this, so the servers are started once for that suite and once
    // for SocketStream, and the pointers are overwritten the second time.
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer();
        dante = new DanteProxy();
        socks4 = new Socks4Proxy();
        // The list holds the ports that CONNECT may reach, so Prosody must be started first.
        tinyproxy = new ConnectProxy({prosody->C2SPort(), prosody->TlsPort()});
    }
    static void TearDownTestSuite()
    {
        delete tinyproxy;
        delete socks4;
        delete dante;
        delete prosody;
    }

    // A failed ASSERT in SetUp keeps the test body from running, so no test waits for a server
    // that is absent.
    void SetUp() override { ASSERT_TRUE(prosody->Started()); }

    // The connection goes to the loopback host, while Server carries the domain that the stream is
    // opened for. ProxyNone and ProxySystem match no case below and leave SocksPort as the profile
    // was made; tests with their own proxy overwrite the port afterwards.
    TJabberProfile Profile(bool tls, int proxyType = TJabberProfile::ProxyNone) const
    {
        TJabberProfile p(QStringLiteral("test"));
        p.Server = prosody->Domain();
        p.Host = QStringLiteral("127.0.0.1");
        p.ssl = tls;
        p.Port = tls ? prosody->TlsPort() : prosody->C2SPort();
        p.SocksType = proxyType;
        p.SocksHost = QStringLiteral("127.0.0.1");
        switch (proxyType) {
        case TJabberProfile::ProxySocks4:
        case TJabberProfile::ProxySocks4A:
            p.SocksPort = socks4->Port();
            break;
        case TJabberProfile::ProxySocks5:
            p.SocksPort = dante->Port();
            break;
        case TJabberProfile::ProxyHttpConnect:
            p.SocksPort = tinyproxy->Port();
            break;
        }
        return p;
    }

    // Must come before Run(): without the test CA the TLS connection is refused, as
    // UntrustedCertificateIsRefused shows.
    static void Trust(StreamRecorder& r) { r.stream.SetCaCertificates(QSslCertificate::fromPath(prosody->CaFile())); }

    ImRoot root;
    static ProsodyServer* prosody;
    static DanteProxy* dante;
    static Socks4Proxy* socks4;
    static ConnectProxy* tinyproxy;
};

ProsodyServer* SocketStream::prosody = nullptr;
DanteProxy* SocketStream::dante = nullptr;
Socks4Proxy* SocketStream::socks4 = nullptr;
ConnectProxy* SocketStream::tinyproxy = nullptr;

struct RouteCase
{
    const char* name;
    bool tls;
    int proxy;
};

// Five ways to the server, without and with TLS. The names become parts of the test names, so they
// must be unique and hold just letters, digits and underscores.
const RouteCase kRoutes[] = {
    {"plain_direct", false, TJabberProfile::ProxyNone},
    {"plain_socks4", false, TJabberProfile::ProxySocks4},
    {"plain_socks4a", false, TJabberProfile::ProxySocks4A},
    {"plain_socks5", false, TJabberProfile::ProxySocks5},
    {"plain_http_connect", false, TJabberProfile::ProxyHttpConnect},
    {"tls_direct", true, TJabberProfile::ProxyNone},
    {"tls_socks4", true, TJabberProfile::ProxySocks4},
    {"tls_socks4a", true, TJabberProfile::ProxySocks4A},
    {"tls_socks5", true, TJabberProfile::ProxySocks5},
    {"tls_http_connect", true, TJabberProfile::ProxyHttpConnect},
};

class SocketStreamRoutes : public SocketStream, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(SocketStreamRoutes, OpensAStreamWithProsody)
{
    const RouteCase& c = GetParam();
    TJabberProfile profile = Profile(c.tls, c.proxy);
    if (c.proxy == TJabberProfile::ProxySocks4A)
        profile.Host = QStringLiteral("localhost");  // the proxy resolves it
    StreamRecorder r;
    Trust(r);
    // Run() being true says that the recorder reached its end, not that the stream opened; the
    // refusal tests below assert it as well. The event list tells the two apart.
    ASSERT_TRUE(r.Run(profile)) << r.events.join(u',').toStdString();
    EXPECT_EQ(r.events, kOpened) << r.stream.ErrorText().toStdString();
    EXPECT_EQ(r.stream.LocalAddress(), QStringLiteral("127.0.0.1"));
    if (c.proxy == TJabberProfile::ProxySocks4A) {
        // The space after the port closes the number: a search for port 5222 would otherwise also
        // match 52220. Seeing the name localhost shows that it reached the proxy unresolved.
        EXPECT_TRUE(socks4->Requests().contains(QStringLiteral("4a localhost %1 ").arg(profile.Port)))
            << socks4->Requests().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Prosody, SocketStreamRoutes, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketStream, DataCallbackSeesBothDirections)
{
    TJabberProfile profile = Profile(false);
    StreamRecorder r;
    QStringList sent;
    QString received;
    // Sent texts are kept apart so that the first can be examined, while received ones are joined
    // because the server's data may be split between reads.
    r.stream.SetDataCallback([&](int direction, const QString& text) {
        if (direction == IMConst::DataSent)
            sent << text;
        else
            received += text;
    });
    ASSERT_TRUE(r.Run(profile));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(QStringLiteral("<?xml version='1.0'?><stream:stream to='localhost'")));
    EXPECT_TRUE(received.contains(QStringLiteral("<stream:features")));
}

TEST_F(SocketStream, UntrustedCertificateIsRefused)
{
    TJabberProfile profile = Profile(true);
    StreamRecorder r;  // no test CA
    ASSERT_TRUE(r.Run(profile));
    // No connected event comes first: a TLS stream whose certificate is refused does not count as
    // connected.
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    EXPECT_TRUE(r.stream.ErrorText().startsWith(QStringLiteral("Exception: "))) << r.stream.ErrorText().toStdString();
}

TEST_F(SocketStream, CertificateForAnotherNameIsRefused)
{
    // Prosody refuses an unknown name already in the handshake (SNI); a TLS
    // server of the test shows the client's own check of the name.
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(prosody->Folder() + QStringLiteral("/server.crt")).value(0));
    QFile keyFile(prosody->Folder() + QStringLiteral("/server.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    server.setSslConfiguration(tls);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TJabberProfile profile = Profile(true);
    // listen() with port 0 lets the system choose a free port, so the number is known from here
    // on, not earlier.
    profile.Port = server.serverPort();
    profile.Server = QStringLiteral("other.example");
    StreamRecorder r(profile.Server);
    // The CA is trusted, so that the refusal is about the name and not about the issuer.
    Trust(r);
    ASSERT_TRUE(r.Run(profile));
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    EXPECT_TRUE(r.stream.ErrorText().contains(QStringLiteral("host name"), Qt::CaseInsensitive))
        << r.stream.ErrorText().toStdString();
}

TEST_F(SocketStream, ProxyDemandingAuthenticationIsARefusal)
{
    // The CONNECT request carries no credentials; a 407 ends the attempt.
    ConnectProxy guarded({prosody->C2SPort()}, QStringLiteral("user"), QStringLiteral("secret"));
    TJabberProfile profile = Profile(false, TJabberProfile::ProxyHttpConnect);
    profile.SocksPort = guarded.Port();
    StreamRecorder r;
    ASSERT_TRUE(r.Run(profile));
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    EXPECT_TRUE(r.stream.ErrorText().contains(QStringLiteral("407"))) << r.stream.ErrorText().toStdString();
}

TEST_F(SocketStream, ProxyRefusingThePortIsARefusal)
{
    // Prosody's port is not in the list, so this proxy turns the CONNECT down.
    ConnectProxy narrow({443});
    TJabberProfile profile = Profile(false, TJabberProfile::ProxyHttpConnect);
    profile.SocksPort = narrow.Port();
    StreamRecorder r;
    ASSERT_TRUE(r.Run(profile));
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    EXPECT_TRUE(r.stream.ErrorText().contains(QStringLiteral("refused the tunnel")));
}

TEST_F(SocketStream, RefusingSocks4ProxyIsARefusal)
{
    Socks4Proxy refusing(QString(), true);
    TJabberProfile profile = Profile(false, TJabberProfile::ProxySocks4);
    profile.SocksPort = refusing.Port();
    StreamRecorder r;
    ASSERT_TRUE(r.Run(profile));
    EXPECT_EQ(r.events, (QStringList{"commerror", "disconnected"}));
    // 91 is the SOCKS4 reply for a request rejected or failed.
    EXPECT_TRUE(r.stream.ErrorText().contains(QStringLiteral("code 91")));
}

TEST_F(SocketStream, Socks4SendsTheUserIdWhenAuthenticating)
{
    Socks4Proxy strict(QStringLiteral("alice"));
    TJabberProfile profile = Profile(false, TJabberProfile::ProxySocks4);
    profile.SocksPort = strict.Port();
    // SOCKS4 has a user id but no password, so the name alone has to satisfy the proxy.
    profile.SocksAuth = true;
    profile.SocksUsername = QStringLiteral("alice");
    StreamRecorder r;
    ASSERT_TRUE(r.Run(profile));
    EXPECT_EQ(r.events, kOpened);
}

TEST_F(SocketStream, SystemProxyFromTheEnvironment)
{
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1/").arg(tinyproxy->Port()).toUtf8());
    TJabberProfile profile = Profile(false, TJabberProfile::ProxySystem);
    StreamRecorder r;
    const bool done = r.Run(profile);
    // The variable belongs to the whole process, so it is removed before the checks and put back
    // at the end. From here on the test uses EXPECT: an ASSERT would return early and leave the
    // environment changed.
    qunsetenv("http_proxy");
    EXPECT_TRUE(done);
    EXPECT_EQ(r.events, kOpened);
    // A proxy that was found leaves the profile's type as it was; the run below, with none set,
    // writes ProxyNone into the profile.
    EXPECT_EQ(profile.SocksType, TJabberProfile::ProxySystem);
    EXPECT_TRUE(tinyproxy->Log().contains("CONNECT")) ;

    TJabberProfile direct = Profile(false, TJabberProfile::ProxySystem);
    StreamRecorder r2;
    EXPECT_TRUE(r2.Run(direct));
    EXPECT_EQ(r2.events, kOpened);
    EXPECT_EQ(direct.SocksType, TJabberProfile::ProxyNone);
    if (!saved.isNull())
        qputenv("http_proxy", saved);
}

TEST_F(SocketStream, KeepAliveWithProsody)
{
    TJabberProfile profile = Profile(false);
    StreamRecorder r;
    // With closeAfter empty the recorder is not told to end the stream; the Disconnect() below
    // does it, once two keep-alives have passed.
    r.closeAfter.clear();
    r.stream.SetKeepAliveInterval(150);
    int keepAlives = 0;
    r.stream.SetDataCallback([&](int direction, const QString& text) {
        // A keep-alive is four blanks sent between stanzas, where XMPP allows white space.
        if (direction == IMConst::DataSent && text == QStringLiteral("    "))
            ++keepAlives;
    });
    r.stream.Connect(profile);
    ASSERT_TRUE(StreamRecorder::Wait([&] { return keepAlives >= 2; }, 10000));
    r.stream.Disconnect();
    ASSERT_TRUE(StreamRecorder::Wait([&] { return r.done; }, 10000));
    EXPECT_EQ(r.events, kOpened);
}

struct SystemProxyCase
{
    const char* name;
    const char* value;
    bool found;
    const char* host;
    quint16 port;
};

// From a rule list the http entry is taken even when another stands before it, and user and
// password in a URL do not end up in the host.
const SystemProxyCase kSystemProxies[] = {
    {"rule_list_with_ftp_first", "ftp=ftp.example:21;http=proxy.example:8080", true, "proxy.example", 8080},
    {"bare_host_gives_port_80", "proxy.example", true, "proxy.example", 80},
    {"url_with_credentials", "http://u:p@proxy.example:3128/", true, "proxy.example", 3128},
    {"bad_port_keeps_the_old", "proxy.example:abc", true, "proxy.example", 1},
    {"empty_host", "http=:8080", false, "", 1},
    {"unset", "", false, "", 1},
};

class SystemProxy : public ::testing::TestWithParam<SystemProxyCase> {};

TEST_P(SystemProxy, IsRead)
{
    TProxySettings proxy;
    // 1 marks a port that was not touched. 'proxy.example:abc' is found but keeps 1, a bare host
    // gets 80, and 'http=:8080' is no proxy at all, so its 8080 is not taken either.
    proxy.Port = 1;
    EXPECT_EQ(TXMLSocketStream::ReadSystemProxy(QString::fromUtf8(GetParam().value), proxy), GetParam().found);
    EXPECT_EQ(proxy.Host, QString::fromUtf8(GetParam().host));
    EXPECT_EQ(proxy.Port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Stream, SystemProxy, ::testing::ValuesIn(kSystemProxies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
