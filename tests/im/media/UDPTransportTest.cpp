// The peer-to-peer transport on loopback: header bytes, stop-and-wait with
// a hand-driven clock, retries, stalls, candidate rounds, probes and bad input.
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// The digits climb in order, so the golden bytes below show at a glance which fields of the GUID
// change byte order on the wire.
const QUuid Guid1 = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));

// Repeatable noise from a linear congruential generator: the same size and seed give the same
// bytes, so a test can build its expected data again instead of keeping it. Overflow is part of
// the method, and is well defined because the arithmetic is unsigned.
QByteArray Bytes(qsizetype size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps (the lowest just
        // alternates), so the byte is taken from bits 16 to 23.
        data[i] = char(x >> 16);
    }
    return data;
}

// `total` is the size of the whole message, while the header's length comes from this payload. So
// a total of 3000 with 1413 bytes is the first piece of a longer message. With an empty payload
// and total 0, sequence 0 is a handshake and a higher sequence closes the task.
QByteArray Datagram(const QUuid& guid, quint32 sequence, quint32 total, const QByteArray& payload, quint8 kind)
{
    TMivoUDPHeader header{guid, sequence, total, quint16(payload.size()), kind};
    return header.Encode() + payload;
}

// A bare UDP endpoint on 127.0.0.1 that plays the other peer by hand.
class RawPeer
{
public:
    // Port 0 lets the system pick a free port, so peers never collide. The handler captures
    // `this`, so a peer has to stay where it was built.
    explicit RawPeer(const QString& address = QStringLiteral("127.0.0.1"))
    {
        EXPECT_TRUE(socket.bind(QHostAddress(address), 0));
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            // One readyRead may stand for several datagrams, and Qt does not signal again while
            // one is left unread, so the socket is drained here.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                received << d.data();
                lastPort = quint16(d.senderPort());
            }
        });
    }
    QString Candidate() const { return QStringLiteral("127.0.0.1:%1").arg(socket.localPort()); }
    void SendTo(quint16 port, const QByteArray& data) { socket.writeDatagram(data, QHostAddress::LocalHost, port); }
    // Counts from the last time `received` was cleared, and passes with more than `n` as well. A
    // test that needs an exact number calls Flush afterwards and compares the size.
    bool WaitCount(int n) { return Await([&] { return received.size() >= n; }, 60000); }
    // The result of Read is not looked at, so call this for datagrams known to carry a header. `i`
    // must already have arrived: wait with WaitCount first, since `at` does no waiting.
    TMivoUDPHeader Header(int i) const
    {
        TMivoUDPHeader h;
        TMivoUDPHeader::Read(received.at(i).constData(), received.at(i).size(), h);
        return h;
    }

    QUdpSocket socket;
    QList<QByteArray> received;
    quint16 lastPort = 0;
};

// Everything the controller sent to the peer before now has arrived once a
// marker sent after it arrives (one socket pair on loopback keeps order).
void Flush(TMivoUDPController& controller, RawPeer& peer)
{
    // At 12 bytes the marker is shorter than the 27-byte header, so it cannot be taken for a task
    // datagram. It is removed again below to keep the counts of the tests right.
    const QByteArray marker("flush-marker");
    controller.SendTo(QHostAddress::LocalHost, peer.socket.localPort(), marker.constData(), marker.size());
    // On a timeout this returns from Flush alone: the failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(Await([&] { return peer.received.contains(marker); }, 60000));
    peer.received.removeAll(marker);
}

// Gives each test a hand-driven clock and ways to build a controller or a connected task on it.
// Time stands still while a test waits for loopback traffic, so limits in seconds can be checked
// to the step without waiting for them.
class UDPTransport : public ::testing::Test
{
protected:
    // Controllers take their timers and their time from this clock, so it has to outlive them. It
    // does: they are locals of a test or members of a derived fixture, and both go before it.
    StepClock clock;
    // The local port is 0, so the system chooses one and tests ask for it with Port(). Tests about
    // the address probe pass a RawPeer's port as `probePort` to play the server themselves.
    std::unique_ptr<TMivoUDPController> Controller(quint16 probePort = 9)
    {
        return std::make_unique<TMivoUDPController>(LoopbackLink(clock.Factory(), clock.Now(), probePort), 0);
    }
    // A task of `controller` connected to the raw peer.
    TMivoBaseUDPTask* Connected(TMivoUDPController& controller, RawPeer& peer)
    {
        // Not deleted by the tests: a task belongs to its controller, which frees whatever is left
        // in it when it goes.
        auto* task = new TMivoBaseUDPTask(controller, Guid1);
        task->ConnectTo({peer.Candidate()});
        EXPECT_TRUE(peer.WaitCount(1));
        peer.SendTo(controller.Port(), Datagram(Guid1, 0, 0, {}, MediaConst::KindAck));
        EXPECT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected; }));
        peer.received.clear();
        return task;
    }
};

