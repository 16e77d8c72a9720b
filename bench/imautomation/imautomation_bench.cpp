// 10,000 reads of the automation controller's Connected over a private
// session bus (org.freedesktop.DBus.Properties.Get on /Controller), against
// as many org.freedesktop.DBus.Peer.Ping calls to the same connection: the
// same round trip through the bus without the client's dispatch. The
// client is zarn-im-probe started through SetupSession. Goal: within 2x.
#include "PrivateSessionBus.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Calls in one batch. A benchmark iteration is a whole batch, not a single call.
constexpr int kCalls = 10000;
const QString kService = QStringLiteral("org.zarn.Mivo");
// Points at the connection that main holds as a local; set before the benchmarks run and used by
// Run.
QDBusConnection* g_bus = nullptr;
// Seconds for a whole batch: 0 while its benchmark has not run, -1 after a failed call. main
// prints the ratio only when both values are above 0.
double g_readSeconds = 0;
double g_pingSeconds = 0;

// Makes the calls one after the other, each waiting for its answer; the
// seconds taken, or -1 when one failed.
double Run(const QDBusMessage& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i) {
        const QDBusMessage reply = g_bus->call(call);
        // An error answer or a timeout comes back as a message of another type, not as an
        // exception, so the type has to be checked. The first failure ends the batch, since a
        // shorter batch could not be compared with a full one.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "call failed: %s\n", qPrintable(reply.errorMessage()));
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

void BM_ControllerReads(benchmark::State& state)
{
    // Built once outside the timing and sent again for each call, so the batch measures round
    // trips and not the making of messages.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/Controller"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("ZODIZID.IMIVOController"), QStringLiteral("Connected")});
    for (auto _ : state) {
        g_readSeconds = Run(call);
        if (g_readSeconds < 0) {
            state.SkipWithError("a read failed");
            return;
        }
        state.SetIterationTime(g_readSeconds);
    }
    // Average time of one call: a batch of 0.5 s gives 0.5 * 1e6 / 10000 = 50 microseconds.
    state.counters["us_per_call"] = g_readSeconds * 1e6 / kCalls;
}

void BM_PeerPing(benchmark::State& state)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    for (auto _ : state) {
        // The same loop and the same count as for the reads, so that the two times differ only by
        // what the call asks for.
        g_pingSeconds = Run(call);
        if (g_pingSeconds < 0) {
            state.SkipWithError("a ping failed");
            return;
        }
        state.SetIterationTime(g_pingSeconds);
    }
    state.counters["us_per_call"] = g_pingSeconds * 1e6 / kCalls;
}

BENCHMARK(BM_ControllerReads)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The order matters: the bus comes first, then the environment, then the client, and only then the
// connection that the benchmarks use. The locals are destroyed in reverse, so the client object
// goes before its root folder and the bus.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PrivateSessionBus bus;
    if (!bus.Started()) {
        std::fprintf(stderr, "the session bus did not start\n");
        return 1;
    }
    bus.Export();
    QTemporaryDir root;
    // Set before the client starts, because a process receives its environment at its start.
    qputenv("ZARN_ROOT", (root.path() + u'/').toUtf8());
    qputenv("ZARN_PROBE_DEADLINE_MS", "600000");
    ServerProcess client;
    // An empty result is taken as a failed start, and the run ends before anything is measured.
    if (client.Start(QStringLiteral(ZARN_IM_PROBE), {QStringLiteral("--setup"), QStringLiteral("-c"), root.filePath(QStringLiteral("ZarnIM.xml"))},
                     QStringLiteral("ready"))
            .isEmpty()) {
        std::fprintf(stderr, "the messaging client did not start\n");
        return 1;
    }
    // Opened by address under a name of its own instead of through the default session bus. Were
    // it not connected, the first call would return an error and Run would give -1.
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bench"));
    g_bus = &connection;
    benchmark::RunSpecifiedBenchmarks();
    if (g_readSeconds > 0 && g_pingSeconds > 0)
        std::printf("\n%d controller reads %.3f s, %d Peer.Ping %.3f s, ratio %.2f (goal: within 2x)\n", kCalls, g_readSeconds, kCalls,
                    g_pingSeconds, g_readSeconds / g_pingSeconds);
    benchmark::Shutdown();
    return 0;
}
