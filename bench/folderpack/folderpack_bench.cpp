// Packing and unpacking generated folders as folder packs, against the
// standard tools doing the same in the same run: `zip -9 -qr` of the folder
// and `unzip -q` of that archive into an empty folder. Two folders: 200 MB of
// large files, where the bytes cost, and 5,000 small files in nested
// folders, where each file's own cost (its creation, a sync) shows.
//
// The tools start a process for each job, and so does a user's pack: the
// "process" cases run each pack and unpack of the small files in a fresh
// process of their own (folderpack_run, started through the shell as the
// tools are), so that the first allocations, the libraries' loading and the
// heap's growth count as they do for the user. The in-process cases show
// the warm cost of the work alone.
#include "BenchFolders.h"
#include "BenchSupport.h"
#include "FolderPack.h"
#include "ManualTiming.h"
#include "SafeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

enum Kind { Large = LargeFiles, Small = SmallFiles };
const char* const kKindNames[] = {"200 MB folder", "5,000 small files"};
constexpr int kProcessRuns = 9;

std::map<std::pair<std::string, int>, double> g_seconds;
// The fresh-process cases: each run's seconds, for their medians.
std::map<std::string, std::vector<double>> g_runs;

struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("items"));
    explicit Folder(Kind kind) { MakeBenchFolder(BenchFolderKind(kind), path); }
};

Folder& folder(int kind)
{
    static std::unique_ptr<Folder> folders[2];
    if (!folders[kind])
        folders[kind] = std::make_unique<Folder>(Kind(kind));
    return *folders[kind];
}

void shell(const QString& script)
{
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

void BM_PackFolder(benchmark::State& state)
{
    Folder& f = folder(int(state.range(0)));
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    g_seconds[{"pack", int(state.range(0))}] = TimeIterations(state, [&] { PackFolder(f.path, pack); });
}

void BM_Zip9(benchmark::State& state)
{
    Folder& f = folder(int(state.range(0)));
    QTemporaryDir work;
    const QString script =
        QStringLiteral("cd '%1' && rm -f '%2/a.zip' && zip -9 -qr '%2/a.zip' .").arg(f.path, work.path());
    g_seconds[{"zip", int(state.range(0))}] = TimeIterations(state, [&] { shell(script); });
}

// The output of the run before is removed outside the timing, for the tools
// and for the pack alike (removing thousands of files that reached the disk
// costs more than the unpack itself), and the file system synced, so that
// the unpack's one sync writes its own files rather than what the set-up
// left in memory.
void clear(const QString& target)
{
    QDir(target).removeRecursively();
    FileSystemSync(QFileInfo(target).path()).Sync();
}

void BM_UnpackFolder(benchmark::State& state)
{
    Folder& f = folder(int(state.range(0)));
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    PackFolder(f.path, pack);
    const QString target = work.filePath(QStringLiteral("out"));
    g_seconds[{"unpack", int(state.range(0))}] =
        TimeIterations(state, [&] { clear(target); }, [&] { UnpackFolder(target, pack); });
}

void BM_Unzip(benchmark::State& state)
{
    Folder& f = folder(int(state.range(0)));
    QTemporaryDir work;
    shell(QStringLiteral("cd '%1' && zip -9 -qr '%2/a.zip' .").arg(f.path, work.path()));
    const QString target = work.filePath(QStringLiteral("out"));
    const QString script = QStringLiteral("mkdir '%1/out' && unzip -q '%1/a.zip' -d '%1/out'").arg(work.path());
    g_seconds[{"unzip", int(state.range(0))}] =
        TimeIterations(state, [&] { clear(target); }, [&] { shell(script); });
}

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

double secondsOf(const QString& script)
{
    const auto begin = std::chrono::steady_clock::now();
    shell(script);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Our job and the tool's, each in a fresh process, one after the other in
// every iteration so that a drift of the machine's speed meets both alike;
// `prepare` runs untimed before each. The iteration's time is ours; each
// run's seconds go to g_runs under the two names.
template <class Prepare>
void timeProcessPairs(benchmark::State& state, const char* oursName, const QString& ours, const char* toolName,
                      const QString& tool, Prepare&& prepare)
{
    std::vector<double>& ourRuns = g_runs[oursName];
    std::vector<double>& toolRuns = g_runs[toolName];
    ourRuns.clear();
    toolRuns.clear();
    for (auto _ : state) {
        prepare();
        ourRuns.push_back(secondsOf(ours));
        prepare();
        toolRuns.push_back(secondsOf(tool));
        state.SetIterationTime(ourRuns.back());
    }
}

const QString kRunner = QStringLiteral(FOLDERPACK_RUN);

void BM_PackSmallFilesInAProcess(benchmark::State& state)
{
    Folder& f = folder(Small);
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    const QString archive = work.filePath(QStringLiteral("a.zip"));
    timeProcessPairs(state, "pack", QStringLiteral("%1 pack %2 %3").arg(quoted(kRunner), quoted(f.path), quoted(pack)),
                     "zip", QStringLiteral("cd %1 && zip -9 -qr %2 .").arg(quoted(f.path), quoted(archive)),
                     [&] {
                         QFile::remove(pack);
                         QFile::remove(archive);
                     });
}

void BM_UnpackSmallFilesInAProcess(benchmark::State& state)
{
    Folder& f = folder(Small);
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    const QString archive = work.filePath(QStringLiteral("a.zip"));
    PackFolder(f.path, pack);
    shell(QStringLiteral("cd %1 && zip -9 -qr %2 .").arg(quoted(f.path), quoted(archive)));
    const QString target = work.filePath(QStringLiteral("out"));
    timeProcessPairs(state, "unpack", QStringLiteral("%1 unpack %2 %3").arg(quoted(kRunner), quoted(target), quoted(pack)),
                     "unzip", QStringLiteral("mkdir %1 && unzip -q %2 -d %1").arg(quoted(target), quoted(archive)),
                     [&] { clear(target); });
}

BENCHMARK(BM_PackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_Zip9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_UnpackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_Unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_PackSmallFilesInAProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kProcessRuns);
BENCHMARK(BM_UnpackSmallFilesInAProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kProcessRuns);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto ratio = [](const char* what, const char* ours, const char* tool, int kind) {
        const double a = g_seconds[{ours, kind}];
        const double b = g_seconds[{tool, kind}];
        if (a > 0 && b > 0)
            std::printf("%s, %s: %.3f (%.0f ms vs %.0f ms)\n", what, kKindNames[kind], a / b, a * 1e3, b * 1e3);
    };
    for (const int kind : {Large, Small}) {
        ratio("PackFolder / zip -9 -r", "pack", "zip", kind);
        ratio("UnpackFolder / unzip", "unpack", "unzip", kind);
    }
    const auto processRatio = [](const char* what, const char* ours, const char* tool) {
        const double a = Median(g_runs[ours]);
        const double b = Median(g_runs[tool]);
        if (a > 0 && b > 0)
            std::printf("%s, %s, a fresh process each, medians of %zu: %.3f (%.0f ms vs %.0f ms)\n", what,
                        kKindNames[Small], g_runs[ours].size(), a / b, a * 1e3, b * 1e3);
    };
    processRatio("PackFolder / zip -9 -r", "pack", "zip");
    processRatio("UnpackFolder / unzip", "unpack", "unzip");
    benchmark::Shutdown();
    return 0;
}