TEST(UDPHeader, GoldenBytes)
{
    const TMivoUDPHeader header{Guid1, 1, 1413, 1413, 0};
    // Numbers are little-endian: 1413 is 0x0585 and appears as 85 05. The first three GUID fields
    // are swapped the same way (00112233 becomes 33221100), while its last eight bytes keep their
    // order. That makes 16 + 4 + 4 + 2 + 1 = 27 bytes.
    EXPECT_EQ(header.Encode().toHex().toUpper(), QByteArray("33221100554477668899AABBCCDDEEFF01000000850500008505" "00"));
    TMivoUDPHeader back;
    ASSERT_TRUE(TMivoUDPHeader::Read(header.Encode().constData(), 27, back));
    EXPECT_EQ(back.Guid, Guid1);
    EXPECT_EQ(back.Sequence, 1u);
    EXPECT_EQ(back.Total, 1413u);
    EXPECT_EQ(back.Length, 1413);
    // One byte less than a full header is refused rather than read past its end.
    EXPECT_FALSE(TMivoUDPHeader::Read(header.Encode().constData(), 26, back));
    EXPECT_EQ(GuidText(Guid1), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
}

// Braces, dashes in their places, full length and hex digits are required; the case of the letters
// is free. A null GUID is the sign of refusal, so the text of the null GUID itself could not be
// told from a bad one.
TEST(UDPHeader, GuidTexts)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"{00112233-4455-6677-8899-AABBCCDDEEFF}", true},
        {"{00112233-4455-6677-8899-aabbccddeeff}", true},
        {"00112233-4455-6677-8899-AABBCCDDEEFF", false},
        {"{00112233-4455-6677-8899-AABBCCDDEEF}", false},
        {"{0011223G-4455-6677-8899-AABBCCDDEEFF}", false},
        {"{00112233+4455-6677-8899-AABBCCDDEEFF}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!ParseGuidText(QString::fromLatin1(c.text)).isNull(), c.valid);
    }
}

TEST_F(UDPTransport, MessageOf1414BytesTakesTwoDatagramsAndWrapSkipsZero)
{
    auto controller = Controller();
    RawPeer peer;
    TMivoBaseUDPTask* task = Connected(*controller, peer);
    // One byte more than the 1413 a datagram carries, so the message splits into 1413 + 1. With
    // the 27-byte header the datagrams are 1440 and 28 bytes long.
    const QByteArray message = Bytes(1414, 1);
    task->Send(message);
    ASSERT_TRUE(peer.WaitCount(1));
    EXPECT_EQ(peer.received.at(0).size(), 1440);
    EXPECT_EQ(peer.Header(0).Sequence, 1u);
    EXPECT_EQ(peer.Header(0).Total, 1414u);
    EXPECT_EQ(peer.Header(0).Length, 1413);
    // A stale acknowledgement moves nothing; the right one sends the rest.
    peer.SendTo(controller->Port(), Datagram(Guid1, 7, 0, {}, MediaConst::KindAck));
    peer.SendTo(controller->Port(), Datagram(Guid1, 1, 0, {}, MediaConst::KindAck));
    // Stop-and-wait: the second datagram leaves only after sequence 1 is acknowledged. The Flush
    // that follows shows that the stale acknowledgement of 7 did not cause a third.
    ASSERT_TRUE(peer.WaitCount(2));
    Flush(*controller, peer);
    ASSERT_EQ(peer.received.size(), 2);
    EXPECT_EQ(peer.received.at(1).size(), 28);
    EXPECT_EQ(peer.Header(1).Sequence, 2u);
    EXPECT_EQ(peer.received.at(0).mid(27) + peer.received.at(1).mid(27), message);
    peer.SendTo(controller->Port(), Datagram(Guid1, 2, 0, {}, MediaConst::KindAck));
    ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StSended; }));
    EXPECT_FALSE(task->Busy());

    // Adding one to this value would wrap to 0, but sequence 0 belongs to the handshake, so the
    // next datagram has to carry 1.
    task->SetSendSequence(0xFFFFFFFFu);
    task->Send(Bytes(1413, 2));
    ASSERT_TRUE(peer.WaitCount(3));
    EXPECT_EQ(peer.received.at(2).size(), 1440);
    EXPECT_EQ(peer.Header(2).Sequence, 1u);
}

TEST_F(UDPTransport, TwoResendsFiveSecondsApartThenError)
{
    auto controller = Controller();
    RawPeer peer;
    TMivoBaseUDPTask* task = Connected(*controller, peer);
    int errors = 0;
    task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
    task->Send(Bytes(10, 3));
    ASSERT_TRUE(peer.WaitCount(1));
    // At exactly five seconds nothing happens yet: the wait must be longer than the limit. The
    // next tick, at six seconds, resends.
    clock.Advance(5000);
    Flush(*controller, peer);
    EXPECT_EQ(peer.received.size(), 1);
    clock.Advance(1000);
    ASSERT_TRUE(peer.WaitCount(2));
    clock.Advance(6000);
    ASSERT_TRUE(peer.WaitCount(3));
    // A resend repeats the datagram byte for byte, with the same sequence, which lets the receiver
    // recognise a repeat.
    EXPECT_EQ(peer.received.at(2), peer.received.at(0));
    EXPECT_EQ(errors, 0);
    // Sent at 0 s, resent at 6 s and 12 s, reported at 18 s. The third wait ends in the error and
    // not in a fourth datagram.
    clock.Advance(6000);
    Flush(*controller, peer);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(peer.received.size(), 3);
}

