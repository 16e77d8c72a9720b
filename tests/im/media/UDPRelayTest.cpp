// Whole messages through the lossy relay: loss, repeats and swaps cost
// resends, never bytes. The retry clock runs a hundred times fast.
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
    struct Case {
        const char* name;
        double drop, dup, reorder;
    } cases[] = {{"clean", 0, 0, 0}, {"lossy", 0.02, 0.02, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastClock clock(100);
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
        ASSERT_TRUE(Await([&] { return sender->Status() == MediaConst::StConnected; }, 20000));
        const QList<QByteArray> messages{Pattern(1, 'a'), Pattern(1413, 'b'), Pattern(1414, 'c'), Pattern(1 << 20, 'd')};
        for (const QByteArray& m : messages)
            sender->Send(m);
        ASSERT_TRUE(Await([&] { return got.size() >= messages.size() || errors > 0; }, 90000)) << got.size();
        ASSERT_EQ(got.size(), messages.size()) << errors << " " << sender->Status().toStdString() << " " << receiver->Status().toStdString() << " " << sender->ResendCount();
        EXPECT_EQ(got, messages);
        EXPECT_EQ(errors, 0);
    }
}

} // namespace
