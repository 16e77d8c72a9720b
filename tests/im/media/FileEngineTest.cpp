// The multi-file engine: its packets against an outside CRC, and files
// between a sender and a receiver wired inside the test, with repairs,
// resumes, the 16-bit wrap and the limits.
#include "FileEngineSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace FileEngine;

namespace {

// Fixed, so that encoded packets are the same in every run. The golden CRC depends on these bytes,
// and the manifest for the outside checker repeats the same id as text.
const QUuid kGuid = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));

// Reads the field as little-endian whatever the host's byte order. The packet must reach two bytes
// past CrcOffset; nothing here checks that.
quint16 CrcField(const QByteArray& packet)
{
    return qFromLittleEndian<quint16>(packet.constData() + CrcOffset);
}

// The partial size counts bytes while written counts blocks, so the caller keeps the two in step:
// 40960 goes with 10. FileIndex keeps its default unless the caller sets it afterwards.
TFileReplyPacket Reply(const QByteArray& command, qint32 partial, quint16 written, quint16 mask = 0)
{
    TFileReplyPacket reply;
    reply.Command = command;
    reply.Guid = kGuid;
    reply.PartialSize = partial;
    reply.BlocksWritten = written;
    reply.Mask = mask;
    return reply;
}

TEST(FileEnginePackets, CrcMatchesTheCheckValueAndTheGoldenReply)
{
    EXPECT_EQ(Crc16("123456789", 9), 0xFEE8);
    const QByteArray golden = Reply(FRFile, 40960, 10).Encode();
    // Checked first because CrcField reads at a fixed offset without looking at the length.
    ASSERT_EQ(golden.size(), FRSize);
    EXPECT_EQ(CrcField(golden), 0x757F);
}

TEST(FileEnginePackets, RoundTripAndDamageMarks)
{
    TFileTransferPacket fs;
    fs.Command = FSFile;
    fs.FileIndex = 3;
    fs.Guid = kGuid;
    fs.Length = 5;
    // The offset names the end of the block's data, not its start. Blocks count from 1, so block 4
    // begins at 3 * 4096 = 12288, and its five bytes end at 12293.
    fs.OffsetOrSize = 12293;
    fs.Flag = FlagLast;
    fs.Block = 4;
    fs.Data = "hello";
    QByteArray bytes = fs.Encode();
    TFileTransferPacket back;
    ASSERT_TRUE(TFileTransferPacket::Decode(bytes, back));
    EXPECT_EQ(back.Command, FSFile);
    EXPECT_EQ(back.FileIndex, 3);
    EXPECT_EQ(back.Guid, kGuid);
    EXPECT_EQ(back.OffsetOrSize, 12293);
    EXPECT_EQ(back.Block, 4);
    EXPECT_EQ(back.Data, QByteArray("hello"));
    // MarkDamaged works on the packet in place. An intact packet must come out byte for byte as it
    // went in, so a copy is handed over and compared.
    QByteArray intact = bytes;
    ASSERT_TRUE(MarkDamaged(intact));
    EXPECT_EQ(intact, bytes);
    // One changed byte anywhere marks the packet damaged.
    for (int at : {0, 12, 40, 4135}) {
        SCOPED_TRACE(at);
        // A fresh copy each round keeps the damage to one byte. Position 4135 lies far behind the
        // five bytes of data, so the unused rest of the block counts for the CRC as well.
        QByteArray hurt = bytes;
        hurt[at] = char(hurt[at] ^ 0x20);
        // The result is true for a damaged packet too: it says that the length was recognised, and
        // the flag byte carries the verdict on the content.
        ASSERT_TRUE(MarkDamaged(hurt));
        EXPECT_EQ(quint8(hurt[FSFlagOffset]), FlagDamaged);
    }
    QByteArray reply = Reply(FRRepa, 8192, 2, 5).Encode();
    reply[20] = char(reply[20] ^ 1);
    ASSERT_TRUE(MarkDamaged(reply));
    EXPECT_EQ(quint8(reply[FRFlagOffset]), FlagDamaged);
    // 41 bytes fit neither kind of packet, so there is no flag to set and the call returns false.
    QByteArray odd(41, '\0');
    EXPECT_FALSE(MarkDamaged(odd));
}