TEST_F(UDPTransport, StalledMessageReportsAfterFifteenOrSixtySeconds)
{
    struct Case {
        bool media;
        quint32 quiet;
    } cases[] = {{false, 15000}, {true, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        auto controller = Controller();
        RawPeer peer;
        auto* task = new TMivoBaseUDPTask(*controller, Guid1);
        task->SetMediaMode(c.media);
        int errors = 0;
        task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
        // 1413 of 3000 bytes arrive and the rest never does, so the task stays in the middle of a
        // message.
        peer.SendTo(controller->Port(), Datagram(Guid1, 1, 3000, Bytes(1413, 4), MediaConst::KindData));
        ASSERT_TRUE(peer.WaitCount(1));
        EXPECT_EQ(peer.Header(0).Kind, MediaConst::KindAck);
        EXPECT_EQ(task->Status(), MediaConst::StReceiving);
        clock.Advance(c.quiet);
        EXPECT_EQ(errors, 0);
        // Advance runs the due timers before it returns, so the count can be checked without
        // waiting. The limit itself (15 s or 60 s) is still quiet; the tick after it reports.
        clock.Advance(1000);
        EXPECT_EQ(errors, 1);
        clock.Advance(1000);
        // The stall is reported again at each further tick while the message stays half received,
        // so a handler must cope with repeated calls.
        EXPECT_EQ(errors, 2);
    }
}

TEST_F(UDPTransport, AWatchedTaskAsksAQuietPeerAndGivesUpOnlyOnASilentOne)
{
    // A connected task with nothing to send. Watched, it asks a peer quiet
    // for longer than the keep-alive limit (a handshake request), asks
    // again while the peer answers, and reports once the question went
    // unanswered through its two resends; unwatched it never reports.
    struct Case
    {
        const char* name;
        bool watch;
        bool answers;
    } const cases[] = {{"unwatched", false, false}, {"answered", true, true}, {"silent", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = Controller();
        RawPeer peer;
        TMivoBaseUDPTask* task = Connected(*controller, peer);
        int errors = 0;
        int statuses = 0;
        task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
        task->OnStatus = [&](TMivoBaseUDPTask*) { ++statuses; };
        task->SetKeepAlive(c.watch);
        if (!c.watch) {
            // Well beyond the limit and the time a question with its resends would take, so a
            // watch left on by mistake would show up here.
            clock.Advance(MediaConst::KeepAliveMs + 60000);
            EXPECT_EQ(errors, 0);
            EXPECT_FALSE(task->PeerSilent());
            continue;
        }
        // Quiet up to the limit: nothing is asked, nothing resent.
        clock.Advance(MediaConst::KeepAliveMs);
        Flush(*controller, peer);
        EXPECT_TRUE(peer.received.isEmpty());
        clock.Advance(1000);
        ASSERT_TRUE(peer.WaitCount(1));
        // The question is the same datagram that opens a connection: data kind, sequence 0, no
        // payload. An acknowledgement of 0 answers it.
        EXPECT_EQ(peer.received.at(0), Datagram(Guid1, 0, 0, {}, MediaConst::KindData));
        if (c.answers) {
            // Each answer starts the quiet time afresh: the clock stands still until the answer is
            // in, then the full limit passes in silence and the next tick asks again. Three rounds
            // show that earlier questions do not add up to a report.
            for (int round = 0; round < 3; ++round) {
                peer.SendTo(controller->Port(), Datagram(Guid1, 0, 0, {}, MediaConst::KindAck));
                // The handler was set after the handshake, so each answered question adds exactly
                // one status call. Waiting for it makes sure the answer is taken in before the
                // clock moves on.
                ASSERT_TRUE(Await([&] { return statuses == round + 1; }));
                peer.received.clear();
                clock.Advance(MediaConst::KeepAliveMs);
                Flush(*controller, peer);
                EXPECT_TRUE(peer.received.isEmpty());
                clock.Advance(1000);
                ASSERT_TRUE(peer.WaitCount(1));
            }
            EXPECT_EQ(errors, 0);
            EXPECT_EQ(task->Status(), MediaConst::StConnected);
            continue;
        }
        // Two resends about five seconds apart, then the report; nothing
        // more goes to the peer.
        clock.Advance(6000);
        ASSERT_TRUE(peer.WaitCount(2));
        clock.Advance(6000);
        ASSERT_TRUE(peer.WaitCount(3));
        EXPECT_EQ(peer.received.at(2), peer.received.at(0));
        EXPECT_EQ(errors, 0);
        EXPECT_FALSE(task->PeerSilent());
        clock.Advance(6000);
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(task->PeerSilent());
        clock.Advance(6000);
        Flush(*controller, peer);
        EXPECT_EQ(peer.received.size(), 3);
    }
}

TEST_F(UDPTransport, APeersQuestionIsAnsweredWithoutDisplacingTheMessageInFlight)
{
    auto controller = Controller();
    RawPeer peer;
    TMivoBaseUDPTask* task = Connected(*controller, peer);
    task->Send(Bytes(10, 3));
    ASSERT_TRUE(peer.WaitCount(1));
    const QByteArray data = peer.received.at(0);
    // The peer asks whether we are still here while our message is unanswered.
    peer.SendTo(controller->Port(), Datagram(Guid1, 0, 0, {}, MediaConst::KindData));
    ASSERT_TRUE(peer.WaitCount(2));
    // The acknowledgement of sequence 0 goes out at once, past the message that is still waiting
    // for its own; the status stays at sending.
    EXPECT_EQ(peer.received.at(1), Datagram(Guid1, 0, 0, {}, MediaConst::KindAck));
    EXPECT_EQ(task->Status(), MediaConst::StSending);
    // What is resent is the message, not the answer.
    clock.Advance(6000);
    ASSERT_TRUE(peer.WaitCount(3));
    // Were the answer kept as the last datagram sent, it would be resent here in place of the
    // message, and the message would be lost.
    EXPECT_EQ(peer.received.at(2), data);
}

TEST_F(UDPTransport, AnswersWaitingInTheSocketCountBeforeAnythingIsGivenUp)
{
    // The process is held off the processor (the clock runs on, no read
    // event is handled) while the peer's answer already waits in the
    // socket: the task reads it before it resends or gives up.
    enum class Waiting { Acknowledgement, RestOfTheMessage };
    // The two cases cover the two limits that might run out too early: the resend wait of a sender
    // and the stall limit of a receiver.
    for (Waiting waiting : {Waiting::Acknowledgement, Waiting::RestOfTheMessage}) {
        SCOPED_TRACE(int(waiting));
        auto controller = Controller();
        RawPeer peer;
        TMivoBaseUDPTask* task = Connected(*controller, peer);
        int errors = 0;
        int received = 0;
        task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
        task->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray&) { ++received; };
        if (waiting == Waiting::Acknowledgement) {
            task->Send(Bytes(10, 3));
            ASSERT_TRUE(peer.WaitCount(1));
            // No Await may come between this and the clock's advance: it would handle the read
            // event, and the answer would no longer be found waiting.
            peer.SendTo(controller->Port(), Datagram(Guid1, peer.Header(0).Sequence, 0, {}, MediaConst::KindAck));
        } else {
            peer.SendTo(controller->Port(), Datagram(Guid1, 1, 1500, Bytes(1413, 4), MediaConst::KindData));
            ASSERT_TRUE(peer.WaitCount(1));
            ASSERT_EQ(task->Status(), MediaConst::StReceiving);
            // Completes the message, as 1413 + 87 = 1500, but stays unread in the socket until the
            // clock moves.
            peer.SendTo(controller->Port(), Datagram(Guid1, 2, 1500, Bytes(87, 5), MediaConst::KindData));
        }
        // Twenty seconds pass both the resend wait of five and the stall limit of fifteen, so
        // without a look into the socket first either case would go wrong.
        clock.Advance(20000);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(task->Status(), waiting == Waiting::Acknowledgement ? MediaConst::StSended : MediaConst::StReceived);
        EXPECT_EQ(received, waiting == Waiting::Acknowledgement ? 0 : 1);
        // The message was not sent again.
        if (waiting == Waiting::Acknowledgement) {
            Flush(*controller, peer);
            EXPECT_EQ(peer.received.size(), 1);
        }
    }
}

TEST_F(UDPTransport, CandidateRoundEndsInErrorThenStartsAgain)
{
    auto controller = Controller();
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    int errors = 0;
    task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
    // Nobody answers at either candidate, so the clock alone moves the round on.
    task->ConnectTo({QStringLiteral("a:1"), QStringLiteral("b:2")});
    EXPECT_EQ(task->Status(), MediaConst::StConnecting);
    EXPECT_EQ(task->CandidateIndex(), 0);
    clock.Advance(5000);
    EXPECT_EQ(task->CandidateIndex(), 0);
    clock.Advance(1000);
    EXPECT_EQ(task->CandidateIndex(), 1);
    EXPECT_EQ(task->PeerPort(), 2);
    // The first candidate is left at 6 s, the second at 12 s. The index is then 2, one past the
    // end of the list, which marks the round as used up. The error comes once per round, and the
    // tick after it starts again at index 0.
    clock.Advance(6000);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(task->CandidateIndex(), 2);
    clock.Advance(1000);
    EXPECT_EQ(task->CandidateIndex(), 0);
    EXPECT_EQ(task->PeerPort(), 1);
    EXPECT_EQ(errors, 1);
}

TEST_F(UDPTransport, ProbeAfterThirtySecondsOfSilence)
{
    RawPeer server;
    auto controller = Controller(server.socket.localPort());
    clock.Advance(29900);
    Flush(*controller, server);
    EXPECT_TRUE(server.received.isEmpty());
    // Completes exactly 30 s since the controller was made. Unlike the resend wait, this interval
    // is due on the dot.
    clock.Advance(100);
    ASSERT_TRUE(server.WaitCount(1));
    EXPECT_EQ(server.received.at(0), QByteArray("Kemb GET UDP INFO"));
    EXPECT_TRUE(controller->ProbeOutstanding());

    // An answer from another host does not count.
    RawPeer stranger(QStringLiteral("127.0.0.2"));
    // Handing the datagram straight to UDPRead lets the test choose the source address. The probe
    // stays outstanding afterwards, so the real server's answer below is still accepted.
    controller->UDPRead("10.9.9.9:1", QHostAddress(QStringLiteral("127.0.0.2")), stranger.socket.localPort());
    EXPECT_FALSE(controller->ExternalKnown());
    server.SendTo(controller->Port(), "10.0.0.5:6000");
    ASSERT_TRUE(Await([&] { return controller->ExternalKnown(); }));
    EXPECT_EQ(controller->ExternalIP(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(controller->ExternalPort(), 6000);
    QStringList hosts;
    controller->GetHostList(&hosts);
    // The local address comes first, the external one after it. GetHostList replaces what the list
    // held, which is why the same list can be filled again below and shrink to one entry.
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("127.0.0.1:%1").arg(controller->Port()), QStringLiteral("10.0.0.5:6000")}));

    // Stray answers with no probe out are ignored.
    controller->UDPRead("10.0.0.6:7000", QHostAddress::LocalHost, server.socket.localPort());
    EXPECT_EQ(controller->ExternalIP(), QStringLiteral("10.0.0.5"));

    // Unanswered for a whole interval: the external address is forgotten.
    clock.Advance(30000);
    ASSERT_TRUE(server.WaitCount(2));
    // The second probe left at the previous step and got no answer, so a full interval later the
    // address it should have confirmed is dropped.
    clock.Advance(30000);
    EXPECT_FALSE(controller->ExternalKnown());
    controller->GetHostList(&hosts);
    EXPECT_EQ(hosts.size(), 1);
}

