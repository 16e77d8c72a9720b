/*
 * Runs the client against one scripted server that the fixture's tests share, and feeds the line
 * and reply parsers by hand in two tests that need no server. An exchange test usually scripts the
 * server, builds a client, makes one call, waits until the server has seen the connection close
 * and then reads the server's log. The wait has to come first, because the log is filled on the
 * server's side while the client moves on. The log holds the client's lines in order and then a
 * closing mark, so tests pick lines by position and need a log cleared beforehand.
 */
#include "TWpServerClient.h"
#include "SharedFixture.h"
#include "WpServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iterator>

using namespace wpserver;
using namespace std::chrono_literals;

namespace {

QByteArray randomBytes(qsizetype size)
{
    // The buffer starts uninitialized, which is fine because the loop overwrites all of it. The
    // fixed seed gives the same bytes on each run, and values from 0 to 255 put zero bytes and
    // line ends into the data, so a transfer that treats content as text would damage it.
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : out)
        c = char(generator.bounded(256));
    return out;
}

class WpServerClientTest : public ::testing::Test {
protected:
    // The server outlives a single test, so lines of an earlier test would shift the positions
    // that the checks below read.
    void SetUp() override { server->ClearLog(); }

    // Builds a client for the shared server without connecting it. The pause is zero so that busy
    // rounds repeat at once, and a test that expects silence passes a short timeout instead of
    // waiting the default ten seconds.
    TWpServerClient client(const QString& password = QStringLiteral("wp-secret"),
                           std::chrono::milliseconds timeout = 10000ms, int busyResends = 3601)
    {
        TWpServerSettings settings{QStringLiteral("127.0.0.1"), QString::number(server->Port()), password,
                                   QStringLiteral("op1"), QStringLiteral("张三")};
        TWpServerLimits limits;
        limits.Pause = 0ms;
        limits.ReplyTimeout = timeout;
        limits.BusyResends = busyResends;
        return TWpServerClient(settings, limits);
    }

    // Writing the same name again replaces the earlier content. The file is closed, and so
    // flushed, when f goes out of scope, before the client opens the path. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // The exchange ended with its end line.
    bool ended(const QString& direction)
    {
        // The last entry is the mark for the closed connection, so the end line is the one before
        // it, as in "op1,<SendFileToSvr>,END", "<closed>". Call this after WaitClosed, or the mark
        // may not be there yet.
        const QStringList log = server->Log();
        return log.size() >= 2 && log.at(log.size() - 2) == QStringLiteral("op1,") + direction + QStringLiteral(",END");
    }

    WpServerFixture* const server = &SharedFixture<WpServerFixture>::Get();
    QTemporaryDir files;
    // Kept apart from the upload sources because the download test deletes this whole folder after
    // each row.
    QTemporaryDir downloads;
};

TEST_F(WpServerClientTest, LoginAnswers)
{
    const struct {
        const char* name;
        QJsonObject script;
        QString password;
        TWpLogin expected;
    } cases[] = {
        {"empty line", {}, QStringLiteral("wp-secret"), TWpLogin::Accepted},
        {"-111", {{"login", "-111"}}, QStringLiteral("wp-secret"), TWpLogin::NotConfigured},
        {"-222", {}, QStringLiteral("wrong"), TWpLogin::BadPassword},
        {"-333", {{"login", "-333"}}, QStringLiteral("wp-secret"), TWpLogin::Refused},
        {"other text", {{"login", "abc"}}, QStringLiteral("wp-secret"), TWpLogin::Other},
        {"silence", {{"silence", "login"}}, QStringLiteral("wp-secret"), TWpLogin::NoConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without a script rely on the previous script being used up: the wrong password
        // follows the row scripted to answer -111, yet must get the server's own verdict,
        // BadPassword.
        if (!c.script.isEmpty())
            server->Script(c.script);
        TWpServerClient wp = client(c.password, 500ms);
        EXPECT_EQ(wp.Connect(), c.expected);
        // A refused login closes the connection.
        EXPECT_EQ(wp.Connected(), c.expected == TWpLogin::Accepted);
    }
    // Each of the six rows opened one connection, the silent one included. The accepted one is
    // still open at the checks above and has to close when its client goes out of scope.
    ASSERT_TRUE(server->WaitClosed(int(std::size(cases))));
    const QStringList log = server->Log();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("op1,<Login>,张三,wp-secret"));
}

