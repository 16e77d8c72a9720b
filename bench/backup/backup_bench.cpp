// Backup and checked restore of a generated 200 MB data folder against the
// standard tools doing the same in the same run: `zip -qr` of the folder and
// `unzip -q` of that archive into an empty folder.
#include "DataFolderArchive.h"
#include "ManualTiming.h"
#include "TableDatabase.h"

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

namespace {

// Times the project's own archive code and the standard command-line tools on one generated data
// folder and prints how the two compare. Both benchmarks take their input from folder(), which
// builds it on first use, and each writes into a temporary directory of its own. Their results
// meet in g_seconds, which main reads after the benchmarks have run.
constexpr qint64 kFolderSize = 200LL << 20;
// Seconds under "ours" and "tools". Reading a missing key yields 0, so a benchmark left out by a
// command-line filter suppresses the ratio in main instead of dividing by zero.
std::map<std::string, double> g_seconds;

// A data folder as an installation grows it: the database, and account
// folders with year databases and form files. Half the bytes are record-like
// text that compresses, half are encrypted pages that do not.
struct DataFolder {
    QTemporaryDir dir;
    // Must stay declared after dir, because members are initialised in declaration order and this
    // path is built from dir.
    QString data = dir.filePath(QStringLiteral("data"));
    DataFolder()
    {
        // The fixed seed gives the same file sizes and contents on every run, so results stay
        // comparable.
        QRandomGenerator random(7);
        qint64 written = 0;
        int n = 0;
        // Each call adds to written, which is what ends the filling loop below.
        auto write = [&](const QString& name, qint64 size, bool text) {
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            QByteArray bytes;
            bytes.reserve(size);
            if (text) {
                // Whole rows are appended until the size is reached or passed; the truncate below
                // cuts the overshoot.
                while (bytes.size() < size)
                    bytes += "row" + QByteArray::number(random.bounded(100000)) + ";科目" +
                             QByteArray::number(random.bounded(1000)) + ";" +
                             QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + "\n";
            } else {
                bytes.resize(size);
                random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
            }
            bytes.truncate(size);
            file.write(bytes);
            written += size;
        };
        write(data + QStringLiteral("/") + QLatin1String(tabledb::Database::kFileName), 8 << 20, false);
        // The 8 MiB database already counts. The last file may pass the goal, by less than 4 MiB +
        // 64 KiB.
        while (written < kFolderSize) {
            // For n = 13 this gives account1, year 2021 and the file 13.db with random bytes; n =
            // 14 gives account2/2022/14.dat with text.
            const QString account = data + QStringLiteral("/account%1").arg(n % 12);
            const bool text = n % 2 == 0;
            const qint64 size = qint64(64 << 10) + random.bounded(4 << 20);
            write(account + QStringLiteral("/%1/%2.%3").arg(2020 + n % 6).arg(n).arg(text ? "dat" : "db"), size, text);
            ++n;
        }
    }
};

DataFolder& folder()
{
    // Built by whichever benchmark runs first, before its timing starts, and removed with its
    // temporary directory at exit.
    static DataFolder f;
    return f;
}

double timeShell(const QString& script)
{
    const auto begin = std::chrono::steady_clock::now();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_BackupAndRestore(benchmark::State& state)
{
    DataFolder& f = folder();
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("backup.zip"));
    const QString target = work.filePath(QStringLiteral("data"));
    g_seconds["ours"] = TimeIterations(state, [&] {
        DataFolderArchive::Backup(f.data, archive);
        DataFolderArchive::Replace(target, archive);
    });
}

void BM_ZipAndUnzip(benchmark::State& state)
{
    DataFolder& f = folder();
    QTemporaryDir work;
    // The old archive is removed first because zip would update an existing one, and the old
    // target because unzip would ask before overwriting. The cd keeps the entry names relative to
    // the data folder.
    const QString script = QStringLiteral("cd '%1' && rm -f '%2/backup.zip' && zip -qr '%2/backup.zip' . && "
                                          "rm -rf '%2/data' && mkdir '%2/data' && unzip -q '%2/backup.zip' -d '%2/data'")
                               .arg(f.data, work.path());
    g_seconds["tools"] = TimeIterations(state, [&] { timeShell(script); });
}

BENCHMARK(BM_BackupAndRestore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipAndUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = g_seconds["ours"];
    const double tools = g_seconds["tools"];
    if (ours > 0 && tools > 0)
        std::printf("backup + checked restore, 200 MB data folder: ours / zip+unzip = %.3f (%.0f ms vs %.0f ms)\n",
                    ours / tools, ours * 1e3, tools * 1e3);
    benchmark::Shutdown();
    return 0;
}