// Each line of the manifest carries the fields of a packet in plain text and, last, the bytes
// Encode made of them. The script can therefore judge the packets without any of the engine's own
// code.
TEST(FileEnginePackets, GoldenPacketsAgreeWithAnOutsideCrc)
{
    QTemporaryDir dir;
    QFile manifest(dir.filePath(QStringLiteral("packets.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    const QString guid = QStringLiteral("00112233-4455-6677-8899-aabbccddeeff");
    struct FS {
        QByteArray command;
        int index, length, offset, flag, block;
        QByteArray data;
    } sends[] = {{FSName, 1, 4096, 40960, 0, 0, {}},
                 {FSFile, 0, 5, 12293, 1, 3, "hello"},
                 {FSFile, 2, 4096, 4096, 0, 1, Pseudo(4096, 9)},
                 {FSFile, 7, 0, 0, 1, 1, {}},
                 {FSStop, 65535, 4096, 0, 0, 0, {}}};
    for (const FS& c : sends) {
        TFileTransferPacket packet;
        packet.Command = c.command;
        packet.FileIndex = quint16(c.index);
        packet.Guid = kGuid;
        packet.Length = c.length;
        packet.OffsetOrSize = c.offset;
        // The narrow fields are cast from the table's plain ints; the largest index used, 65535,
        // just fits its 16 bits.
        packet.Flag = quint8(c.flag);
        packet.Block = c.block;
        packet.Data = c.data;
        manifest.write(QStringLiteral("FS|%1|%2|%3|%4|%5|%6|%7|%8|%9\n")
                           .arg(QString::fromLatin1(c.command))
                           .arg(c.index)
                           .arg(guid)
                           .arg(c.length)
                           .arg(c.offset)
                           .arg(c.flag)
                           .arg(c.block)
                           .arg(QString::fromLatin1(c.data.toHex()), QString::fromLatin1(packet.Encode().toHex()))
                           .toLatin1());
    }
    struct FR {
        QByteArray command;
        int index, partial, written, mask;
    } replies[] = {{FRName, 0, 8192, 0, 0}, {FRFile, 0, 40960, 10, 0}, {FRRepa, 4, 81920, 20, 5},
                   {FRStop, 9, 0, 0, 0},    {FRFile, 1, 1 << 30, 65535, 0}};
    for (const FR& c : replies) {
        TFileReplyPacket packet = Reply(c.command, c.partial, quint16(c.written), quint16(c.mask));
        packet.FileIndex = quint16(c.index);
        manifest.write(QStringLiteral("FR|%1|%2|%3|%4|%5|%6|0|%7\n")
                           .arg(QString::fromLatin1(c.command))
                           .arg(c.index)
                           .arg(guid)
                           .arg(c.partial)
                           .arg(c.written)
                           .arg(c.mask)
                           .arg(QString::fromLatin1(packet.Encode().toHex()))
                           .toLatin1());
    }
    // Closing writes out what is still buffered. The checker opens the file by name from another
    // process and would otherwise miss the last lines.
    manifest.close();
    QProcess checker;
    // Debian's interpreter, where python3-crcmod lives.
    checker.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(ZARN_SOURCE_DIR "/tests/im/media/engine_packets.py"), manifest.fileName()});
    // Also fails when the interpreter could not be started, so a machine without it reports an
    // error instead of passing.
    ASSERT_TRUE(checker.waitForFinished(30000));
    // Error output is joined in so that a traceback shows up in the failure message. It also means
    // that a mere warning from the script breaks the exact comparison below.
    const QString output = QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError()).trimmed();
    EXPECT_EQ(checker.exitCode(), 0) << output.toStdString();
    // Five sends and five replies; a row added to either table changes this number.
    EXPECT_EQ(output, QStringLiteral("10 packets OK"));
}

// Of all the counts whose low 16 bits match the reply, the one nearest to the known count is
// meant. With 65530 known, a 4 means 65540, across the wrap. With 65540 known, 65530 is a late
// reply from before the wrap and not 131066.
TEST(FileEngine, UnwrapFollowsTheOwnCount)
{
    struct Case {
        qint64 known;
        quint16 written;
        qint64 full;
    } cases[] = {{0, 0, 0},         {0, 10, 10},           {65530, 4, 65540},   {65536, 0, 65536},
                 {65540, 65530, 65530}, {131070, 10, 131082}, {20, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.known);
        EXPECT_EQ(TFileSendThread::Unwrap(c.known, c.written), c.full);
    }
}