// The server takes only the name registered for the login name in the
// user's field, and nothing but the four fields.
TEST_F(WpServerClientTest, TheServerChecksTheLoginLinesFields)
{
    // Both names of the fourth row are registered, but not with each other: op1 belongs to 张三, so
    // op1 with 李四 is refused just like an unknown login or an empty name.
    const struct {
        const char* login;
        const char* user;
        TWpLogin expected;
    } cases[] = {
        {"op1", "张三", TWpLogin::Accepted},
        {"op2", "李四", TWpLogin::Accepted},
        {"op1", "op1", TWpLogin::Refused},
        {"op1", "李四", TWpLogin::Refused},
        {"op3", "张三", TWpLogin::Refused},
        {"op1", "", TWpLogin::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "," + c.user);
        // The settings are filled in by hand because the client() helper fixes the login name and
        // the user's name.
        TWpServerSettings settings{QStringLiteral("127.0.0.1"), QString::number(server->Port()),
                                   QStringLiteral("wp-secret"), QString::fromUtf8(c.login),
                                   QString::fromUtf8(c.user)};
        TWpServerLimits limits;
        limits.Pause = 0ms;
        TWpServerClient wp(settings, limits);
        EXPECT_EQ(wp.Connect(), c.expected);
    }
    ASSERT_TRUE(server->WaitClosed(int(std::size(cases))));
}

