// 100 MB (half text, half random) sent as one file on loopback the way the
// transfer window sends it: blocks of 4,096 source bytes deflated at level 9
// with a sync flush, as task messages between two UDP controllers, inflated
// into the target file on the other side. In the same run the anchor
// compresses the same bytes with gzip -9 and copies them with socat over
// TCP. The ratio (anchor time / ours) is printed at the end; goal >= 0.5.
#include "BenchSession.h"
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "ServerProcess.h"
#include "TBlockDeflater.h"
#include "TIBBChunkStream.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qint64 kTotal = 100LL * 1000 * 1000;
// As the window: blocks queued ahead of the one under way.
constexpr qsizetype kReadAhead = 4;
double g_ours = 0, g_anchor = 0;
QTemporaryDir* g_dir = nullptr;

QString Source()
{
    const QString path = g_dir->filePath(QStringLiteral("source.bin"));
    WriteHalfTextHalfRandom(path, kTotal);
    return path;
}

// Seconds from the first block to the target file complete, or -1.
double SendOnce(const QString& source, const QString& target)
{
    TMivoUDPController a(LoopbackLink(TTickerFactory(), &TMediaLink::SystemTick), 0);
    TMivoUDPController b(LoopbackLink(TTickerFactory(), &TMediaLink::SystemTick), 0);
    const QUuid guid = QUuid::createUuid();
    auto* sender = new TMivoBaseUDPTask(a, guid);
    auto* receiver = new TMivoBaseUDPTask(b, guid);
    bool broken = false, complete = false;
    TBlockDeflater blocks(source, 9);
    if (!blocks.Open())
        return -1;
    QSaveFile out(target);
    out.open(QIODevice::WriteOnly);
    TIBBChunkDecoder decoder(blocks.Size());
    receiver->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& message) {
        if (message.isEmpty()) {
            complete = decoder.Finished() && decoder.OutputBytes() == blocks.Size() && out.commit();
            return;
        }
        try {
            out.write(decoder.Feed(decoder.NextSeq(), message));
        } catch (const EIBBStreamError&) {
            broken = true;
        }
    };
    bool ended = false;
    auto pump = [&](TMivoBaseUDPTask* task) {
        if (ended || task->Status() == MediaConst::StConnecting)
            return;
        while (!blocks.AtEnd() && task->Pending() < kReadAhead) {
            QByteArray block;
            if (!blocks.Next(block)) {
                broken = true;
                return;
            }
            task->Send(block);
        }
        if (blocks.AtEnd() && task->Pending() == 0) {
            ended = true;
            task->SendEnd();
        }
    };
    sender->OnError = [&](TMivoBaseUDPTask*) { broken = true; };
    QElapsedTimer timer;
    sender->OnStatus = [&](TMivoBaseUDPTask* task) {
        if (task->Status() == MediaConst::StConnected && !timer.isValid())
            timer.start();
        pump(task);
    };
    receiver->ConnectTo({QStringLiteral("127.0.0.1:%1").arg(a.Port())});
    if (!WaitFor([&] { return complete || broken; }, 900000) || broken)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void BM_SingleFileRoad(benchmark::State& state)
{
    const QString source = Source();
    const QString target = g_dir->filePath(QStringLiteral("received.bin"));
    for (auto _ : state) {
        g_ours = SendOnce(source, target);
        if (g_ours <= 0 || Sha256OfFile(target) != Sha256OfFile(source)) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(g_ours);
    }
    state.counters["MB_per_s"] = kTotal / 1e6 / g_ours;
}

// gzip -9 of the same bytes piped into socat, received by socat into a file.
void BM_GzipSocat(benchmark::State& state)
{
    const QString source = Source();
    const QString received = g_dir->filePath(QStringLiteral("received.gz"));
    for (auto _ : state) {
        QFile::remove(received);
        const quint16 port = FreeLoopbackPort();
        QProcess listener;
        listener.start(QStringLiteral("socat"), {QStringLiteral("-u"),
                                                 QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                                 QStringLiteral("CREATE:") + received});
        listener.waitForStarted();
        QProcess copy;
        QElapsedTimer timer;
        copy.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                          QStringLiteral("gzip -9 -c '%1' | socat -u - TCP4:127.0.0.1:%2,retry=50,interval=0.01")
                                              .arg(source)
                                              .arg(port)});
        timer.start();
        copy.waitForFinished(600000);
        listener.waitForFinished(600000);
        g_anchor = timer.nsecsElapsed() / 1e9;
        if (copy.exitCode() != 0 || QFileInfo(received).size() == 0) {
            state.SkipWithError("gzip | socat failed");
            return;
        }
        state.SetIterationTime(g_anchor);
    }
    state.counters["MB_per_s"] = kTotal / 1e6 / g_anchor;
}

BENCHMARK(BM_SingleFileRoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipSocat)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0 && g_anchor > 0)
        std::printf("\n100 MB single file on loopback: ours %.3f s, gzip -9 | socat %.3f s, ratio %.2f (goal >= 0.5)\n",
                    g_ours, g_anchor, g_anchor / g_ours);
    benchmark::Shutdown();
    return 0;
}
