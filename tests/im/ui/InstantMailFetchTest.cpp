// An instant mail fetched by URL from the zlib file server fixture, with
// the requests answered through the scripted XMPP server.
#include "InstantMailFile.h"
#include "InstantMailTestSupport.h"
#include "InstantMailURL.h"
#include "PeerFileName.h"
#include "ScriptedXmppServer.h"
#include "ServerProcess.h"
#include "SessionTestSupport.h"
#include "TJabberID.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A full JID: the answers have to carry it whole, resource included, in their `to`.
const QString kSender = QStringLiteral("bob@localhost/Zarn");
// The braces travel as %7B and %7D in the request, while the stored file and the server's SERVED
// line keep them literal.
const QString kMailName = QStringLiteral("{5B0C2E1A-3F4D-4E2B-9A7C-1D2E3F405162}.inm");

// The one-shot file server of tests/fixtures/zlibfileserver, publishing one file.
class ZlibFileServer
{
public:
    // Returns with the server's port known, or with port 0 and a recorded failure. The path's last
    // element is the name under which the file can be asked for.
    explicit ZlibFileServer(const QString& file, const QStringList& options = {})
    {
        const QString ready = process_.Start(QStringLiteral("python3"),
                                             QStringList{QStringLiteral(ZARN_ZLIB_FILE_SERVER), QStringLiteral("--file"), file} + options,
                                             QStringLiteral("PORT "));
        // "PORT 40123" splits at the space and section 1 gives 40123; an empty or malformed line
        // converts to 0.
        port_ = quint16(ready.section(u' ', 1, 1).toUInt());
        // A constructor cannot use ASSERT, so the failure is only recorded and the test runs on
        // with port 0.
        if (!port_)
            ADD_FAILURE() << "the file server did not start: " << process_.Output().toStdString();
    }
    quint16 Port() const { return port_; }
    QString Url(const QString& name) const { return QStringLiteral("instantmailto:127.0.0.1:%1/%2").arg(port_).arg(name); }
    // What it printed so far.
    QString Log()
    {
        // Appended and not replaced, so text seen by an earlier call stays in the log and can be
        // searched again.
        log_ += QString::fromUtf8(process_.Output());
        return log_;
    }

private:
    ServerProcess process_;
    quint16 port_ = 0;
    QString log_;
};

// Each test gets a new session on a server shared by the suite. `sent` collects the outgoing iq
// packets, and AnswerTo() and Refused() search it for what the peer was told.
class InstantMailFetch : public ::testing::Test
{
protected:
    // The parameterized suite below inherits this pair, so it makes and deletes a server of its
    // own; the pointer is null in between.
    static void SetUpTestSuite() { xmpp = new ScriptedXmppServer(); }
    static void TearDownTestSuite()
    {
        delete xmpp;
        xmpp = nullptr;
    }
    void SetUp() override
    {
        rig = std::make_unique<SessionRig>(QStringLiteral("plainuser"), ScriptedXmppServer::Password(), xmpp->Port());
        ASSERT_TRUE(rig->session->Connect());
        ASSERT_TRUE(rig->events->Wait(IMConst::EvAuthenticated));
        // ReceiveInstantMailURL is handed no session, so the rig's has to be the main one before a
        // test calls it.
        MainSession = rig->session.get();
        // Registered after the login, so `sent` starts without the iq packets of the login itself.
        rig->session->RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend && text.startsWith(u"<iq"))
                sent << text;
        });
    }
    void TearDown() override
    {
        // Windows go first, while their session exists, and MainSession is cleared before its
        // target is freed. The explicit reset matters too: `sent` is declared after `rig`, so it
        // would otherwise be destroyed before the session whose callback writes to it.
        CloseMailWindows();
        MainSession = nullptr;
        rig.reset();
    }
    QString Published(const QByteArray& content)
    {
        // The name is fixed to kMailName, so a test that wants an unknown file has to ask for
        // another one. The outbox is apart from the receive folder, which must not exist yet when
        // the first test starts its fetch.
        const QString path = rig->im.root.path() + QStringLiteral("outbox/") + kMailName;
        rig->im.root.writeFile(QStringLiteral("outbox/") + kMailName, content);
        return path;
    }
    QString Received(const QString& name) const { return InstantMail::ReceiveFolder() + name; }
    // The answer the sender got for the request `id`, once it is sent.
    QString AnswerTo(const QString& id, const QString& type)
    {
        // The closing quote belongs to the needle, so id "bad1" does not match an answer to
        // "bad10".
        const QString needle = QStringLiteral("id=\"%1\"").arg(id);
        // The wait only tells whether an answer is there; the second loop picks it out. If the
        // wait runs out, the result is an empty string, which callers take as "not answered".
        // Packets sent before the call count as well.
        WaitUntil([&] {
            for (const QString& text : sent)
                if (text.contains(needle) && text.contains(QStringLiteral("type=\"%1\"").arg(type)))
                    return true;
            return false;
        });
        for (const QString& text : sent)
            if (text.contains(needle) && text.contains(QStringLiteral("type=\"%1\"").arg(type)))
                return text;
        return {};
    }
    bool Refused(const QString& id)
    {
        // With no error in time this is empty, and both checks below fail.
        const QString error = AnswerTo(id, QStringLiteral("error"));
        return error.contains(QStringLiteral("<error code=\"404\">无法连接</error>")) && error.contains(QStringLiteral("to=\"%1\"").arg(kSender));
    }

    static ScriptedXmppServer* xmpp;
    std::unique_ptr<SessionRig> rig;
    QStringList sent;
};