// A count from the server tells the client where to go on sending, and three rounds without
// progress end the upload. With 32768 three times, the first is progress and two are not, so it
// goes on; a fourth 32768 makes the third idle round and fails. For 32768, 0, 32768, 0 and so on,
// comparing a count with just the one before would see progress at each 32768, yet the row must
// fail. A single step back, 32768 then 1000, is followed.
TEST_F(WpServerClientTest, UploadCases)
{
    const QByteArray big = randomBytes(100000);
    // Counts must lie between zero and the file's size: 100001 is one past the 100000 bytes of the
    // big file, and -5 is below the range. Both must fail rather than move the read position
    // there.
    const struct {
        const char* name;
        QJsonObject script;
        QByteArray content;
        int busyResends;
        TWpOutcome::Status expected;
        // What the outcome carries as text: the server's final answer for Ok and NotOk, and
        // nothing for a broken or busy exchange.
        QString text;
    } cases[] = {
        {"plain", {}, big, 3601, TWpOutcome::Ok, QStringLiteral("OK")},
        {"busy then 0 sends from 0", {{"busy", 1}}, big, 3601, TWpOutcome::Ok, QStringLiteral("OK")},
        {"short count resends from it", {{"short", 1000}}, big, 3601, TWpOutcome::Ok, QStringLiteral("OK")},
        {"a chunk held back whole is resent", {{"counts", QJsonArray{0}}}, big, 3601, TWpOutcome::Ok,
         QStringLiteral("OK")},
        {"parts held back resend from each count", {{"counts", QJsonArray{20000, 40000, 40001}}}, big, 3601,
         TWpOutcome::Ok, QStringLiteral("OK")},
        {"two rounds without progress go on", {{"counts", QJsonArray{32768, 32768, 32768}}}, big, 3601,
         TWpOutcome::Ok, QStringLiteral("OK")},
        {"a count going back once is followed", {{"counts", QJsonArray{32768, 1000}}}, big, 3601, TWpOutcome::Ok,
         QStringLiteral("OK")},
        {"three rounds without progress", {{"counts", QJsonArray{0, 0, 0}}}, big, 3601, TWpOutcome::Failed,
         QString()},
        {"three rounds without progress after some", {{"counts", QJsonArray{32768, 32768, 32768, 32768}}}, big,
         3601, TWpOutcome::Failed, QString()},
        {"counts going back and forth", {{"counts", QJsonArray{32768, 0, 32768, 0, 32768, 0}}}, big, 3601,
         TWpOutcome::Failed, QString()},
        {"a count beyond the file", {{"counts", QJsonArray{100001}}}, big, 3601, TWpOutcome::Failed, QString()},
        {"a count below zero", {{"counts", QJsonArray{-5}}}, big, 3601, TWpOutcome::Failed, QString()},
        {"zero-byte file", {}, QByteArray(), 3601, TWpOutcome::Ok, QStringLiteral("OK")},
        {"busy to the end", {{"busy", 100}}, big, 3, TWpOutcome::Busy, QString()},
        {"long line", {{"longline", true}}, big, 3601, TWpOutcome::Failed, QString()},
        {"not a number", {{"nonnumber", true}}, big, 3601, TWpOutcome::Failed, QString()},
        {"offset past the end", {{"offset", 200000}}, big, 3601, TWpOutcome::Failed, QString()},
        {"silence", {{"silence", "announce"}}, big, 3601, TWpOutcome::Failed, QString()},
        {"refusal text", {{"result", "服务器拒绝"}}, big, 3601, TWpOutcome::NotOk, QStringLiteral("服务器拒绝")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing for each row keeps this row's login at index 0 and its first announcement at
        // index 1.
        server->ClearLog();
        if (!c.script.isEmpty())
            server->Script(c.script);
        const QString file = localFile(QStringLiteral("up.bin"), c.content);
        TWpServerClient wp = client(QStringLiteral("wp-secret"), 1000ms, c.busyResends);
        // No Connect call comes first: SendFile logs in by itself, and the connection must be down
        // again when it returns.
        const TWpOutcome out = wp.SendFile(file, QStringLiteral("<Test>"));
        EXPECT_EQ(out.Result, c.expected);
        EXPECT_EQ(out.Text, c.text);
        EXPECT_FALSE(wp.Connected());
        ASSERT_TRUE(server->WaitClosed());
        // A refusal text arrives after the whole file was taken, so the server's copy is compared
        // for NotOk as well.
        if (c.expected == TWpOutcome::Ok || c.expected == TWpOutcome::NotOk) {
            EXPECT_EQ(server->Uploaded(QStringLiteral("up.bin")), c.content);
        }
        const QStringList log = server->Log();
        ASSERT_GE(log.size(), 2);
        // The announcement gives the size and the bare file name although the client was handed a
        // full path: "100000|up.bin" for the big file, "0|up.bin" for the empty one.
        EXPECT_EQ(log.at(1), QStringLiteral("op1,<SendFileToSvr>,<Begin>,<Test>,%1|up.bin").arg(c.content.size()));
        // Giving up on a busy server still closes the exchange with its end line. For Failed rows
        // nothing is asked about it.
        if (c.expected != TWpOutcome::Failed) {
            EXPECT_TRUE(ended(QStringLiteral("<SendFileToSvr>")));
        }
        if (c.script.contains(QStringLiteral("busy"))) {
            // A busy answer makes the client repeat the identical announcement, so equal lines are
            // counted. One busy answer gives 1 + 1 = 2 lines; a server that stays busy with 3
            // resends allowed gives 3 + 1 = 4.
            EXPECT_EQ(log.count(log.at(1)), c.expected == TWpOutcome::Busy
                                                ? c.busyResends + 1
                                                : c.script.value(QStringLiteral("busy")).toInt() + 1);
        }
    }
}

// Covers how the reply to a request is sorted: a plain 0 is Nothing, an absent file is Missing,
// and a malformed or oversized reply is Failed. A name with folders in it is cut to its last part,
// so "../../evil.bin" lands as evil.bin inside the download folder.
TEST_F(WpServerClientTest, DownloadCases)
{
    const QByteArray big = randomBytes(100000);
    server->PutFile(QStringLiteral("big.bin"), big);
    server->PutFile(QStringLiteral("zero.bin"), QByteArray());
    const struct {
        const char* name;
        QString serverName;
        QJsonObject script;
        int busyResends;
        TWpOutcome::Status expected;
        QString localName;
        QByteArray content;
    } cases[] = {
        {"whole file", QStringLiteral("big.bin"), {}, 3601, TWpOutcome::Ok, QStringLiteral("big.bin"), big},
        {"busy then the file", QStringLiteral("big.bin"), {{"busy", 2}}, 3601, TWpOutcome::Ok,
         QStringLiteral("big.bin"), big},
        {"nothing to send", QStringLiteral("big.bin"), {{"reply", "0"}}, 3601, TWpOutcome::Nothing, QString(), {}},
        {"missing", QStringLiteral("none.bin"), {}, 3601, TWpOutcome::Missing, QString(), {}},
        {"zero-byte file", QStringLiteral("zero.bin"), {}, 3601, TWpOutcome::Ok, QStringLiteral("zero.bin"), {}},
        {"name with a folder", QStringLiteral("big.bin"), {{"name", "../../evil.bin"}}, 3601, TWpOutcome::Ok,
         QStringLiteral("evil.bin"), big},
        {"busy to the end", QStringLiteral("big.bin"), {{"busy", 100}}, 2, TWpOutcome::Busy, QString(), {}},
        {"drop mid-transfer", QStringLiteral("big.bin"), {{"drop", 40000}}, 3601, TWpOutcome::Failed, QString(), {}},
        {"long line", QStringLiteral("big.bin"), {{"longline", true}}, 3601, TWpOutcome::Failed, QString(), {}},
        {"not a size", QStringLiteral("big.bin"), {{"reply", "abc|x.bin"}}, 3601, TWpOutcome::Failed, QString(), {}},
        {"size too large", QStringLiteral("big.bin"), {{"reply", "2147483648|x.bin"}}, 3601, TWpOutcome::Failed,
         QString(), {}},
        {"silence", QStringLiteral("big.bin"), {{"silence", "announce"}}, 3601, TWpOutcome::Failed, QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearLog();
        if (!c.script.isEmpty())
            server->Script(c.script);
        // The folder holds the last download only.
        QFile stale(downloads.filePath(QStringLiteral("stale.bin")));
        // This file is planted before each request to show when the client empties the folder.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        TWpServerClient wp = client(QStringLiteral("wp-secret"), 1000ms, c.busyResends);
        const TWpOutcome out = wp.GetFile(c.serverName, downloads.path());
        EXPECT_EQ(out.Result, c.expected);
        EXPECT_FALSE(wp.Connected());
        ASSERT_TRUE(server->WaitClosed());
        if (c.expected == TWpOutcome::Ok) {
            // On success the text is the full path of the stored file, built from the name in the
            // server's reply and not from the requested one.
            EXPECT_EQ(out.Text, QDir(downloads.path()).filePath(c.localName));
            QFile got(out.Text);
            ASSERT_TRUE(got.open(QIODevice::ReadOnly));
            EXPECT_EQ(got.readAll(), c.content);
            EXPECT_FALSE(QFile::exists(stale.fileName()));
            EXPECT_TRUE(ended(QStringLiteral("<SendFileToClient>")));
        } else {
            EXPECT_TRUE(out.Text.isEmpty());
        }
        // A broken transfer leaves no part of the file behind.
        if (c.expected == TWpOutcome::Failed) {
            // The planted file tells the cases apart. A failure before the transfer starts leaves
            // it alone, hence 1. A drop after 40000 bytes comes when the folder has already been
            // emptied, and the partial file must go too, hence 0.
            EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), c.script.contains("drop") ? 0 : 1);
        }
        // This removes the folder itself along with its contents, so it has to be made again for
        // the next row.
        QDir(downloads.path()).removeRecursively();
        QDir().mkpath(downloads.path());
    }
    // A zero-byte file is asked for once.
    server->ClearLog();
    TWpServerClient wp = client();
    ASSERT_EQ(wp.GetFile(QStringLiteral("zero.bin"), downloads.path()).Result, TWpOutcome::Ok);
    ASSERT_TRUE(server->WaitClosed());
    // With no bytes to receive, a loop that asks until something arrives could send this same line
    // again, so its count has to be exactly one.
    EXPECT_EQ(server->Log().count(QStringLiteral("op1,<SendFileToClient>,0")), 1);
}

