/*
 * Checks the compressed piece stream, then the controller and tasks that move such pieces in iq
 * packets, all without a server. The encoder reads a device and yields pieces; the decoder takes
 * them back in order and throws EIBBStreamError on a wrong number, bad data or too much output.
 * The controller tests parse packets from text and give them to Dispatch, which uses the sid and
 * task type to choose an offer handler or a task. The controller owns its tasks, so raw pointers
 * to them end with the task. Sending and idle limits move on as the event loop runs, which
 * RunUntil does.
 */
#include "TIBBChunkStream.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The generator is seeded with the size, so a size gives the same bytes on each run. Random bytes
// hardly compress, while the 23 repeating letters compress very well, so both extremes of piece
// size are met.
QByteArray Bytes(qsizetype size, bool random)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = random ? char(gen.generate()) : char('a' + i % 23);
    return data;
}

// The encoder reads from buffer as it goes, so both live here until the last piece is out. It is
// told the full size at the start, from which the number of pieces follows.
std::vector<QByteArray> Encode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    TIBBChunkEncoder encoder(buffer, data.size());
    std::vector<QByteArray> pieces;
    while (!encoder.AtEnd())
        pieces.push_back(encoder.NextPiece());
    return pieces;
}

} // namespace

// The count is the size divided by 3072, rounded up: 3072 gives 1, 3073 gives 2, 10000 gives 4 and
// 2097152 gives 683. Receivers depend on this count, so it must hold whatever the data compresses
// to.
TEST(IBBChunkStream, PieceCountsAndRoundTrip)
{
    struct Case
    {
        qsizetype size;
        bool random;
        int total;
    } const cases[] = {{1, false, 1},        {3072, false, 1},     {3073, true, 2},     {4096, true, 2},
                       {10000, false, 4},    {12288, true, 4},     {2097152, true, 683}, {2100000, false, 684}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray data = Bytes(c.size, c.random);
        const auto pieces = Encode(data);
        ASSERT_EQ(int(pieces.size()), c.total);
        EXPECT_EQ(TIBBChunkEncoder::PieceCount(c.size), c.total);
        TIBBChunkDecoder decoder(c.size);
        QByteArray out;
        for (int seq = 0; seq < c.total; ++seq) {
            // Even a full piece of incompressible data must stay within this bound.
            EXPECT_LE(pieces[seq].size(), 5000);
            out += decoder.Feed(seq, pieces[seq]);
        }
        EXPECT_TRUE(decoder.Finished());
        EXPECT_EQ(out, data);
    }
}

// By the count, 4096 bytes make two pieces, but the first already carries them all. The second
// only ends the compressed stream, so having all the bytes is not yet being finished.
TEST(IBBChunkStream, FourKilobytesEndWithAFlushOnlyPiece)
{
    const QByteArray data = Bytes(4096, true);
    const auto pieces = Encode(data);
    ASSERT_EQ(pieces.size(), 2u);
    TIBBChunkDecoder decoder(4096);
    EXPECT_EQ(decoder.Feed(0, pieces[0]), data);
    EXPECT_FALSE(decoder.Finished());
    EXPECT_TRUE(decoder.Feed(1, pieces[1]).isEmpty());
    EXPECT_TRUE(decoder.Finished());
}

// Input is taken 4096 bytes at a time, so 10000 bytes arrive as 4096, 4096 and 1808, and the
// fourth piece is empty of data. Each piece can be written out at once, without waiting for the
// next.
TEST(IBBChunkStream, EveryPieceInflatesAsItArrives)
{
    const QByteArray data = Bytes(10000, false);
    const auto pieces = Encode(data);
    TIBBChunkDecoder decoder(data.size());
    EXPECT_EQ(decoder.Feed(0, pieces[0]), data.left(4096));
    EXPECT_EQ(decoder.Feed(1, pieces[1]), data.mid(4096, 4096));
    EXPECT_EQ(decoder.Feed(2, pieces[2]), data.mid(8192));
    EXPECT_TRUE(decoder.Feed(3, pieces[3]).isEmpty());
}