// The source lies beside the out folder and not in it, so a listing of out shows only what the
// writer made or a test put there on purpose. Each test gets its own temporary directory, removed
// with the fixture.
class FileEngineTransfer : public ::testing::Test
{
protected:
    QString Source(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("source.bin"));
        WriteBytes(path, bytes);
        return path;
    }
    QString Target() const { return dir.filePath(QStringLiteral("out/target.bin")); }
    // The partial file of the target for a file of that size from Alice.
    QString Partial(qint64 size) const { return TWriteFileThread::PartialName(Target(), QStringLiteral("alice@localhost"), size); }
    // What the folder shows a user, and what it holds.
    QStringList Visible() const { return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files); }
    // Partial files have hidden names, so without QDir::Hidden a leftover one would go unnoticed.
    QStringList Held() const { return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden); }
    void SetUp() override { QDir().mkpath(dir.filePath(QStringLiteral("out"))); }
    QTemporaryDir dir;
};

TEST_F(FileEngineTransfer, SizesArriveWhole)
{
    // The sizes sit on both sides of one block (4096) and of a window of ten blocks (40960). Zero
    // has no data at all, and 123457 is thirty whole blocks and 577 bytes.
    for (qsizetype size : {0, 1, 4095, 4096, 4097, 40960, 40961, 123457}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = Pseudo(size, quint32(size));
        const QString source = Source(bytes);
        // Without this the next round would find the name taken and finish as target(1).bin.
        QFile::remove(Target());
        EnginePair pair(source, Target());
        pair.Start();
        ASSERT_TRUE(pair.Done());
        EXPECT_TRUE(pair.sender->Succeeded());
        ASSERT_TRUE(pair.writer->Succeeded());
        EXPECT_EQ(Sha256OfFile(Target()), Sha256OfFile(source));
        EXPECT_EQ(Held(), QStringList{QStringLiteral("target.bin")});
        // The percentages come through callbacks and may arrive after both sides have ended, so
        // they are waited for.
        ASSERT_TRUE(AwaitTrue([&] { return pair.writerPercents.contains(100) && pair.senderPercents.contains(100); }));
    }
}

TEST_F(FileEngineTransfer, TakenNamesGetNumbers)
{
    const QString source = Source(Pseudo(5000, 3));
    WriteBytes(Target(), "old");
    // The second round finds both the old file and the first numbered one, and has to count on.
    for (const char* expected : {"target(1).bin", "target(2).bin"}) {
        EnginePair pair(source, Target());
        pair.Start();
        ASSERT_TRUE(pair.Done());
        ASSERT_TRUE(pair.writer->Succeeded());
        EXPECT_EQ(QFileInfo(pair.writer->FinalName()).fileName(), QString::fromLatin1(expected));
        EXPECT_EQ(Sha256OfFile(pair.writer->FinalName()), Sha256OfFile(source));
    }
    // The file that held the name first must keep its content.
    EXPECT_EQ(Sha256OfFile(Target()), QCryptographicHash::hash("old", QCryptographicHash::Sha256).toHex());
}