TEST_F(WpServerClientTest, FieldsThatWouldBreakTheLineAreNotSent)
{
    // A comma would add a field, a line break would start a second line, and the emoji has no GBK
    // bytes. The login is given up before anything is written.
    const QString bad[] = {QStringLiteral("a,b"), QStringLiteral("a\r\nb"), QStringLiteral("emoji 😀")};
    for (const QString& password : bad) {
        SCOPED_TRACE(password.toStdString());
        server->ClearLog();
        TWpServerClient wp = client(password);
        EXPECT_EQ(wp.Connect(), TWpLogin::NoConnection);
        ASSERT_TRUE(server->WaitClosed());
        // The connection was opened and closed, but no line reached the server, not even a damaged
        // one.
        EXPECT_EQ(server->Log(), QStringList{QStringLiteral("<closed>")});
    }
    TWpServerClient wp = client();
    // The password is good here, so the result is Failed and not NoLogin: it is the comma in the
    // file name that stops the upload.
    EXPECT_EQ(wp.SendFile(localFile(QStringLiteral("a,b.bin"), "x"), QStringLiteral("<Test>")).Result,
              TWpOutcome::Failed);
}

TEST_F(WpServerClientTest, ConnectionRefusedAndUnresolvable)
{
    // The first host resolves but has no listener on the free port; the second cannot resolve, as
    // the .invalid domain is reserved for that. Both must come out as the same login result.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("host.invalid")}) {
        TWpServerSettings settings{host, QString::number(FreeLoopbackPort()), QStringLiteral("x"),
                                   QStringLiteral("op1"), QStringLiteral("u")};
        TWpServerLimits limits;
        limits.ConnectTimeout = 2000ms;
        TWpServerClient wp(settings, limits);
        const TWpOutcome out = wp.GetFile(QStringLiteral("root.zip"), downloads.path());
        EXPECT_EQ(out.Result, TWpOutcome::NoLogin);
        EXPECT_EQ(out.Login, TWpLogin::NoConnection);
    }
}

