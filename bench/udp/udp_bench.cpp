// 64 MiB as 4 KiB and as 1 MiB messages between two UDP controllers on
// loopback, in the same run as a bare Python socket pair doing the same
// exchange (1,440-byte datagrams, 27-byte acknowledgements, one in flight)
// and a socat TCP copy of the same bytes; then 256 KiB through the relay at
// 2% loss with the real retry clock, counting resends. Ratios at the end.
#include "BenchSession.h"
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "ServerProcess.h"
#include "SocatCopy.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "UdpFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qint64 kTotal = 64LL * 1024 * 1024;
double g_seconds4k = 0, g_seconds1m = 0, g_python4k = 0, g_python1m = 0, g_socat = 0;

TMediaLink RealLink()
{
    return LoopbackLink(TTickerFactory(), &TMediaLink::SystemTick);
}

// Sends `total` bytes as messages of `size` from one controller to the
// other; the seconds until the last one arrived, or -1.
// `startRelay` puts a forwarder in front of the receiver's port and names it.
double Exchange(qint64 total, qint64 size, const std::function<QString(quint16)>& startRelay = {})
{
    TMivoUDPController a(RealLink(), 0);
    TMivoUDPController b(RealLink(), 0);
    const QString target = startRelay ? startRelay(b.Port()) : QStringLiteral("127.0.0.1:%1").arg(b.Port());
    const QUuid guid = QUuid::createUuid();
    auto* sender = new TMivoBaseUDPTask(a, guid);
    auto* receiver = new TMivoBaseUDPTask(b, guid);
    qint64 got = 0;
    bool broken = false;
    receiver->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got += data.size(); };
    sender->OnError = [&](TMivoBaseUDPTask*) { broken = true; };
    sender->ConnectTo({target});
    if (!WaitFor([&] { return sender->Status() == MediaConst::StConnected || broken; }, 60000) || broken)
        return -1;
    const QByteArray message(size, 'z');
    QElapsedTimer timer;
    timer.start();
    for (qint64 sent = 0; sent < total; sent += size)
        sender->Send(message);
    if (!WaitFor([&] { return got >= total || broken; }, 600000) || broken)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void Controllers(benchmark::State& state, qint64 size, double& seconds)
{
    for (auto _ : state) {
        seconds = Exchange(kTotal, size);
        if (seconds <= 0) {
            state.SkipWithError("the exchange failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["MB_per_s"] = kTotal / 1e6 / seconds;
}

void BM_Controllers4KiB(benchmark::State& state)
{
    Controllers(state, 4096, g_seconds4k);
}
void BM_Controllers1MiB(benchmark::State& state)
{
    Controllers(state, 1 << 20, g_seconds1m);
}

void Python(benchmark::State& state, qint64 size, double& seconds)
{
    for (auto _ : state)
        if (!RunAnchorIteration(state, QStringLiteral(ZARN_SOURCE_DIR "/bench/udp/raw_udp.py"),
                                {QString::number(kTotal), QString::number(size)}, seconds))
            return;
    state.counters["MB_per_s"] = kTotal / 1e6 / seconds;
}

void BM_RawPython4KiB(benchmark::State& state)
{
    Python(state, 4096, g_python4k);
}
void BM_RawPython1MiB(benchmark::State& state)
{
    Python(state, 1 << 20, g_python1m);
}

// socat copies the same bytes over one TCP connection on loopback.
void BM_SocatTcp(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        for (qint64 done = 0; done < kTotal; done += block.size())
            file.write(block);
    }
    RunSocatAnchor(state, source, kTotal, g_socat);
}

// 256 KiB through the relay at 2% loss each way, with the real 5 s retry.
void BM_Relay256KiBLossy(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<UdpRelay> relay;
        const double seconds = Exchange(256 * 1024, 256 * 1024, [&](quint16 port) {
            relay = std::make_unique<UdpRelay>(port, 0.02, 0, 0, 11);
            return relay->Candidate();
        });
        if (seconds <= 0) {
            state.SkipWithError("the exchange failed");
            return;
        }
        state.SetIterationTime(seconds);
        const QString report = relay->StopAndReport();
        const int sent = report.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
        // One handshake and 186 data datagrams; the rest were resends.
        const int needed = 1 + (256 * 1024 + MediaConst::MaxPayload - 1) / MediaConst::MaxPayload;
        state.counters["resends"] = sent - needed;
        state.counters["KB_per_s"] = 256 / seconds;
        std::printf("relay: %s\n", qPrintable(report));
    }
}

BENCHMARK(BM_Controllers4KiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPython4KiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Controllers1MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPython1MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocatTcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relay256KiBLossy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto ratio = [](const char* what, double ours, double anchor) {
        if (ours > 0 && anchor > 0)
            std::printf("%s: controllers %.3f s, anchor %.3f s, speed ratio %.2f\n", what, ours, anchor, anchor / ours);
    };
    std::printf("\n64 MiB on loopback\n");
    ratio("4 KiB messages vs raw Python pair (goal >= 1)", g_seconds4k, g_python4k);
    ratio("1 MiB messages vs raw Python pair (goal >= 1)", g_seconds1m, g_python1m);
    ratio("1 MiB messages vs socat TCP copy", g_seconds1m, g_socat);
    benchmark::Shutdown();
    return 0;
}