TEST(IBBChunkStream, BadSequencesThrow)
{
    const QByteArray data = Bytes(10000, true);
    const auto pieces = Encode(data);
    // In the repeating case the data of piece 1 comes under number 0: the bytes would fit, so it
    // is the number that is refused. With the limit of 5000, the first piece brings 4096 bytes and
    // passes, and the second would make 8192.
    struct Case
    {
        const char* name;
        std::function<void(TIBBChunkDecoder&)> feed;
        qint64 limit;
    } const cases[] = {
        {"starts past 0", [&](TIBBChunkDecoder& d) { d.Feed(1, pieces[1]); }, 1 << 20},
        {"skips a piece", [&](TIBBChunkDecoder& d) { d.Feed(0, pieces[0]); d.Feed(2, pieces[2]); }, 1 << 20},
        {"repeats a piece", [&](TIBBChunkDecoder& d) { d.Feed(0, pieces[0]); d.Feed(0, pieces[1]); }, 1 << 20},
        {"garbage", [&](TIBBChunkDecoder& d) { d.Feed(0, QByteArray("not deflate at all")); }, 1 << 20},
        {"over the limit", [&](TIBBChunkDecoder& d) { d.Feed(0, pieces[0]); d.Feed(1, pieces[1]); }, 5000},
        {"after the end",
         [&](TIBBChunkDecoder& d) {
             for (int i = 0; i < 4; ++i)
                 d.Feed(i, pieces[i]);
             // 4 is the next number in order, so it is the ended stream that makes this fail, not
             // the sequence.
             d.Feed(4, pieces[0]);
         },
         1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, since a failed one is left partway through its stream.
        TIBBChunkDecoder decoder(c.limit);
        EXPECT_THROW(c.feed(decoder), EIBBStreamError);
    }
}

TEST(IBBChunkStream, ABombStopsAtTheLimit)
{
    // 64 MiB of zeros deflate to about 64 KiB: the decoder must stop early.
    QByteArray zeros(16 * 1024 * 1024, '\0');
    // compress needs a buffer of the worst-case size and then sets size to the bytes it really
    // wrote, which is why packed is cut afterwards.
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(zeros.constData()), uLong(zeros.size())),
              Z_OK);
    packed.truncate(qsizetype(size));
    TIBBChunkDecoder decoder(1024 * 1024);
    EXPECT_THROW(decoder.Feed(0, packed), EIBBStreamError);
    // The output may pass the limit by one step of 4096 bytes at most, so memory stays bounded
    // however far the input would expand.
    EXPECT_LE(decoder.OutputBytes(), 1024 * 1024 + 4096);
}

// The controller's dispatch without a server: the session sends nothing.
#include "TJITInstantMail.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TXMLTagParser.h"

#include <QTemporaryDir>

namespace {

// The caller owns the tag. In the tests it is a temporary that lives until Dispatch returns, so a
// handler must copy what it wants to keep.
std::unique_ptr<TXMLTag> Packet(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// The sender is fixed as p@x/r, the peer that the tasks below are made for. Both values go into
// one arg call, so a percent sign in the first is not taken for a place marker.
QString Set(const QString& sid, const QString& inner)
{
    return QStringLiteral("<iq type=\"set\" from=\"p@x/r\" id=\"1\"><query xmlns=\"http://jabber.org/protocol/ibb\" sid=\"%1\">%2</query></iq>")
        .arg(sid, inner);
}

} // namespace

TEST(IBBController, DispatchesBySidAndTaskType)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberIBBController controller(session);
    QStringList offers;
    // The handler makes no task here, so the count stays 0 after an offer.
    controller.SetOfferHandler(QStringLiteral("sendinstantmail"), [&](TXMLTag& p) {
        offers << p.QueryXPData(QStringLiteral("/iq/query@sid"));
    });