// PortOf falls back to 9925 for empty text, for words and for values above 65535, and ignores
// blanks around a number. ParseNumber takes a sign but wants digits after it, and gives no value
// when the number overflows.
TEST(WpServerProtocolTest, PortsNumbersAndFileReplies)
{
    EXPECT_EQ(PortOf(QString()), 9925);
    EXPECT_EQ(PortOf(QStringLiteral("abc")), 9925);
    EXPECT_EQ(PortOf(QStringLiteral(" 8000 ")), 8000);
    EXPECT_EQ(PortOf(QStringLiteral("70000")), 9925);
    EXPECT_EQ(ParseNumber(QStringLiteral("-1")), -1);
    EXPECT_EQ(ParseNumber(QStringLiteral("32768")), 32768);
    EXPECT_FALSE(ParseNumber(QStringLiteral("12a")));
    EXPECT_FALSE(ParseNumber(QStringLiteral("")));
    EXPECT_FALSE(ParseNumber(QStringLiteral("-")));
    EXPECT_FALSE(ParseNumber(QStringLiteral("99999999999999999999")));
    // Both kinds of slash separate folders, so "dir\sub/root.zip" gives root.zip. A name that is
    // empty or ".." after the cut is rejected, and 2147483647 is the largest size accepted.
    const auto reply = ParseFileReply(QStringLiteral("12|dir\\sub/root.zip"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Size, 12);
    EXPECT_EQ(reply->Name, QStringLiteral("root.zip"));
    EXPECT_FALSE(ParseFileReply(QStringLiteral("12|..")));
    EXPECT_FALSE(ParseFileReply(QStringLiteral("12|")));
    EXPECT_FALSE(ParseFileReply(QStringLiteral("-5|a")));
    EXPECT_FALSE(ParseFileReply(QStringLiteral("2147483648|a")));
    EXPECT_TRUE(ParseFileReply(QStringLiteral("2147483647|a")));
    // Fields are joined by commas, closed with CR LF and encoded as GBK, where 张三 takes two bytes
    // for each character.
    EXPECT_EQ(Line({QStringLiteral("op1"), QStringLiteral("<Login>"), QStringLiteral("张三")}),
              QByteArray("op1,<Login>,\xd5\xc5\xc8\xfd\r\n"));
}

TEST(WpServerProtocolTest, ReplyReaderFedInPieces)
{
    const QByteArray stream = QByteArray("OK\r\n\r\n-1\n32768|\xb8\xf9.zip\r\n") + "RAWBYTES" + "tail\n";
    // Piece sizes from 1 to 9 move the cuts around, so they fall inside a CR LF pair, between the
    // two bytes of 根 and across the border between lines and raw data.
    for (int piece = 1; piece <= 9; ++piece) {
        SCOPED_TRACE(piece);
        TWpReplyReader reader;
        QStringList lines;
        QByteArray raw;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.Feed(stream.constData() + at, std::min<qsizetype>(piece, stream.size() - at));
            // The reader cannot know where raw data begins, so the caller has to stop asking for
            // lines after the fourth; otherwise "RAWBYTEStail" would come out as one line.
            while (lines.size() < 4) {
                const std::optional<QString> line = reader.TakeLine();
                // No value means that the line is still incomplete. That differs from an empty
                // line, which is a value and is the second one expected here.
                if (!line)
                    break;
                lines << *line;
            }
            // TakeRaw may hand over less than was asked for, so the request shrinks to what is
            // still lacking and never reaches into the tail.
            if (lines.size() == 4 && raw.size() < 8)
                raw += reader.TakeRaw(8 - raw.size());
        }
        EXPECT_EQ(lines, (QStringList{QStringLiteral("OK"), QString(), QStringLiteral("-1"),
                                      QStringLiteral("32768|根.zip")}));
        EXPECT_EQ(raw, QByteArray("RAWBYTES"));
        EXPECT_EQ(reader.TakeLine(), QStringLiteral("tail"));
    }
    TWpReplyReader reader;
    // The limit counts the text without its line end, so a line of exactly kMaxLineBytes passes.
    const QByteArray longest(kMaxLineBytes, 'x');
    reader.Feed(longest.constData(), longest.size());
    reader.Feed("\r\n", 2);
    EXPECT_EQ(reader.TakeLine()->size(), kMaxLineBytes);
    // With no line end in sight the reader must throw instead of buffering on without bound.
    const QByteArray longer(kMaxLineBytes + 2, 'x');
    reader.Feed(longer.constData(), longer.size());
    EXPECT_THROW(reader.TakeLine(), TWpProtocolError);
}

} // namespace
