// The many-taxpayer import of the income-tax account manager: 200 encrypted
// initialisation files read, checked and saved as accounts with their
// properties. The anchor, in the same run: a Python script doing the same
// decoding with the back-end fixture's codec and the same row writes with
// sqlite3.
#include "BenchSupport.h"
#include "BuildVariant.h"
#include "DesStreamCipher.h"
#include "EitInitDataFile.h"
#include "ManualTiming.h"
#include "TAccountDM.h"
#include "TAccountManagerGDNForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnMiscHelper.h"
#include "TZarnSytemConfig.h"
#include "TSystemDM.h"
#include "Registry.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Files in one round. Both benchmarks check their result against it, and it must not exceed 1000,
// the distance between the first numbers of two rounds.
constexpr int kFiles = 200;
// Mean seconds of a round on each side; 0 means that the side has no result, and main then prints
// no ratio.
double g_ours = 0;
double g_python = 0;

// `kFiles` encrypted files of taxpayers numbered from `first`.
void writeFiles(const QString& folder, int first)
{
    QDir().mkpath(folder);
    // The script is handed this same key, so both sides decode files written alike.
    const QByteArray key = ZarnSecrets::Current().DataFileKey;
    for (int i = 0; i < kFiles; ++i) {
        const int n = first + i;
        // The number is padded with zeros to 11 digits after the fixed prefix: n = 1000 gives
        // 440300000001000, 15 digits in all. Each n therefore yields a different taxpayer.
        const QStringList info{eitinit::Element(QStringLiteral("NSRSBH"), QStringLiteral("4403%1").arg(n, 11, 10, QLatin1Char('0'))),
                               eitinit::Element(QStringLiteral("NSRMC"), QStringLiteral("批量导入企业%1").arg(n)),
                               eitinit::Element(QStringLiteral("USER_TYPE"), QStringLiteral("1"))};
        // These settings are the same in each file; only the taxpayer's number, name and login
        // text vary with n.
        const QStringList qysdsnd{
            eitinit::Element(QStringLiteral("NSRLB"), QStringLiteral("1")),
            eitinit::Element(QStringLiteral("ZSFS"), QStringLiteral("2")),
            eitinit::Element(QStringLiteral("HDFS"), QStringLiteral("3")),
            eitinit::Element(QStringLiteral("YSSDL"), QStringLiteral("0.1")),
            eitinit::Element(QStringLiteral("QYLX"), QStringLiteral("0")),
            eitinit::Element(QStringLiteral("SYKJZD"), QStringLiteral("2")),
            eitinit::Element(QStringLiteral("QYSDSBS"), QStringLiteral("0")),
            eitinit::Element(QStringLiteral("KDQSSZYQY"), QStringLiteral("0")),
            eitinit::Element(QStringLiteral("SBLB"), QStringLiteral("0"))};
        QFile file(QStringLiteral("%1/%2.xml").arg(folder).arg(n));
        file.open(QIODevice::WriteOnly);
        // The file is closed when it goes out of scope at the end of the pass, so its content is
        // written out before an import starts.
        file.write(eitinit::Encrypt(eitinit::BuildText(QStringLiteral("tp%1").arg(n), info, qysdsnd), key));
    }
}

// Sets up the account manager on a fresh installation and times ImportFolder alone. The database
// is kept across the rounds, so later rounds import into one that already holds the earlier
// accounts.
void BM_ManyTaxpayerImport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    for (const char* sub : {"bin", "data", "template", "update", "images", "etc"})
        QDir(root).mkpath(QLatin1String(sub));
    TZarnGlobals globals(root);
    registry::Registry hives(globals.EtcFolder());
    // Each object from here on is built on the ones before it, and destruction runs the other way
    // round, so the database module outlives its users.
    TZarnDM dm(globals.DataFolder(), ZarnSecrets::Current(), QString::fromLatin1(kEitVariant));
    TSystemDM systemDM(dm.Database());
    TZarnSytemConfig config(systemDM, globals, hives);
    config.Load();
    TAccountDM accountDM(dm.Database());
    TZarnAccountHelper accounts(accountDM, config);
    TZarnMiscHelper misc(dm);
    globals.CurrentUserId = 1;
    TAccountManagerGDNForm manager;
    manager.SetContext({&globals, &accounts, &misc});
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        const QString folder = dir.path() + QStringLiteral("/files%1").arg(round);
        // The folder name uses round before the increment and the numbers use it after: the first
        // round writes taxpayers 1000 to 1199 into files0, the second 2000 to 2199 into files1. No
        // taxpayer comes twice, so no round meets an account that an earlier one saved.
        writeFiles(folder, ++round * 1000);
        QElapsedTimer timer;
        timer.start();
        const auto [imported, failed] = manager.ImportFolder(folder);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        // A round counts only if the whole folder was imported; a quick but partial import would
        // otherwise look like a good time.
        if (imported != kFiles || failed != 0)
            state.SkipWithError("not every file was imported");
    }
    if (state.iterations() > 0)
        g_ours = total / double(state.iterations());
}

// The anchor's side: creates a database of its own from the seed schema, then runs the script once
// a round on files made by the same writer with the same numbering.
void BM_PythonSqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("anchor.db"));
    {
        QFile schema(QStringLiteral(ZARN_SOURCE_DIR "/resources/seed/schema.sql"));
        schema.open(QIODevice::ReadOnly);
        QProcess make;
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys; sqlite3.connect(sys.argv[1])"
                                                         ".executescript(sys.stdin.read())"),
                    database});
        make.write(schema.readAll());
        // The one-line script reads its standard input to the end, so it would wait for more if
        // the channel stayed open.
        make.closeWriteChannel();
        make.waitForFinished(60000);
    }
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        const QString folder = dir.path() + QStringLiteral("/files%1").arg(round);
        writeFiles(folder, ++round * 1000);
        QProcess python;
        QElapsedTimer timer;
        // Started before the process, so the script's time includes starting the interpreter.
        timer.start();
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ZARN_SOURCE_DIR "/bench/eitaccounts/import_anchor.py"), folder, database,
                      QString::fromLatin1(ZarnSecrets::Current().DataFileKey.toHex())});
        python.waitForFinished(120000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        // The script reports its number of imported files on standard output, so "200" and a line
        // break is the expected answer. Otherwise its error output becomes part of the benchmark's
        // message.
        if (python.readAllStandardOutput().trimmed() != QByteArray::number(kFiles))
            state.SkipWithError(("the anchor did not import every file: " + python.readAllStandardError()).constData());
    }
    if (state.iterations() > 0)
        g_python = total / double(state.iterations());
}

// Manual time leaves the writing of the files out of the reported result on both sides.
BENCHMARK(BM_ManyTaxpayerImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Both means are needed for the ratio. Below 1 the account manager is the faster side: 0.5 s
    // against 2 s prints 0.250 (500 ms vs 2000 ms).
    if (g_ours > 0 && g_python > 0)
        std::printf("many-taxpayer import of %d files: ours / (Python + sqlite3) = %.3f (%.0f ms vs %.0f ms)\n", kFiles,
                    g_ours / g_python, g_ours * 1e3, g_python * 1e3);
    benchmark::Shutdown();
    return 0;
}
