// A 100 MB update package fetched by HTTP from the loopback back-end fixture
// (download, digest check, write and rename into update/) against
// `curl -s -o f URL` followed by `md5sum f` of the same URL, in one run.
#include "ManualTiming.h"
#include "BenchSupport.h"
#include "Registry.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnPackageVersionHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUpdateEngine.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// 100 << 20 is 104,857,600 bytes. The constructor writes this number into the scenario as the
// package's size.
constexpr qint64 kPackageSize = 100LL << 20;
// Seconds under "ours" and "curl". Reading a key that was never set gives 0, which is how main
// sees that the curl side did not run.
std::map<std::string, double> g_seconds;

// A scratch installation with one recorded mode-1 package.
struct Installation {
    // Members are built in this order and freed in reverse: root and scenario read dir, and the
    // engine goes before the database, config and globals it was given. The folder itself goes
    // last.
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/");
    QString scenario = dir.filePath(QStringLiteral("updates.json"));
    std::unique_ptr<BenchBackend> backend;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<registry::Registry> registry;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
    std::unique_ptr<TZarnUpdateEngine> engine;
    PackageVersion package;

    // Builds the chain bottom up, since each object takes earlier ones in its constructor. None of
    // this is inside a timed body.
    Installation()
    {
        QFile file(scenario);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("{\"currentVersion\": 1, \"packages\": [{\"versionId\": 1, \"packageName\": \"BIG\", "
                                  "\"fileName\": \"big.zip\", \"version\": 1, \"downloadMode\": 1, \"size\": %1}]}")
                       .arg(kPackageSize)
                       .toUtf8());
        // Closing flushes the JSON to disk before the back-end is given its path.
        file.close();
        backend = std::make_unique<BenchBackend>(QStringList{QStringLiteral("--updates"), scenario});
        for (const char* folder : {"bin", "data", "etc", "update", "images", "template"})
            QDir(root).mkpath(QLatin1String(folder));
        globals = std::make_unique<TZarnGlobals>(root);
        registry = std::make_unique<registry::Registry>(globals->EtcFolder());
        dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Load(*registry));
        systemDM = std::make_unique<TSystemDM>(dm->Database());
        config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
        TZarnSytemConfig::SetInstance(config.get());
        // The URL exists only once the back-end is up, and it is set before Load and before the
        // engine is made.
        config->SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), backend->url);
        config->Load();
        engine = std::make_unique<TZarnUpdateEngine>(dm->Database(), *config, *globals, nullptr);
        engine->CheckAndDownload();
        // If the check recorded nothing under "BIG", package stays default-made, and
        // BM_UpdateDownload stops on its empty URL.
        if (auto recorded = TZarnPackageVersionHelper(dm->Database()).Find(QStringLiteral("BIG")))
            package = *recorded;
    }
    // Runs before the members are freed, so the global pointer is cleared while config still
    // exists.
    ~Installation() { TZarnSytemConfig::SetInstance(nullptr); }
    QString target() const { return globals->UpdateFolder() + TZarnPackageVersionHelper::PackageFileName(package); }
};

Installation& installation()
{
    // Built on first use and shared, so both benchmarks fetch the same URL from the same back-end.
    static Installation instance;
    return instance;
}

void BM_UpdateDownload(benchmark::State& state)
{
    Installation& in = installation();
    if (in.package.fileUrl.isEmpty()) {
        state.SkipWithError("the package was not recorded");
        return;
    }
    g_seconds["ours"] = TimeIterations(state, [&] {
        // Clears the file left by an earlier pass, so each pass has to write it again.
        QFile::remove(in.target());
        if (!in.engine->DownloadPackage(in.package))
            state.SkipWithError("download failed");
    });
}

void BM_CurlMd5sum(benchmark::State& state)
{
    Installation& in = installation();
    const QString file = in.dir.filePath(QStringLiteral("f"));
    // The two-argument arg() replaces in one pass, so a percent sign in the URL is not taken for a
    // place marker. With && the digest runs only if curl succeeded, and the shell's start counts
    // in the time.
    const QString script = QStringLiteral("curl -s -o %1 %2 && md5sum %1 > /dev/null").arg(file, in.package.fileUrl);
    g_seconds["curl"] = TimeIterations(state, [&] {
        QFile::remove(file);
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    });
}

BENCHMARK(BM_UpdateDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Guards the division. Below 1 means our side is faster: 0.3 s against 0.4 s prints 0.750 (300
    // ms vs 400 ms).
    if (g_seconds["curl"] > 0)
        std::printf("100 MB package: ours / (curl + md5sum) = %.3f (%.0f ms vs %.0f ms)\n",
                    g_seconds["ours"] / g_seconds["curl"], g_seconds["ours"] * 1e3, g_seconds["curl"] * 1e3);
    benchmark::Shutdown();
    return 0;
}