// The file has 38 blocks, the last with 100 bytes, so block 37 is the one before the last. First
// copies of blocks 7, 14, 21, 28, 35 and 37 are lost; a later copy of the same block passes.
TEST_F(FileEngineTransfer, LostBlocksAndRepliesAreRepaired)
{
    // The first copy of every 7th block, of the block before the last and
    // of every 5th reply are lost, and one block arrives damaged.
    const QString source = Source(Pseudo(4096 * 37 + 100, 5));
    EnginePair pair(source, Target());
    QSet<qint32> seen;
    int replies = 0;
    bool hurt = false;
    // EnginePair runs the filter on the GUI thread for both directions, so the counters and the
    // set need no lock.
    pair.filter = [&](const QByteArray& packet, bool toReceiver) {
        if (!toReceiver)
            return ++replies % 5 != 0;
        TFileTransferPacket fs;
        if (!TFileTransferPacket::Decode(packet, fs) || fs.Command != FSFile)
            return true;
        const bool first = !seen.contains(fs.Block);
        seen.insert(fs.Block);
        // Block 12 is not among the dropped ones, so its first copy is free to be the damaged one.
        if (fs.Block == 12 && !hurt) {
            hurt = true;
            QByteArray damaged = packet;
            damaged[100] = char(damaged[100] ^ 1);
            QByteArray routed = damaged;
            MarkDamaged(routed);
            // The damaged copy is marked as the routing would mark it and given straight to the
            // writer. Returning false then drops the intact original, so the writer has to ask for
            // the block again.
            pair.writer->PacketArrived(routed);
            return false;
        }
        return !(first && (fs.Block % 7 == 0 || fs.Block == 37));
    };
    pair.Start();
    ASSERT_TRUE(pair.Done());
    ASSERT_TRUE(pair.writer->Succeeded());
    EXPECT_TRUE(pair.sender->Succeeded());
    EXPECT_EQ(Sha256OfFile(Target()), Sha256OfFile(source));
}

TEST_F(FileEngineTransfer, KilledReceiverResumes)
{
    const QByteArray bytes = Pseudo(4096 * 100 + 77, 11);
    const QString source = Source(bytes);
    {
        EnginePair first(source, Target());
        bool killed = false;
        // Once thirty blocks are written the flag stays set, and from then on packets are dropped
        // in both directions.
        first.filter = [&](const QByteArray&, bool) {
            if (first.writer->PartialSize() >= 4096 * 30)
                killed = true;
            return !killed;
        };
        first.Start();
        ASSERT_TRUE(AwaitTrue([&] { return killed; }));
        // Gone without a word: neither side says stop.
        first.toReceiver->Detach();
        first.toSender->Detach();
    }
    // Read only after the inner scope has destroyed the first pair, so no writer is left that
    // could still make the file grow.
    const qint64 partial = QFileInfo(Partial(bytes.size())).size();
    // Kept for the resume, hidden: nothing in the folder passes for the file.
    EXPECT_TRUE(Visible().isEmpty());
    ASSERT_GE(partial, 4096 * 30);
    // At least one byte must still be missing, or the second run would have no first block to look
    // at.
    ASSERT_LT(partial, bytes.size());
    EnginePair second(source, Target());
    qint32 firstOffset = -1;
    qint32 firstLength = 0;
    second.filter = [&](const QByteArray& packet, bool toReceiver) {
        TFileTransferPacket fs;
        // Numbering starts at 1 again in a resumed run. Only the first copy of that block is
        // recorded; a repeat would say nothing new.
        if (toReceiver && firstOffset < 0 && TFileTransferPacket::Decode(packet, fs) && fs.Command == FSFile && fs.Block == 1) {
            firstOffset = fs.OffsetOrSize;
            firstLength = fs.Length;
        }
        return true;
    };
    second.Start();
    ASSERT_TRUE(second.Done());
    ASSERT_TRUE(second.writer->Succeeded());
    // The offset is the end of the block, so taking off the length gives its start, which must be
    // where the partial file stopped. With 122880 bytes kept, a full first block ends at 126976.
    EXPECT_EQ(firstOffset - firstLength, partial);
    EXPECT_EQ(Sha256OfFile(Target()), Sha256OfFile(source));
}

TEST_F(FileEngineTransfer, StalePartialFilesStartOver)
{
    const QString source = Source(Pseudo(30000, 17));
    struct Case {
        const char* name;
        QString partial;
        qsizetype bytes;
    } const cases[] = {{"another peer's", TWriteFileThread::PartialName(Target(), QStringLiteral("mallory@localhost"), 30000), 8192},
                       {"another size's", Partial(31000), 8192},
                       {"longer than the file", Partial(30000), 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Target());
        // The filler differs from the source, so the hash below would fail if any of it were taken
        // over as a resumed beginning.
        WriteBytes(c.partial, QByteArray(c.bytes, 'x'));
        EnginePair pair(source, Target());
        pair.Start();
        ASSERT_TRUE(pair.Done());
        ASSERT_TRUE(pair.writer->Succeeded());
        EXPECT_EQ(Sha256OfFile(Target()), Sha256OfFile(source));
        // The stale piece went with it.
        EXPECT_EQ(Held(), QStringList{QStringLiteral("target.bin")});
    }
}

