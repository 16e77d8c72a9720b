// ExportRoster for 500, 2,000 and 5,000 contacts with presences: the
// records built from the roster, packed and copied into the shared section.
// Against a Python script packing the same records into an mmap in the same
// run; the ratios (client / script) are printed at the end. Goal: 0.5.
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TRosterExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Measures how long ExportRoster takes for rosters of three sizes and sets each against a Python
// script given the same contact and repeat counts. Fill builds the roster in memory before any
// timing starts. Each side stores its seconds by contact count, and main pairs the two maps after
// the benchmarks have finished.
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/contactexport/raw_export.py");
// Exports per measurement; the script receives the same number, so both sides have equally many
// chances at a fast run.
constexpr int kRepeat = 50;
std::map<int, double> g_client;
std::map<int, double> g_anchor;

// Every fifth contact gets no presence, and the others take the four states in turn. Contact 7
// becomes user00007 with "xa", as 7 % 5 = 2; of 500 contacts, 400 are online.
void Fill(TJabberSession& session, int count)
{
    static const char* shows[] = {"", "away", "xa", "dnd", "chat"};
    for (int i = 0; i < count; ++i) {
        const QString jid = QStringLiteral("user%1@example.org").arg(i, 5, 10, QLatin1Char('0'));
        auto item = std::make_unique<TJabberRosterItem>(&session);
        item->JabberID = TJabberID(jid);
        item->RawNickname = QStringLiteral("联系人 %1").arg(i);
        item->Subscription = QStringLiteral("both");
        session.Roster().StoreItem(std::move(item));
        if (i % 5 == 0)
            continue;  // offline
        auto pres = std::make_unique<TJabberPres>();
        pres->SetFromJID(TJabberID(jid + QStringLiteral("/r")));
        pres->SetShow(QString::fromLatin1(shows[i % 5]));
        session.PPDB().AddPres(std::move(pres));
    }
}

void BM_ExportRoster(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    Fill(session, count);
    // The process id and the count keep the section's name apart from those of other running
    // benchmarks and of the other sizes.
    const QString name = QStringLiteral("bench_contactexport_%1_%2").arg(::getpid()).arg(count);
    TRosterExport exporter(name);
    if (!exporter.OpenRosterExport()) {
        state.SkipWithError("no shared section");
        return;
    }
    exporter.ExportRoster(session);  // grown once, as after the first fetch
    for (auto _ : state) {
        // The best of the runs on both sides: the machine is shared.
        double seconds = 1e9;
        // The fastest single export is kept, not the sum of the 50; the starting value is so large
        // that the first run replaces it.
        for (int i = 0; i < kRepeat; ++i) {
            QElapsedTimer timer;
            timer.start();
            exporter.ExportRoster(session);
            seconds = std::min(seconds, double(timer.nsecsElapsed()) / 1e9);
        }
        state.SetIterationTime(seconds);
        g_client[count] = seconds;
    }
    // Closed first, then the name is removed, because a POSIX shared memory object outlives the
    // process until it is unlinked.
    exporter.CloseRosterExport();
    ::shm_unlink(("/" + name.toUtf8()).constData());
}

void BM_PythonMmapPacking(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"), {kScript, QString::number(count), QString::number(kRepeat)});
        // A script that takes over two minutes or exits with an error leaves no entry in g_anchor
        // for this count.
        if (!script.waitForFinished(120000) || script.exitCode() != 0) {
            state.SkipWithError("anchor script failed");
            return;
        }
        // The script's whole output is read as one number, in seconds.
        const double seconds = script.readAllStandardOutput().trimmed().toDouble();
        state.SetIterationTime(seconds);
        g_anchor[count] = seconds;
    }
}

// A single iteration suffices, because the repeats happen inside each benchmark.
BENCHMARK(BM_ExportRoster)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonMmapPacking)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Goes by the client's entries in ascending contact count. If the script gave no figure for a
    // count, the line still appears, with 0.000 ms and a ratio of 0.00, which then means no
    // comparison rather than a very fast export.
    for (const auto& [count, client] : g_client) {
        const double anchor = g_anchor.count(count) ? g_anchor[count] : 0;
        std::printf("%d contacts: ExportRoster %.3f ms, Python mmap packing %.3f ms, ratio %.2f (goal 0.5)\n", count,
                    client * 1e3, anchor * 1e3, anchor > 0 ? client / anchor : 0.0);
    }
    return 0;
}