TEST_F(UDPTransport, AnswerEqualToLocalAddressGivesOneCandidate)
{
    RawPeer server;
    auto controller = Controller(server.socket.localPort());
    // Asking for the hosts while the external address is unknown sends a probe at once; the clock
    // is not moved here. A null list is allowed and just starts the probe.
    controller->GetHostList(nullptr);
    ASSERT_TRUE(server.WaitCount(1));
    server.SendTo(controller->Port(), QStringLiteral("127.0.0.1:%1").arg(controller->Port()).toLatin1());
    ASSERT_TRUE(Await([&] { return controller->ExternalKnown(); }));
    QStringList hosts;
    controller->GetHostList(&hosts);
    // Without a network translator in between, the external address is the local one, and the peer
    // should not be made to try the same candidate twice.
    EXPECT_EQ(hosts.size(), 1);
}

TEST_F(UDPTransport, BadDatagramsAreDropped)
{
    auto controller = Controller();
    RawPeer peer;
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    const QUuid other = QUuid::createUuid();
    QByteArray wrongLength = Datagram(Guid1, 1, 5, "abcde", MediaConst::KindData);
    // Byte 24 is the low byte of the length, after the GUID (16), sequence (4) and total (4). The
    // header now claims 9 bytes while 5 follow.
    wrongLength[24] = 9;
    // 27 + 13 makes 40 bytes, the same size as the engine packet below. Size alone must not decide
    // which kind a datagram is.
    QByteArray notEngine = Datagram(Guid1, 1, 13, QByteArray(13, 'x'), MediaConst::KindData);
    QByteArray engine(40, '\0');
    // Seven bytes copy the closing zero of the text too, which is part of the mark.
    std::memcpy(engine.data(), "FRFile", 7);
    // Each entry breaks one rule: a GUID without a task, an address answer with no probe out,
    // nothing at all, a wrong length, a total over the maximum, a sequence far ahead, an unknown
    // kind, and two packets of engine size that lead to no task.
    const QList<QByteArray> bad{
        Datagram(other, 1, 5, "abcde", MediaConst::KindData),
        QByteArray("1.2.3.4:5"),
        QByteArray(),
        wrongLength,
        Datagram(Guid1, 1, MediaConst::MaxMessageBytes + 1, "abcde", MediaConst::KindData),
        Datagram(Guid1, 5, 5, "abcde", MediaConst::KindData),
        Datagram(Guid1, 1, 0, {}, 7),
        QByteArray(4136, 'z'),
        engine,
    };
    int raw = 0;
    task->OnRawData = [&](TMivoBaseUDPTask*, const QByteArray&) { ++raw; };
    for (const QByteArray& datagram : bad)
        controller->UDPRead(datagram, QHostAddress::LocalHost, peer.socket.localPort());
    // With the marker through, the empty list proves that none of these drew an acknowledgement.
    // The task's status is still empty, as it is before any traffic.
    Flush(*controller, peer);
    EXPECT_TRUE(peer.received.isEmpty());
    EXPECT_TRUE(task->Status().isEmpty());
    EXPECT_FALSE(controller->ExternalKnown());
    EXPECT_EQ(raw, 0);
    // A 40-byte task datagram (13 payload bytes) still reaches its task.
    controller->UDPRead(notEngine, QHostAddress::LocalHost, peer.socket.localPort());
    // The whole message fits in this datagram, so the task goes straight to received, within the
    // call.
    EXPECT_EQ(task->Status(), MediaConst::StReceived);
}