ScriptedXmppServer* InstantMailFetch::xmpp = nullptr;

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run; bounded(256) yields 0 to 255.
    QRandomGenerator generator(7);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

TEST_F(InstantMailFetch, AServedMailIsStoredAnsweredAndOpened)
{
    // Larger than one read, mostly incompressible, so the stream comes in many pieces.
    const QByteArray mail = "<message from=\"bob@localhost\"><body>hi</body><subject>s</subject></message>" + RandomBytes(300000);
    ZlibFileServer server(Published(mail));
    ASSERT_FALSE(QFile::exists(InstantMail::ReceiveFolder()));  // made by the fetch

    ReceiveInstantMailURL(kSender, server.Url(kMailName), QStringLiteral("oob1"));
    const QString result = AnswerTo(QStringLiteral("oob1"), QStringLiteral("result"));
    EXPECT_TRUE(result.contains(QStringLiteral("to=\"%1\"").arg(kSender))) << result.toStdString();
    // The result is sent once the connection is up, before the mail is complete, so the file is
    // read only after its window has opened.
    ASSERT_TRUE(WaitUntil([&] { return !OpenMailNames().isEmpty(); }));
    EXPECT_EQ(OpenMailNames(), QStringList{kMailName});
    QFile stored(Received(kMailName));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == mail);
    EXPECT_TRUE(server.Log().contains(QStringLiteral("GET /%7B5B0C2E1A-3F4D-4E2B-9A7C-1D2E3F405162%7D.inm"))) << server.Log().toStdString();
    EXPECT_TRUE(server.Log().contains(QStringLiteral("SERVED ") + kMailName));
    EXPECT_FALSE(sent.join(u'\n').contains(QStringLiteral("type=\"error\"")));
}

TEST_F(InstantMailFetch, AnUnreachableServerIsRefused)
{
    // Nothing listens on that port, so the connection itself fails. That is why no result may be
    // sent here, unlike in the failure cases below.
    ReceiveInstantMailURL(kSender, QStringLiteral("instantmailto:127.0.0.1:%1/%2").arg(FreeLoopbackPort()).arg(kMailName),
                          QStringLiteral("oob2"));
    EXPECT_TRUE(Refused(QStringLiteral("oob2"))) << sent.join(u'\n').toStdString();
    EXPECT_FALSE(sent.join(u'\n').contains(QStringLiteral("type=\"result\"")));
    EXPECT_TRUE(OpenMailNames().isEmpty());
    EXPECT_FALSE(QFile::exists(Received(kMailName)));
}

