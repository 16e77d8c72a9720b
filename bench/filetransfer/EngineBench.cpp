// 100 MB (half text, half random bytes) as one file through the multi-file
// engine between two UDP controllers on loopback, with the engine's own
// pacing (2 ms between packets, windows of ten, a receiver taking four
// packets per 10 ms poll), in the same run as a socat TCP copy of the same
// file; then a smaller file through the relay at 2% loss. Ratio at the end.
#include "BenchSession.h"
#include "FileEnginePackets.h"
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "ServerProcess.h"
#include "SocatCopy.h"
#include "TEngineLink.h"
#include "TFileSendThread.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TWriteFileThread.h"
#include "UdpFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qint64 kTotal = 100LL * 1000 * 1000;
constexpr qint64 kLossy = 4LL * 1000 * 1000;
double g_engine = 0, g_socat = 0, g_lossy = 0;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Half readable text, half random bytes.
QString SourceFile(qint64 size)
{
    const QString path = Folder().filePath(QStringLiteral("source-%1.bin").arg(size));
    WriteHalfTextHalfRandom(path, size);
    return path;
}

// One file from one controller's task to the other's, routed as the
// multi-file window routes it; the seconds from FSName to the last
// acknowledgement, or -1.
double EngineTransfer(const QString& source, const std::function<QString(quint16)>& startRelay = {})
{
    const QString target = Folder().filePath(QStringLiteral("received.bin"));
    QFile::remove(target);
    QFile::remove(TWriteFileThread::PartialName(target, QStringLiteral("bench@localhost"), QFileInfo(source).size()));
    TMivoUDPController a(LoopbackLink(TTickerFactory(), &TMediaLink::SystemTick), 0);
    TMivoUDPController b(LoopbackLink(TTickerFactory(), &TMediaLink::SystemTick), 0);
    const QString candidate = startRelay ? startRelay(a.Port()) : QStringLiteral("127.0.0.1:%1").arg(a.Port());
    const QUuid guid = QUuid::createUuid();
    auto* sending = new TMivoBaseUDPTask(a, guid);
    auto* receiving = new TMivoBaseUDPTask(b, guid);
    receiving->ConnectTo({candidate});
    if (!WaitFor([&] { return sending->Status() == MediaConst::StConnected && receiving->Status() == MediaConst::StConnected; },
                 30000))
        return -1;
    auto toReceiver = std::make_shared<TEngineLink>();
    auto toSender = std::make_shared<TEngineLink>();
    auto sinkOf = [](TMivoBaseUDPTask* task) {
        TMivoUDPController* controller = &task->Controller();
        const QHostAddress host = task->PeerIP();
        const quint16 port = task->PeerPort();
        return [controller, host, port](const QByteArray& packet) { controller->SendTo(host, port, packet.constData(), packet.size()); };
    };
    toReceiver->SetSink(sinkOf(sending));
    toSender->SetSink(sinkOf(receiving));
    TFileSendThread sender(toReceiver, 0, guid, source);
    TWriteFileThread writer(toSender, 0, guid, target, QStringLiteral("bench@localhost"));
    writer.SetPollInterval(1);
    receiving->OnRawData = [&](TMivoBaseUDPTask*, const QByteArray& datagram) {
        QByteArray packet = datagram;
        if (FileEngine::MarkDamaged(packet) && packet.size() == FileEngine::FSSize)
            writer.PacketArrived(packet);
    };
    sending->OnRawData = [&](TMivoBaseUDPTask*, const QByteArray& datagram) {
        QByteArray packet = datagram;
        if (FileEngine::MarkDamaged(packet) && packet.size() == FileEngine::FRSize)
            sender.PacketArrived(packet);
    };
    QElapsedTimer timer;
    timer.start();
    writer.Start();
    sender.Start();
    const bool done = WaitFor([&] { return sender.Ended() && writer.Ended(); }, 900000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    toReceiver->Detach();
    toSender->Detach();
    if (!done || !sender.Succeeded() || !writer.Succeeded() || Sha256OfFile(target) != Sha256OfFile(source))
        return -1;
    return seconds;
}

void BM_EngineLoopback(benchmark::State& state)
{
    const QString source = SourceFile(kTotal);
    for (auto _ : state) {
        g_engine = EngineTransfer(source);
        if (g_engine <= 0) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(g_engine);
    }
    state.counters["MB_per_s"] = kTotal / 1e6 / g_engine;
}

// socat copies the same file over one TCP connection on loopback.
void BM_SocatTcp(benchmark::State& state)
{
    const QString source = SourceFile(kTotal);
    RunSocatAnchor(state, source, kTotal, g_socat);
}

// A smaller file through the relay at 2% loss each way: lost blocks wait
// for the receiver's repair request after 1 s of silence.
void BM_EngineRelayLossy(benchmark::State& state)
{
    const QString source = SourceFile(kLossy);
    for (auto _ : state) {
        std::unique_ptr<UdpRelay> relay;
        g_lossy = EngineTransfer(source, [&](quint16 port) {
            relay = std::make_unique<UdpRelay>(port, 0.02, 0, 0, 11);
            return relay->Candidate();
        });
        if (g_lossy <= 0) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(g_lossy);
        std::printf("relay: %s\n", qPrintable(relay->StopAndReport()));
    }
    state.counters["MB_per_s"] = kLossy / 1e6 / g_lossy;
}

BENCHMARK(BM_EngineLoopback)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocatTcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRelayLossy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n100 MB (half text, half random) on loopback\n");
    if (g_engine > 0 && g_socat > 0)
        std::printf("engine %.1f s (%.2f MB/s), socat TCP copy %.3f s (%.1f MB/s), speed ratio %.4f\n", g_engine, kTotal / 1e6 / g_engine,
                    g_socat, kTotal / 1e6 / g_socat, g_socat / g_engine);
    if (g_lossy > 0)
        std::printf("4 MB through the relay at 2%% loss: %.1f s (%.2f MB/s)\n", g_lossy, kLossy / 1e6 / g_lossy);
    std::printf("The engine is held by its pacing: 2 ms between the packets of a window of ten and a receiver\n"
                "taking four packets per 10 ms poll (at most about 1.6 MB/s), by design of the wire protocol.\n");
    benchmark::Shutdown();
    return 0;
}