    // An offer goes to its handler; other types without a handler are ignored.
    controller.Dispatch(*Packet(Set(QStringLiteral("s1"), QStringLiteral("<taskinfo tasktype=\"sendinstantmail\"/>"))));
    controller.Dispatch(*Packet(Set(QStringLiteral("s2"), QStringLiteral("<taskinfo tasktype=\"sendfile\"/>"))));
    EXPECT_EQ(offers, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(controller.Count(), 0);

    // Unknown sids: a result is ignored, a set without task information gets
    // a task that absorbs the stream until its close.
    controller.Dispatch(*Packet(QStringLiteral("<iq type=\"result\"><query xmlns=\"http://jabber.org/protocol/ibb\" sid=\"s3\"/></iq>")));
    EXPECT_EQ(controller.Count(), 0);
    // The same sid as the ignored result above: it is the type of the packet that decides whether
    // a task is made.
    controller.Dispatch(*Packet(Set(QStringLiteral("s3"), QStringLiteral("<data>AA==</data>"))));
    ASSERT_NE(controller.FindTask(QStringLiteral("s3")), nullptr);
    EXPECT_EQ(controller.FindTask(QStringLiteral("s3"))->Peer(), QStringLiteral("p@x/r"));
    controller.Dispatch(*Packet(Set(QStringLiteral("s3"), QStringLiteral("<close/>"))));
    EXPECT_EQ(controller.FindTask(QStringLiteral("s3")), nullptr);

    // A known sid: every packet reaches OnData, also the closing one, and a
    // handler may close its own task while it runs.
    auto task = std::make_unique<TJITRcvInstantMail>(controller, QStringLiteral("s4"), QStringLiteral("p@x/r"));
    QStringList seen;
    bool destroyed = false;
    task->OnData = [&](TXMLTag& p) {
        seen << p.GetAttribute(QStringLiteral("type"));
        // The task is looked up again because the controller owns it by now. Close removes it
        // while its own OnData is still running, so the controller must not rely on the task after
        // the handler returns.
        if (seen.size() == 2)
            controller.FindTask(QStringLiteral("s4"))->Close();
    };
    task->OnDestroy = [&] { destroyed = true; };
    controller.AddTask(QStringLiteral("s4"), std::move(task));
    controller.Dispatch(*Packet(Set(QStringLiteral("s4"), QStringLiteral("<data>AA==</data>"))));
    // The first packet leaves the task alone; only the second one closes it, and it is gone by the
    // time Dispatch returns.
    EXPECT_FALSE(destroyed);
    controller.Dispatch(*Packet(Set(QStringLiteral("s4"), QStringLiteral("<data>AA==</data>"))));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(controller.Count(), 0);

    // Packets without a query or a sid do nothing.
    controller.Dispatch(*Packet(QStringLiteral("<iq type=\"set\"/>")));
    controller.Dispatch(*Packet(Set(QString(), QStringLiteral("<close/>"))));
    EXPECT_EQ(controller.Count(), 0);
}

// The tasks of files and shares, and the controller's rules, without a server.
#include "PeerFileName.h"
#include "TJITFile.h"
#include "TJITShare.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

namespace {

// The condition is tested first, so one that already holds returns without running the loop, and
// tested once more at the end, so a change in the last round still counts.
bool RunUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// Like Set, but with a sender of choice, for packets from someone other than the task's peer.
QString SetFrom(const QString& from, const QString& sid, const QString& inner)
{
    return QStringLiteral("<iq type=\"set\" from=\"%1\" id=\"1\"><query xmlns=\"http://jabber.org/protocol/ibb\" sid=\"%2\">%3</query></iq>")
        .arg(from, sid, inner);
}

} // namespace

// The part before the slash compares without regard to case, the resource exactly. The two sides
// are not alike: an expected address without a resource accepts any resource, while one with a
// resource refuses the bare address.
TEST(IBBController, PeerJidsCompareAsTheServerStampsThem)
{
    struct Case {
        const char* expected;
        const char* from;
        bool same;
    } cases[] = {
        {"a@x/r", "a@x/r", true},   {"a@x/r", "A@X/r", true},   {"a@x/r", "a@x/R", false}, {"a@x/r", "a@x/r2", false},
        {"a@x/r", "a@x", false},    {"a@x", "a@x/any", true},   {"a@x/r", "b@x/r", false}, {"a@x/r", "", false},
        {"a@x/r", "a@xx/r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " / " + c.from);
        EXPECT_EQ(SamePeerJID(QString::fromLatin1(c.expected), QString::fromLatin1(c.from)), c.same);
    }
}

TEST(IBBController, KnownSidsHearOnlyTheirPeerAndWhiteboardPiecesGoToTheirHandler)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberIBBController controller(session);
    int whiteboard = 0;
    controller.SetOfferHandler(IBBTaskType::Whiteboard, [&](TXMLTag&) { ++whiteboard; });
    // Each whiteboard piece names its task type again, so it goes to the handler even under a sid
    // seen before and even when it carries a close.
    controller.Dispatch(*Packet(Set(QStringLiteral("whiteboard"), QStringLiteral("<taskinfo tasktype=\"whiteboard\"/>"))));
    controller.Dispatch(*Packet(Set(QStringLiteral("whiteboard"), QStringLiteral("<taskinfo tasktype=\"whiteboard\"/><close/>"))));
    // Every piece reaches the board; no task keeps the stream.
    EXPECT_EQ(whiteboard, 2);
    EXPECT_EQ(controller.Count(), 0);

    auto task = std::make_unique<TJITRcvInstantMail>(controller, QStringLiteral("s"), QStringLiteral("p@x/r"));
    int seen = 0;
    task->OnData = [&](TXMLTag&) { ++seen; };
    controller.AddTask(QStringLiteral("s"), std::move(task));
    // Others cannot feed the stream, nor end it with a close or an error.
    controller.Dispatch(*Packet(SetFrom(QStringLiteral("q@x/r"), QStringLiteral("s"), QStringLiteral("<close/>"))));
    // The same account from another resource is as foreign as another user.
    controller.Dispatch(*Packet(SetFrom(QStringLiteral("p@x/other"), QStringLiteral("s"), QStringLiteral("<close/>"))));
    controller.Dispatch(*Packet(QStringLiteral("<iq type=\"error\" from=\"q@x/r\"><query xmlns=\"http://jabber.org/protocol/ibb\" sid=\"s\"/></iq>")));
    EXPECT_EQ(seen, 0);
    ASSERT_NE(controller.FindTask(QStringLiteral("s")), nullptr);
    // The peer in other letter case is still the peer. Its close first reaches OnData and then
    // ends the task.
    controller.Dispatch(*Packet(SetFrom(QStringLiteral("P@X/r"), QStringLiteral("s"), QStringLiteral("<close/>"))));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(controller.FindTask(QStringLiteral("s")), nullptr);
}

TEST(IBBController, IdleTasksTimeOut)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberIBBController controller(session);
    EXPECT_EQ(controller.IdleLimit(), std::chrono::milliseconds(120000));
    // Short for the test's sake; the default checked above is two minutes. It applies to both
    // tasks that follow.
    controller.SetIdleLimit(std::chrono::milliseconds(50));
    // A stream nobody asked for is absorbed, and ends when it falls silent.
    controller.Dispatch(*Packet(Set(QStringLiteral("a"), QStringLiteral("<data>AA==</data>"))));
    ASSERT_EQ(controller.Count(), 1);
    EXPECT_TRUE(controller.FindTask(QStringLiteral("a"))->IdleTimerActive());
    EXPECT_TRUE(RunUntil([&] { return controller.Count() == 0; }));