// Failures after the connection is up: answered first with the result, then
// the error; nothing is opened and no part of a file is left.
struct FailureCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    QStringList options;
    QString fetched;  // the name asked for
    qint64 maxBytes;
};

class InstantMailFetchFailure : public InstantMailFetch, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(InstantMailFetchFailure, LeavesNothing)
{
    const FailureCase& c = GetParam();
    ZlibFileServer server(Published(RandomBytes(50000)), c.options);
    TInstantMailFetch::Limits limits;
    // A stalled peer neither sends on nor closes, so this limit is what ends the PeerStops case;
    // 300 ms keeps it short.
    limits.idleMs = 300;
    limits.maxBytes = c.maxBytes;
    ReceiveInstantMailURL(kSender, server.Url(c.fetched), QStringLiteral("oob3"), limits);
    EXPECT_FALSE(AnswerTo(QStringLiteral("oob3"), QStringLiteral("result")).isEmpty());
    EXPECT_TRUE(Refused(QStringLiteral("oob3"))) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(OpenMailNames().isEmpty());
    EXPECT_FALSE(QFile::exists(Received(c.fetched)));
    // Hidden files are listed too, so a partial file under a temporary dot name would also be
    // noticed.
    EXPECT_TRUE(QDir(InstantMail::ReceiveFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The published file has 50,000 random bytes, which hardly shrink. A ceiling of 40,000 is
// therefore too low, and an announced 60,000 is never reached. The announced 900,000,000 exceeds
// the usual ceiling of 64 << 20 = 67,108,864 bytes, though the real content would fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstantMailFetchFailure,
    ::testing::Values(FailureCase{"UnknownName", {}, QStringLiteral("other.inm"), qint64(64) << 20},
                      FailureCase{"PeerStops", {QStringLiteral("--stall")}, kMailName, qint64(64) << 20},
                      FailureCase{"AnnouncedOverCeiling", {}, kMailName, 40000},
                      FailureCase{"AnnouncedTooMuch", {QStringLiteral("--announce"), QStringLiteral("900000000")}, kMailName, qint64(64) << 20},
                      FailureCase{"SentLessThanAnnounced", {QStringLiteral("--announce"), QStringLiteral("60000")}, kMailName, qint64(64) << 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstantMailFetch, OneFetchPerPublication)
{
    const QByteArray mail = "<message/>";
    ZlibFileServer server(Published(mail));
    ReceiveInstantMailURL(kSender, server.Url(kMailName), QStringLiteral("first"));
    ASSERT_TRUE(WaitUntil([&] { return OpenMailNames().size() == 1; }));
    // With the stored copy gone, the second refusal cannot come from a name already taken on disk.
    QFile::remove(Received(kMailName));
    ReceiveInstantMailURL(kSender, server.Url(kMailName), QStringLiteral("second"));
    EXPECT_TRUE(Refused(QStringLiteral("second")));
    // The window of the first fetch is still open; the second adds none.
    EXPECT_EQ(OpenMailNames().size(), 1);
    EXPECT_TRUE(server.Log().contains(QStringLiteral("MISSING ") + kMailName));
}

TEST_F(InstantMailFetch, ABlockedSenderIsRefusedWithoutAFetch)
{
    ZlibFileServer server(Published("<message/>"));
    rig->session->Block(TJabberID(kSender));
    // Without a working block the mail would simply be fetched, so this is settled first.
    ASSERT_TRUE(rig->session->IsBlocked(kSender));
    ReceiveInstantMailURL(kSender, server.Url(kMailName), QStringLiteral("oob4"));
    EXPECT_TRUE(Refused(QStringLiteral("oob4")));
    // A failed fetch gives the same 404 answer; only the missing GET shows that no request was
    // made.
    EXPECT_FALSE(server.Log().contains(QStringLiteral("GET")));
    EXPECT_TRUE(OpenMailNames().isEmpty());
}

// Names unsafe as file names are refused before anything is fetched.
TEST_F(InstantMailFetch, UnsafeNamesAreRefused)
{
    ZlibFileServer server(Published("<message/>"));
    const QString base = QStringLiteral("instantmailto:127.0.0.1:%1/").arg(server.Port());
    // In order: an empty name, the two dot names, a backslash path whose last element is "..", and
    // two names with control characters. The last two URLs have a sound name but the wrong scheme
    // or no host.
    const QStringList urls{base, base + QStringLiteral("."), base + QStringLiteral(".."), base + QStringLiteral("a\\.."),
                           base + QStringLiteral("bad\nname.inm"), base + QStringLiteral("tab\tname.inm"),
                           QStringLiteral("http://127.0.0.1/") + kMailName, QStringLiteral("instantmailto:/") + kMailName};
    for (qsizetype i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls.at(i).toStdString());
        // A separate id for each URL, bad0 to bad7, keeps Refused() from finding the answer to an
        // earlier one.
        const QString id = QStringLiteral("bad%1").arg(i);
        ReceiveInstantMailURL(kSender, urls.at(i), id);
        EXPECT_TRUE(Refused(id));
    }
    EXPECT_FALSE(server.Log().contains(QStringLiteral("GET")));
    EXPECT_TRUE(OpenMailNames().isEmpty());
}

// Leaving the program while a peer keeps the fetch waiting stops the worker
// at once; nothing is stored and nothing is reported afterwards.
TEST_F(InstantMailFetch, FreeingAWaitingFetchStopsIt)
{
    ZlibFileServer server(Published("<message/>"), {QStringLiteral("--stall")});
    const QString target = InstantMail::ReceiveFolder() + kMailName;
    auto fetch = std::make_unique<TInstantMailFetch>(QUrl(QStringLiteral("http://127.0.0.1:%1/x.inm").arg(server.Port())), target,
                                                     TInstantMailFetch::Limits{});
    // Context of both connections. It is destroyed before `fetch` if the ASSERT below returns
    // early, so the lambdas are cut off from the locals they capture.
    QObject receiver;
    bool connected = false;
    int finished = 0;
    QObject::connect(fetch.get(), &TInstantMailFetch::connected, &receiver, [&] { connected = true; });
    QObject::connect(fetch.get(), &TInstantMailFetch::finished, &receiver, [&] { ++finished; });
    fetch->Start();
    // Both conditions are needed: the connection is up and the request has arrived, so the fetch
    // is really waiting for the peer when it is freed.
    ASSERT_TRUE(WaitUntil([&] { return connected && server.Log().contains(QStringLiteral("GET /x.inm")); }));
    fetch.reset();
    // Delivers whatever was still queued for this thread; without it the count could be 0 only
    // because no event had run.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(InstantMailName, IsTheLastElementOfTheURLTail)
{
    // Slash and backslash both separate, so "dir\mail.inm" gives "mail.inm" and "../../etc/passwd"
    // just "passwd". Dot names and the control characters 0x01 and 0x7f give no name at all. The
    // literal "a\x01" "b" is split because \x01b would be read as one character.
    const struct
    {
        QString rest;
        QString name;
    } cases[] = {
        {QStringLiteral("10.0.0.1:5280/{A}.inm"), QStringLiteral("{A}.inm")},
        {QStringLiteral("host:1/dir/sub/mail.inm"), QStringLiteral("mail.inm")},
        {QStringLiteral("host:1/dir\\mail.inm"), QStringLiteral("mail.inm")},
        {QStringLiteral("host:1/../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("host:1/邮件.inm"), QStringLiteral("邮件.inm")},
        {QStringLiteral("host:1/"), QString()},
        {QStringLiteral("host:1/."), QString()},
        {QStringLiteral("host:1/.."), QString()},
        {QStringLiteral("host:1/x\\.."), QString()},
        {QStringLiteral("host:1/a\x01" "b"), QString()},
        {QStringLiteral("host:1/a\x7f"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest.toStdString());
        // A null and an empty QString compare equal, so either passes for "no name".
        EXPECT_EQ(PeerBaseName(c.rest), c.name);
    }
}

} // namespace