// The partial file already holds both blocks, so no data is left to send. The transfer must still
// end on both sides and give the file its final name.
TEST_F(FileEngineTransfer, AFileResumedAtItsEndStillCompletes)
{
    const QByteArray bytes = Pseudo(8192, 23);
    const QString source = Source(bytes);
    WriteBytes(Partial(8192), bytes);
    EnginePair pair(source, Target());
    pair.Start();
    ASSERT_TRUE(pair.Done());
    ASSERT_TRUE(pair.writer->Succeeded());
    EXPECT_TRUE(pair.sender->Succeeded());
    EXPECT_EQ(Sha256OfFile(Target()), Sha256OfFile(source));
}

TEST_F(FileEngineTransfer, StopsEndTheOtherSide)
{
    const QString source = Source(Pseudo(4096 * 50, 29));
    for (bool receiverStops : {false, true}) {
        SCOPED_TRACE(receiverStops);
        QFile::remove(Target());
        EnginePair pair(source, Target());
        pair.Start();
        // Waits for written data, so that there is a partial file to look for at the end. The
        // second round may find the one the first round left, as only the target is removed in
        // between.
        ASSERT_TRUE(AwaitTrue([&] { return pair.writer->PartialSize() > 0; }));
        if (receiverStops)
            pair.writer->SendStop();
        else
            pair.sender->SendStop();
        // Only one side was told to stop; Done needs both to have ended, so the stop has to reach
        // the other.
        ASSERT_TRUE(pair.Done());
        EXPECT_FALSE(pair.sender->Succeeded());
        EXPECT_FALSE(pair.writer->Succeeded());
        EXPECT_FALSE(QFile::exists(Target()));
        // The partial file stays for a later resume, under a hidden name
        // nobody takes for the file.
        EXPECT_TRUE(QFile::exists(Partial(4096 * 50)));
        EXPECT_TRUE(Visible().isEmpty()) << Visible().join(u',').toStdString();
    }
}

TEST_F(FileEngineTransfer, SilenceEndsBothSides)
{
    TEngineTiming timing = FastTiming();
    timing.SilenceFailMs = 400;
    timing.NameResends = 2;
    const QString source = Source(Pseudo(4096 * 20, 31));
    EnginePair pair(source, Target(), QStringLiteral("alice@localhost"), timing);
    int repairs = 0;
    bool cut = false;
    pair.filter = [&](const QByteArray& packet, bool toReceiver) {
        // Counted before the cut is applied, so requests that are then dropped are included, and
        // those are the ones the limit below is about.
        if (!toReceiver && packet.startsWith(FRRepa))
            ++repairs;
        if (pair.writer->PartialSize() >= 4096 * 10)
            cut = true;
        return !cut;
    };
    pair.Start();
    ASSERT_TRUE(pair.Done());
    EXPECT_FALSE(pair.writer->Succeeded());
    EXPECT_FALSE(pair.sender->Succeeded());
    // Backed off: a handful of requests in the silence, not one per poll.
    EXPECT_GE(repairs, 1);
    // Even evenly spaced requests, 100 ms apart, would fit only four times into the 400 ms of
    // silence.
    EXPECT_LE(repairs, 4);
    // A percentage of -1 is how a failure is reported to the window, and both sides must report
    // it.
    ASSERT_TRUE(AwaitTrue([&] { return pair.writerPercents.contains(-1) && pair.senderPercents.contains(-1); }));
}