TEST_F(UDPTransport, EnginePacketsGoToTheirTask)
{
    auto controller = Controller();
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    QByteArray packet(4136, '\0');
    std::memcpy(packet.data(), "FSFile", 7);
    // The engine's own packets have no task header. Their GUID stands at offset 11, and the
    // controller finds the task by it.
    WriteGuidBytes(Guid1, packet.data() + 11);
    QByteArray seen;
    task->OnRawData = [&](TMivoBaseUDPTask*, const QByteArray& data) { seen = data; };
    controller->UDPRead(packet, QHostAddress::LocalHost, 4000);
    EXPECT_EQ(seen, packet);
    // The task had no peer yet, so it takes the packet's sender as its peer.
    EXPECT_EQ(task->PeerPort(), 4000);
}

TEST_F(UDPTransport, OnlyThePeerSpeaksForAConnectedTask)
{
    auto controller = Controller();
    RawPeer peer;
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    int raw = 0;
    task->OnRawData = [&](TMivoBaseUDPTask*, const QByteArray&) { ++raw; };
    const QHostAddress local = QHostAddress::LocalHost;
    // A port number that differs from the peer's is enough, as UDPRead is called directly and no
    // socket has to exist there. Even 65535, which wraps to 0, gives a different one.
    const quint16 stranger = quint16(peer.socket.localPort() + 1);
    // While connecting, only a candidate's host answers.
    task->ConnectTo({peer.Candidate()});
    ASSERT_TRUE(peer.WaitCount(1));
    // The port matches the candidate and only the host differs, so it is the host that gets this
    // answer refused.
    controller->UDPRead(Datagram(Guid1, 0, 0, {}, MediaConst::KindAck), QHostAddress(QStringLiteral("127.0.0.2")),
                        peer.socket.localPort());
    EXPECT_EQ(task->Status(), MediaConst::StConnecting);
    controller->UDPRead(Datagram(Guid1, 0, 0, {}, MediaConst::KindAck), local, peer.socket.localPort());
    ASSERT_EQ(task->Status(), MediaConst::StConnected);
    task->Send(Bytes(100, 3));
    ASSERT_TRUE(peer.WaitCount(2));
    peer.received.clear();
    // Once connected, nothing from another address moves, answers, ends or
    // acknowledges anything, nor stops the resending of the datagram in flight.
    const QList<QByteArray> spoofs{
        Datagram(Guid1, 0, 0, {}, MediaConst::KindData),
        Datagram(Guid1, 0, 0, {}, MediaConst::KindAck),
        Datagram(Guid1, 0, 0, {}, MediaConst::KindDisconnect),
        Datagram(Guid1, 1, 0, {}, MediaConst::KindAck),
        Datagram(Guid1, 1, 5, "abcde", MediaConst::KindData),
        Datagram(Guid1, 1, 0, {}, MediaConst::KindData),
    };
    for (const QByteArray& spoof : spoofs)
        controller->UDPRead(spoof, local, stranger);
    QByteArray engine(4136, '\0');
    std::memcpy(engine.data(), "FSFile", 7);
    WriteGuidBytes(Guid1, engine.data() + 11);
    controller->UDPRead(engine, local, stranger);
    EXPECT_EQ(raw, 0);
    EXPECT_EQ(task->PeerPort(), peer.socket.localPort());
    EXPECT_EQ(task->Status(), MediaConst::StSending);
    EXPECT_TRUE(task->Busy());
    EXPECT_FALSE(task->Released());
    // The resend is the proof that the false acknowledgement of sequence 1 left the datagram in
    // flight.
    clock.Advance(6000);
    ASSERT_TRUE(peer.WaitCount(1));
    EXPECT_EQ(peer.Header(0).Sequence, 1u);
    // The peer itself still may.
    controller->UDPRead(Datagram(Guid1, 1, 0, {}, MediaConst::KindAck), local, peer.socket.localPort());
    EXPECT_EQ(task->Status(), MediaConst::StSended);
    controller->UDPRead(engine, local, peer.socket.localPort());
    EXPECT_EQ(raw, 1);
    // New candidates from the peer's JID open the task to them again.
    RawPeer moved;
    // Connecting again replaces the old peer, so an acknowledgement from the new address is taken
    // although the task had been bound to another.
    task->ConnectTo({moved.Candidate()});
    ASSERT_TRUE(moved.WaitCount(1));
    controller->UDPRead(Datagram(Guid1, 0, 0, {}, MediaConst::KindAck), local, moved.socket.localPort());
    EXPECT_EQ(task->Status(), MediaConst::StConnected);
    EXPECT_EQ(task->PeerPort(), moved.socket.localPort());
}

