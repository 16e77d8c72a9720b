#include "TIBBChunkStream.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray Bytes(qsizetype size, bool random)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = random ? char(gen.generate()) : char('a' + i % 23);
    return data;
}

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
            EXPECT_LE(pieces[seq].size(), 5000);
            out += decoder.Feed(seq, pieces[seq]);
        }
        EXPECT_TRUE(decoder.Finished());
        EXPECT_EQ(out, data);
    }
}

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
             d.Feed(4, pieces[0]);
         },
         1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIBBChunkDecoder decoder(c.limit);
        EXPECT_THROW(c.feed(decoder), EIBBStreamError);
    }
}

TEST(IBBChunkStream, ABombStopsAtTheLimit)
{
    // 64 MiB of zeros deflate to about 64 KiB: the decoder must stop early.
    QByteArray zeros(16 * 1024 * 1024, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(zeros.constData()), uLong(zeros.size())),
              Z_OK);
    packed.truncate(qsizetype(size));
    TIBBChunkDecoder decoder(1024 * 1024);
    EXPECT_THROW(decoder.Feed(0, packed), EIBBStreamError);
    EXPECT_LE(decoder.OutputBytes(), 1024 * 1024 + 4096);
}

// The controller's dispatch without a server: the session sends nothing.
#include "TJITInstantMail.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TXMLTagParser.h"

#include <QTemporaryDir>

namespace {

std::unique_ptr<TXMLTag> Packet(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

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
        if (seen.size() == 2)
            controller.FindTask(QStringLiteral("s4"))->Close();
    };
    task->OnDestroy = [&] { destroyed = true; };
    controller.AddTask(QStringLiteral("s4"), std::move(task));
    controller.Dispatch(*Packet(Set(QStringLiteral("s4"), QStringLiteral("<data>AA==</data>"))));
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