    // A receiver that times out reports it and leaves no file.
    auto task = std::make_unique<TJITRcvFile>(controller, QStringLiteral("f"), QStringLiteral("p@x/r"), QStringLiteral("f.bin"));
    ASSERT_TRUE(task->SetTarget(dir.filePath(QStringLiteral("f.bin")), 10, nullptr));
    QString failed;
    bool timedOut = false;
    task->OnFailed = [&](const QString& reason) { failed = reason; };
    task->OnTimeout = [&] { timedOut = true; };
    // Valid only while the controller keeps the task, so it is not used after the wait below.
    TJITRcvFile* raw = task.get();
    controller.AddTask(QStringLiteral("f"), std::move(task));
    // An offer waits for its user without a clock; acceptance starts it.
    EXPECT_FALSE(raw->IdleTimerActive());
    raw->Acknowledge(QStringLiteral("1"));
    EXPECT_TRUE(RunUntil([&] { return controller.Count() == 0; }));
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(failed.isEmpty());
    // The pattern also finds files whose names go on after f.bin, and hidden ones, so a partial
    // file beside the target would be seen.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("f.bin*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Only the part after the last slash or backslash is kept. A name with a control character is
// refused, giving an empty string, as are the dot names and a drive letter followed by dots. Other
// characters, such as Chinese ones, pass unchanged.
TEST(IBBTasks, OfferedNamesAreCutOrRefused)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberIBBController controller(session);
    struct Case {
        // In the table the literal "a\x01" "b" is split in two because \x01b would otherwise be
        // read as one escape.
        const char* offered;
        const char* safe;
    } cases[] = {{"../x", "x"}, {"..\\x", "x"}, {"/etc/passwd", "passwd"}, {"a\x01" "b", ""}, {"", ""},
                 {".", ""},     {"..", ""},     {"c:..", ""},              {"dir/a\x7f", ""}, {"年报.xls", "年报.xls"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        TJITRcvFile task(controller, QStringLiteral("s"), QStringLiteral("p@x/r"), QString::fromUtf8(c.offered));
        EXPECT_EQ(task.SafeName(), QString::fromUtf8(c.safe));
    }
}

TEST(IBBTasks, SendersStepFromTheEventLoopAndMayBeClosedMidStream)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberIBBController controller(session);
    QByteArray list;
    // Gives roughly 27 KB of varied numbers, enough for more than three pieces, so that closing at
    // piece 2 really falls in the middle of the stream.
    for (int i = 0; i < 4000; ++i)
        list += QByteArray::number(quint64(i) * 2654435761u % 1000003u) + ",";