// Two controllers on loopback, talking to each other.
class UDPPair : public UDPTransport
{
protected:
    void SetUp() override
    {
        a = Controller();
        b = Controller();
        // Both tasks carry the same GUID, which is how datagrams find their partner. The receiver
        // must exist before the sender connects, as a datagram without a task is dropped.
        sender = new TMivoBaseUDPTask(*a, Guid1);
        receiver = new TMivoBaseUDPTask(*b, Guid1);
        receiver->OnReceived = [this](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
        sender->ConnectTo({QStringLiteral("127.0.0.1:%1").arg(b->Port())});
        ASSERT_TRUE(Await([&] { return sender->Status() == MediaConst::StConnected; }));
        // The receiver never calls ConnectTo: answering the request connects it, and it had to
        // answer before the sender could get this far.
        EXPECT_EQ(receiver->Status(), MediaConst::StConnected);
    }
    std::unique_ptr<TMivoUDPController> a, b;
    TMivoBaseUDPTask* sender = nullptr;
    // A closing datagram deletes the receiver, and this pointer then turns null. A plain pointer
    // would be left dangling.
    QPointer<TMivoBaseUDPTask> receiver;
    QList<QByteArray> got;
};

TEST_F(UDPPair, QueuedMessagesArriveWholeAndInOrder)
{
    // The sizes sit around the 1413-byte limit: one byte, exactly full, one over, and 1048576
    // bytes, which take 743 datagrams, the last with 130 bytes.
    const QList<QByteArray> messages{Bytes(1, 1), Bytes(1413, 2), Bytes(1414, 3), Bytes(1 << 20, 4)};
    for (const QByteArray& m : messages)
        sender->Send(m);
    ASSERT_TRUE(Await([&] { return got.size() == messages.size(); }, 60000));
    EXPECT_EQ(got, messages);
    // The last message is delivered before its acknowledgement gets back, so the sender's status
    // has to be waited for separately.
    EXPECT_TRUE(Await([&] { return sender->Status() == MediaConst::StSended; }));
}

TEST_F(UDPPair, ClosingDatagramReleasesTheReceiver)
{
    sender->Send(Bytes(100, 5));
    ASSERT_TRUE(Await([&] { return got.size() == 1; }));
    sender->SendEnd();
    EXPECT_EQ(sender->Status(), MediaConst::StEnding);
    ASSERT_TRUE(Await([&] { return !receiver; }));
    // The closing reaches the users as an empty message after the real one; that is how they learn
    // of the end before the task deletes itself.
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got.at(1).isEmpty());
    EXPECT_EQ(b->TaskCount(), 0);
}

TEST_F(UDPPair, DisconnectReachesThePeer)
{
    int statuses = 0;
    receiver->OnStatus = [&](TMivoBaseUDPTask*) { ++statuses; };
    sender->Disconnect();
    EXPECT_EQ(sender->Status(), MediaConst::StDisconnect);
    ASSERT_TRUE(Await([&] { return receiver->Status() == MediaConst::StDisconnect; }));
    // Set after the handshake, the handler sees the disconnect alone. Unlike a closing datagram, a
    // disconnect leaves the receiver alive, so its status can still be read.
    EXPECT_EQ(statuses, 1);
}

TEST_F(UDPPair, StatusHandlerExceptionBecomesError)
{
    int errors = 0;
    // An exception must not travel on into Qt's event loop, so the task catches it and reports an
    // error. The message is still delivered.
    receiver->OnStatus = [](TMivoBaseUDPTask*) { throw std::runtime_error("user code"); };
    receiver->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
    sender->Send(Bytes(10, 6));
    ASSERT_TRUE(Await([&] { return errors == 1; }));
    EXPECT_EQ(got.size(), 1);
}