TEST_F(FileEngineTransfer, OversizedAnnouncementsAreRefused)
{
    auto link = std::make_shared<TEngineLink>();
    // Packets may be handed to the sink on the writer's thread while the test reads the list, so
    // both take this lock.
    std::mutex lock;
    QList<QByteArray> sent;
    link->SetSink([&](const QByteArray& packet) {
        std::lock_guard guard(lock);
        sent << packet;
    });
    TWriteFileThread writer(link, 0, kGuid, Target(), QStringLiteral("alice@localhost"), FastTiming());
    writer.Start();
    TFileTransferPacket name;
    name.Command = FSName;
    name.Guid = kGuid;
    // One byte over the limit, so the refusal is tested right at its edge.
    name.OffsetOrSize = qint32(MaxFileSize + 1);
    writer.PacketArrived(name.Encode());
    ASSERT_TRUE(AwaitTrue([&] { return writer.Ended(); }));
    EXPECT_FALSE(writer.Succeeded());
    std::lock_guard guard(lock);
    ASSERT_FALSE(sent.isEmpty());
    // The stop must be the last word, so that the sender learns of the refusal and does not wait
    // for the silence to run out.
    EXPECT_TRUE(sent.last().startsWith(FRStop));
    // Detached while the list and the lock that the sink refers to still exist.
    link->Detach();
}

// Only the forged replies move the sender: its own resends would come between.
TEngineTiming SlowRetries()
{
    TEngineTiming timing = FastTiming();
    // Ten minutes, well beyond the two minutes a test waits for a window.
    timing.SenderRetryMs = 600000;
    timing.SilenceFailMs = 600000;
    return timing;
}

// A sender driven by forged replies; the test sees every packet it sends.
class ForgedReceiver
{
public:
    explicit ForgedReceiver(const QString& source, TEngineTiming timing = SlowRetries())
    {
        // The sink is set before the sender starts, so the first FSName is not missed. It may run
        // on the sender's thread and therefore takes the lock before it touches the lists.
        link->SetSink([this](const QByteArray& packet) {
            TFileTransferPacket fs;
            if (!TFileTransferPacket::Decode(packet, fs))
                return;
            std::lock_guard guard(m_lock);
            if (fs.Command == FSFile)
                m_blocks.push_back(fs.Block);
            else if (fs.Command == FSName)
                ++m_names;
            m_wake.notify_all();
        });
        sender = std::make_unique<TFileSendThread>(link, 0, kGuid, source, timing);
        sender->Start();
    }
    // The order matters. The lock, the condition and the block list are declared after the sender
    // and would be destroyed before it, so the sender is ended here, while what the sink uses is
    // still alive.
    ~ForgedReceiver()
    {
        link->Detach();
        sender.reset();
    }
    void Reply(const QByteArray& command, qint32 partial, quint16 written, quint16 mask = 0)
    {
        // The leading colons reach the free function, which this method's own name would hide.
        sender->PacketArrived(::Reply(command, partial, written, mask).Encode());
    }
    // Sends the reply until the blocks it brings end with `window`, and
    // says whether they did. The sender's window holds only what its reader
    // has queued yet, so on a loaded machine the first answer may bring
    // fewer blocks; the sender works on its own thread, so its windows come
    // whole and in order and the newest ends the list. A reply sent again
    // only brings its window again, so a held-off sender costs repeats,
    // never a wrong verdict; the first full window ends the wait.
    bool Window(const QByteArray& reply, const std::vector<qint64>& window, int ms = 120000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < ms) {
            // Blocks from an earlier reply must not count for this one. Clear takes the lock
            // itself, so it has to be called before the guard below; the mutex is not recursive.
            Clear();
            sender->PacketArrived(reply);
            std::unique_lock guard(m_lock);
            // Waiting releases the lock, so the sink can add blocks meanwhile. After half a second
            // without the full window the reply goes out again.
            if (m_wake.wait_for(guard, std::chrono::milliseconds(500), [&] { return EndsWith(window); }))
                return true;
        }
        std::lock_guard guard(m_lock);
        ADD_FAILURE() << "the last blocks: " << ::testing::PrintToString(m_blocks);
        return false;
    }
    bool Window(const QByteArray& command, qint32 partial, quint16 written, const std::vector<qint64>& window, quint16 mask = 0)
    {
        return Window(::Reply(command, partial, written, mask).Encode(), window);
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_blocks.clear();
    }
    bool NameSeen()
    {
        std::unique_lock guard(m_lock);
        return m_wake.wait_for(guard, std::chrono::seconds(120), [&] { return m_names > 0; });
    }

    std::shared_ptr<TEngineLink> link = std::make_shared<TEngineLink>();
    std::unique_ptr<TFileSendThread> sender;