    struct Case {
        const char* name;
        // Pieces are numbered from 0, so -1 matches none and the sender runs to its end.
        int closeAt;
    } cases[] = {{"to the end", -1}, {"closed by its own progress", 2}, {"closed at its first piece", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = std::make_unique<TJITSendShareList>(controller, QStringLiteral("l"), QStringLiteral("p@x/r"), list);
        std::vector<int> sent;
        int total = 0;
        bool done = false;
        bool destroyed = false;
        TJITSendShareList* raw = task.get();
        task->OnProgress = [&](int seq, int of) {
            sent.push_back(seq);
            total = of;
            // Closes the sender from inside its own progress call, so the task must not go on to
            // send another piece after the callback returns.
            if (seq == c.closeAt)
                raw->Close();
        };
        task->OnDone = [&] { done = true; };
        task->OnDestroy = [&] { destroyed = true; };
        controller.AddTask(QStringLiteral("l"), std::move(task));
        raw->Start(QStringLiteral("1"));
        ASSERT_GT(total, 3);
        // Start returns after the first piece: the rest come from the loop.
        EXPECT_EQ(sent.size(), 1u);
        // When closed at piece 0, the task is destroyed before Start returns, so raw is dangling
        // from here on and only the local flags are looked at.
        EXPECT_EQ(destroyed, c.closeAt == 0);
        EXPECT_TRUE(RunUntil([&] { return destroyed; }));
        EXPECT_EQ(done, c.closeAt < 0);
        // Closing at piece 2 leaves three reports, numbers 0, 1 and 2: the piece that closes is
        // still counted.
        EXPECT_EQ(int(sent.size()), c.closeAt < 0 ? total : c.closeAt + 1);
        for (int i = 0; i < int(sent.size()); ++i)
            EXPECT_EQ(sent[i], i);
        // One more round of events, so that a step still queued for the destroyed sender would
        // show itself here.
        QCoreApplication::processEvents();
    }
}

TEST(IBBTasks, FileSinkCompletesOnlyWhenTheSizeFits)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.bin"));
    auto piecesOf = [](const QByteArray& plain) {
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        TIBBChunkEncoder encoder(source, plain.size());
        QList<QByteArray> pieces;
        while (!encoder.AtEnd())
            pieces << encoder.NextPiece();
        return pieces;
    };
    const QByteArray small(2000, 'x');
    const QByteArray big(10000, 'y');
    // A one-piece file whose sender ended the piece on a sync flush only.
    QByteArray syncOnly;
    {
        // Z_SYNC_FLUSH puts out all the input but no end of stream, so the receiver gets all 2000
        // bytes without ever seeing the stream finish. 4096 bytes are plenty for 2000 equal
        // characters, so one call is enough.
        z_stream z{};
        deflateInit(&z, Z_DEFAULT_COMPRESSION);
        QByteArray out(4096, Qt::Uninitialized);
        // The cast is needed because zlib declares next_in without const by default; deflate only
        // reads from it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(small.data()));
        z.avail_in = uInt(small.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_SYNC_FLUSH);
        syncOnly = out.left(out.size() - qsizetype(z.avail_out));
        deflateEnd(&z);
    }
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        int total;
        // -1 means that no size was announced, so only the piece count is left to check against.
        // The last case writes one piece of 2000 bytes as the first of two, and the sink must
        // refuse to complete it.
        qint64 expected;
        bool complete;
    } cases[] = {
        {"whole", piecesOf(big), 4, -1, true},
        {"whole with its size", piecesOf(big), 4, 10000, true},
        {"announced size differs", piecesOf(big), 4, 9999, false},
        {"one piece on a sync flush", {syncOnly}, 1, -1, true},
        {"empty", {QByteArray()}, 0, -1, true},
        {"empty but a size was announced", {QByteArray()}, 0, 5, false},
        {"fewer bytes than the count says", piecesOf(small), 2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of an earlier case would otherwise make a failed one look complete.
        QFile::remove(target);
        TIBBFileSink sink;
        ASSERT_TRUE(sink.Open(target, c.expected, nullptr));
        bool complete = true;
        try {
            for (int i = 0; i < c.pieces.size(); ++i)
                sink.Write(i, c.total, c.pieces[i]);
            // Commit gets the number of the last piece written, which is one less than their
            // count; the empty file has piece 0 with a total of 0.
            sink.Commit(int(c.pieces.size()) - 1, c.total);
        } catch (const EIBBStreamError&) {
            complete = false;
            sink.Discard();
        }
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(QFile::exists(target), c.complete);
        // Listed while the sink still exists, so Commit or Discard itself must have cleared any
        // temporary file, not the destructor.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.complete ? 1 : 0);
    }
}