// A call's sender waits for each datagram's acknowledgement, so a message
// comes in unbroken sequence. A datagram that does not follow the last one
// starts a new message (even one of the same length) and counts as a break,
// as does a half-received message replaced by another; the users get whole
// messages only, never two mixed.
TEST_F(UDPTransport, MediaStreamBreaksStartANewMessage)
{
    // A cut of one message as sent in one datagram; gaps between the sequences of a case stand for
    // lost datagrams.
    struct Piece
    {
        quint32 sequence;
        int message;  // index into `messages`
        qsizetype from, length;
    };
    const QList<QByteArray> messages{Bytes(2000, 7), Bytes(2000, 8), Bytes(1000, 9), Bytes(300, 10)};
    // In the third case sequence 1 brings 1413 bytes of message 0 and 2 is lost. Sequence 3 also
    // announces 2000 bytes, so the gap alone tells that it opens message 1; sequence 4 adds 587
    // and completes it. `missed` counts breaks, not datagrams.
    const struct
    {
        const char* name;
        QList<Piece> pieces;
        QList<int> delivered;
        int missed;
    } cases[] = {
        {"unbroken", {{1, 0, 0, 1413}, {2, 0, 1413, 587}, {3, 3, 0, 300}}, {0, 3}, 0},
        {"half a message, then another length", {{1, 0, 0, 1413}, {3, 2, 0, 1000}}, {2}, 1},
        {"half a message, then one of the same length", {{1, 0, 0, 1413}, {3, 1, 0, 1413}, {4, 1, 1413, 587}}, {1}, 1},
        {"a message lost whole", {{1, 3, 0, 300}, {3, 2, 0, 1000}}, {3, 2}, 1},
        {"a repeat is taken once", {{1, 0, 0, 1413}, {1, 0, 0, 1413}, {2, 0, 1413, 587}}, {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = Controller();
        RawPeer peer;
        auto* task = new TMivoBaseUDPTask(*controller, Guid1);
        // Outside media mode a data datagram from further ahead is dropped without an
        // acknowledgement; here it is taken as a new start.
        task->SetMediaMode(true);
        QList<QByteArray> got;
        task->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
        for (const Piece& piece : c.pieces) {
            const QByteArray& message = messages.at(piece.message);
            peer.SendTo(controller->Port(),
                        Datagram(Guid1, piece.sequence, quint32(message.size()), message.mid(piece.from, piece.length), MediaConst::KindData));
        }
        // Every datagram is acknowledged, the repeat too.
        ASSERT_TRUE(peer.WaitCount(int(c.pieces.size())));
        QList<QByteArray> expected;
        for (int k : c.delivered)
            expected << messages.at(k);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(task->Missed(), c.missed);
    }
}

// Both sides of a call send on one task: a frame stuck half-received must
// not hold our own frame in flight, or two stuck frames wait for each other
// until the stall error.
TEST_F(UDPTransport, MediaSenderGivesUpWhileAFrameComesHalfReceived)
{
    auto controller = Controller();
    RawPeer peer;
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    task->SetMediaMode(true);
    int errors = 0;
    task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
    peer.SendTo(controller->Port(), Datagram(Guid1, 1, 3000, Bytes(1413, 4), MediaConst::KindData));
    ASSERT_TRUE(peer.WaitCount(1));
    EXPECT_EQ(task->Status(), MediaConst::StReceiving);
    task->Send(Bytes(3000, 5));
    // One datagram is the acknowledgement of the peer's piece, the other the first piece of our
    // own frame.
    ASSERT_TRUE(peer.WaitCount(2));
    EXPECT_TRUE(task->Busy());
    clock.Advance(6000);
    // A task outside media mode would resend at this point. A media frame is dropped instead,
    // without an error, since the next one is worth more than a late one.
    EXPECT_FALSE(task->Busy());
    EXPECT_EQ(errors, 0);
}

// In a two-way call we acknowledge the peer's frames while ours waits for
// its own acknowledgement: those datagrams of ours do not keep a lost frame
// in flight.
TEST_F(UDPTransport, MediaSenderGivesUpWhileAcknowledgingThePeersFrames)
{
    auto controller = Controller();
    RawPeer peer;
    TMivoBaseUDPTask* task = Connected(*controller, peer);
    task->SetMediaMode(true);
    task->Send(Bytes(100, 3));
    ASSERT_TRUE(peer.WaitCount(1));
    // Six frames, a second apart, each whole and acknowledged at once. The count is one higher
    // than the sequence because our own frame arrived first.
    for (quint32 sequence = 1; sequence <= 6; ++sequence) {
        SCOPED_TRACE(sequence);
        clock.Advance(1000);
        peer.SendTo(controller->Port(), Datagram(Guid1, sequence, 100, Bytes(100, int(sequence)), MediaConst::KindData));
        ASSERT_TRUE(peer.WaitCount(int(sequence) + 1));
    }
    // Now 6.1 s after our frame left, but only 0.1 s after our last acknowledgement. If
    // acknowledgements restarted the wait, the frame would still be in flight.
    clock.Advance(100);
    EXPECT_FALSE(task->Busy());
    EXPECT_EQ(task->GivenUp(), 1);
}

// A frame given up on must not take the next ones with it: after a pause
// longer than the give-up time, the next frame still goes out.
TEST_F(UDPTransport, MediaSenderSendsAgainAfterAGivenUpFrameAndAPause)
{
    auto controller = Controller();
    RawPeer peer;
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    task->SetMediaMode(true);
    // The peer's handshake request opens the task, so no ConnectTo is needed; the answer is the
    // first datagram the peer counts.
    peer.SendTo(controller->Port(), Datagram(Guid1, 0, 0, {}, MediaConst::KindData));
    ASSERT_TRUE(peer.WaitCount(1));
    task->Send(Bytes(100, 1));
    ASSERT_TRUE(peer.WaitCount(2));
    EXPECT_EQ(task->GivenUp(), 0);
    clock.Advance(6000);
    EXPECT_FALSE(task->Busy());
    EXPECT_EQ(task->GivenUp(), 1);
    // The last datagram is now 12 s old. Measured from it, a new frame would look overdue before
    // it was even sent.
    clock.Advance(6000);
    // A tick of the retry clock comes before the start gap is over.
    task->Send(Bytes(100, 2));
    clock.Advance(1000);
    ASSERT_TRUE(peer.WaitCount(3));
    EXPECT_EQ(peer.received.last().mid(MediaConst::HeaderSize), Bytes(100, 2));
    // One sequence number is left out: the peer, which may hold the start
    // of the frame given up on, sees that this datagram starts another.
    EXPECT_EQ(peer.Header(1).Sequence, 1u);
    EXPECT_EQ(peer.Header(2).Sequence, 3u);
    EXPECT_EQ(task->GivenUp(), 1);
}

TEST(UDPController, PortTakenMovesToTheNext)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    StepClock clock;
    TMivoUDPController controller(LoopbackLink(clock.Factory(), clock.Now()), holder.localPort());
    EXPECT_TRUE(controller.Bound());
    // Greater, not one more: the neighbouring port may be taken as well.
    EXPECT_GT(controller.Port(), holder.localPort());
}

TEST(UDPController, WithoutSocketTasksFailAtOnce)
{
    QUdpSocket holder;
    // With the last port held there is no next one to move to, so the controller ends up without a
    // socket.
    ASSERT_TRUE(HoldLastUdpPort(holder));
    StepClock clock;
    TMivoUDPController controller(LoopbackLink(clock.Factory(), clock.Now()), holder.localPort());
    EXPECT_FALSE(controller.Bound());
    auto* task = new TMivoBaseUDPTask(controller, Guid1);
    int errors = 0;
    task->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
    task->ConnectTo({QStringLiteral("127.0.0.1:1")});
    task->Send("x");
    // One error from ConnectTo and one from Send, each reported within the call: neither the clock
    // nor the event loop has run.
    EXPECT_EQ(errors, 2);
}

TEST_F(UDPTransport, RepeatedDataIsAcknowledgedAgainButAppendedOnce)
{
    auto controller = Controller();
    RawPeer peer;
    auto* task = new TMivoBaseUDPTask(*controller, Guid1);
    QList<QByteArray> got;
    task->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
    const QByteArray message = Bytes(2000, 9);
    const QByteArray first = Datagram(Guid1, 1, 2000, message.left(1413), MediaConst::KindData);
    peer.SendTo(controller->Port(), first);
    peer.SendTo(controller->Port(), first);
    // A datagram from further ahead is dropped, not acknowledged.
    peer.SendTo(controller->Port(), Datagram(Guid1, 3, 2000, message.mid(1413), MediaConst::KindData));
    peer.SendTo(controller->Port(), Datagram(Guid1, 2, 2000, message.mid(1413), MediaConst::KindData));
    // Four datagrams went out, but three acknowledgements come back: 1, 1 again, and 2. Repeating
    // the first matters because the earlier acknowledgement may have been lost, and the sender
    // would otherwise never move on.
    ASSERT_TRUE(peer.WaitCount(3));
    Flush(*controller, peer);
    ASSERT_EQ(peer.received.size(), 3);
    EXPECT_EQ(peer.Header(0).Sequence, 1u);
    EXPECT_EQ(peer.Header(1).Sequence, 1u);
    EXPECT_EQ(peer.Header(2).Sequence, 2u);
    ASSERT_EQ(got.size(), 1);
    // 1413 + 587 = 2000: the repeat added nothing, and the tail sent too early under sequence 3
    // was not used.
    EXPECT_EQ(got.at(0), message);
    EXPECT_EQ(task->LastReceived(), 2u);
}

TEST_F(UDPTransport, OutOfOrderClosingStillTellsTheUsers)
{
    auto controller = Controller();
    RawPeer peer;
    QPointer<TMivoBaseUDPTask> task = new TMivoBaseUDPTask(*controller, Guid1);
    QList<QByteArray> got;
    task->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
    peer.SendTo(controller->Port(), Datagram(Guid1, 1, 3000, Bytes(1413, 10), MediaConst::KindData));
    // Total 0 with a sequence above 0 closes the task. Sequence 2 was due, yet 5 is accepted:
    // waiting for the missing pieces would leave the users without an end.
    peer.SendTo(controller->Port(), Datagram(Guid1, 5, 0, {}, MediaConst::KindData));
    ASSERT_TRUE(Await([&] { return !task; }));
    ASSERT_EQ(got.size(), 1);
    // The half message is thrown away; the users get just the empty one that marks the end.
    EXPECT_TRUE(got.at(0).isEmpty());
    EXPECT_EQ(controller->TaskCount(), 0);
}

TEST_F(UDPTransport, MediaSenderReplacesAnUnsentFrame)
{
    auto controller = Controller();
    RawPeer peer;
    TMivoBaseUDPTask* task = Connected(*controller, peer);
    task->SetMediaMode(true);
    task->Send(Bytes(3000, 11));
    // Nothing of the first frame has left yet, so the newer one takes its place. An old frame sent
    // first would only add delay.
    task->Send(Bytes(100, 12));
    ASSERT_TRUE(peer.WaitCount(1));
    Flush(*controller, peer);
    // A single datagram with total 100 proves that no piece of the 3000-byte frame went out.
    ASSERT_EQ(peer.received.size(), 1);
    EXPECT_EQ(peer.Header(0).Total, 100u);
    EXPECT_EQ(peer.received.at(0).mid(27), Bytes(100, 12));
}

TEST(UDPController, ControllerFreesTasksLeftInItWhileItsSocketStillSends)
{
    StepClock clock;
    auto controller = std::make_unique<TMivoUDPController>(LoopbackLink(clock.Factory(), clock.Now()), 0);
    QPointer<TMivoBaseUDPTask> a = new TMivoBaseUDPTask(*controller, Guid1);
    QPointer<TMivoBaseUDPTask> b = new TMivoBaseUDPTask(*controller, QUuid::createUuid());
    EXPECT_EQ(controller->FindTask(Guid1), a.data());
    // A task's users stop what sends through it when it goes; what they
    // send until then still goes out, so no sender finds the socket gone.
    RawPeer peer;
    // `reset` clears the smart pointer before it deletes the controller, so inside the handler
    // below `controller` would already be null.
    TMivoUDPController* going = controller.get();
    const QByteArray last("last-word");
    // Runs while the controller's destructor frees its tasks, so the socket has to be closed after
    // them. The other way round, this send would use a socket that is gone.
    QObject::connect(a, &QObject::destroyed, [&] {
        going->SendTo(QHostAddress::LocalHost, peer.socket.localPort(), last.constData(), last.size());
    });
    controller.reset();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(Await([&] { return peer.received.contains(last); }, 60000));
}

} // namespace
