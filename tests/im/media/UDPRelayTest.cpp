// Whole messages through the lossy relay: loss, repeats and swaps cost
// resends, never bytes. The relay is another process, held off the
// processor as long as any on a loaded machine: the clean road runs at
// real time, the lossy one four times fast, so that a resend waits 1.25 s
// and the sender gives up only after 3.75 s without an answer, far beyond
// a scheduling pause (half a second at worst on two busy cores).
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "UdpFixtures.h"

#include <gtest/gtest.h>

namespace {

QByteArray Pattern(qsizetype size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(seed + i * 31 + (i >> 9));
    return data;
}

TEST(UDPRelay, MessagesSurviveLossRepeatsAndSwaps)
{
    // Each loss costs a resend's wait: the lossy road carries a shorter
    // last message (still 47 datagrams) to keep the case to seconds.
    struct Case {
        const char* name;
        double drop, dup, reorder;
        int clockFactor;
        qsizetype longest;
    } cases[] = {{"clean", 0, 0, 0, 1, 1 << 20}, {"lossy", 0.02, 0.02, 0.02, 4, 1 << 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastClock clock(c.clockFactor);
        TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
        TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
        UdpRelay relay(b.Port(), c.drop, c.dup, c.reorder);
        const QUuid guid = QUuid::createUuid();
        auto* sender = new TMivoBaseUDPTask(a, guid);
        auto* receiver = new TMivoBaseUDPTask(b, guid);
        QList<QByteArray> got;
        receiver->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
        int errors = 0;
        sender->OnError = [&](TMivoBaseUDPTask*) { ++errors; };
        sender->ConnectTo({relay.Candidate()});
        // Generous limits for a starved machine: each wait ends with its event.
        ASSERT_TRUE(Await([&] { return sender->Status() == MediaConst::StConnected || errors > 0; }, 120000));
        ASSERT_EQ(errors, 0) << "the handshake went unanswered";
        const QList<QByteArray> messages{Pattern(1, 'a'), Pattern(1413, 'b'), Pattern(1414, 'c'), Pattern(c.longest, 'd')};
        for (const QByteArray& m : messages)
            sender->Send(m);
        ASSERT_TRUE(Await([&] { return got.size() >= messages.size() || errors > 0; }, 600000)) << got.size();
        ASSERT_EQ(got.size(), messages.size()) << errors << " " << sender->Status().toStdString() << " " << receiver->Status().toStdString() << " " << sender->ResendCount();
        EXPECT_EQ(got, messages);
        EXPECT_EQ(errors, 0);
    }
}

} // namespace