private:
    // Compares backwards from the newest block, so shorter windows in front do no harm. The size
    // test comes first because the comparison would otherwise run past the start of the list. The
    // caller must hold the lock.
    bool EndsWith(const std::vector<qint64>& window) const
    {
        return m_blocks.size() >= window.size() && std::equal(window.rbegin(), window.rend(), m_blocks.rbegin());
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<qint64> m_blocks;
    int m_names = 0;
};

// Both ends are included: Range(1, 10) is a whole window of ten blocks.
std::vector<qint64> Range(qint64 from, qint64 to)
{
    std::vector<qint64> out;
    for (qint64 b = from; b <= to; ++b)
        out.push_back(b);
    return out;
}

// Bit n of the mask stands for the block n + 1 places behind the written count. With 20 written,
// 0x0005 has bits 0 and 2 set, which are blocks 21 and 23.
TEST_F(FileEngineTransfer, RepairMaskSkipsBlocksTheReceiverHolds)
{
    ForgedReceiver peer(Source(Pseudo(4096 * 40, 37)));
    ASSERT_TRUE(peer.NameSeen());
    // The first window after FRName is what the reader has queued by then;
    // the acknowledgement of nothing brings the whole first window.
    peer.Reply(FRName, 0, 0);
    ASSERT_TRUE(peer.Window(FRFile, 0, 0, Range(1, 10)));
    ASSERT_TRUE(peer.Window(FRFile, 4096 * 10, 10, Range(11, 20)));
    ASSERT_TRUE(peer.Window(FRFile, 4096 * 20, 20, Range(21, 30)));
    // 20 written, blocks 21 and 23 held: the other eight go again.
    EXPECT_TRUE(peer.Window(FRRepa, 4096 * 20, 20, {22, 24, 25, 26, 27, 28, 29, 30}, 0x0005));
    // A damaged reply brings the whole window again.
    QByteArray hurt = ::Reply(FRFile, 4096 * 20, 20).Encode();
    // Changed after encoding, so the stored CRC no longer fits. These replies bypass the routing,
    // which is why the test marks the packet itself.
    hurt[12] = char(hurt[12] ^ 4);
    MarkDamaged(hurt);
    EXPECT_TRUE(peer.Window(hurt, Range(21, 30)));
}

TEST_F(FileEngineTransfer, BlocksWrittenPastSixteenBitsUnwrap)
{
    // A sparse source of 66,010 blocks: the receiver's count wraps at 65,536.
    const qint64 blocks = 66010;
    const QString source = dir.filePath(QStringLiteral("sparse.bin"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any data. The 270,376,960 bytes still fit the signed
        // 32-bit sizes in the packets.
        ASSERT_TRUE(file.resize(blocks * BlockSize));
    }
    ForgedReceiver peer(source);
    ASSERT_TRUE(peer.NameSeen());
    peer.Reply(FRName, 0, 0);
    ASSERT_TRUE(peer.Window(FRFile, 0, 0, Range(1, 10)));
    // Acknowledgements in long strides (a forged receiver may claim any
    // count); the window after each must begin right behind it. The reader
    // may not have queued that far yet: the reply goes again until it has.
    // Past the wrap a sender that trusts the 16 bits would go back to old
    // blocks here, for ever.
    for (qint64 written = 1000; written <= 66000; written += 1000)
        ASSERT_TRUE(peer.Window(FRFile, qint32(written * BlockSize), quint16(written & 0xFFFF), Range(written + 1, written + 10)))
            << written;
    // The last stride went out as 66000 - 65536 = 464. Only a sender that unwraps it against the
    // 65000 it already knew arrives at 66000, and its next window, 66001 to 66010, ends exactly at
    // the last block.
    EXPECT_EQ(peer.sender->Acknowledged(), 66000);
    // Acknowledging the last block, sent as 474, is what ends the sender with success.
    peer.Reply(FRFile, qint32(blocks * BlockSize), quint16(blocks & 0xFFFF));
    ASSERT_TRUE(AwaitTrue([&] { return peer.sender->Ended(); }));
    EXPECT_TRUE(peer.sender->Succeeded());
}

} // namespace
