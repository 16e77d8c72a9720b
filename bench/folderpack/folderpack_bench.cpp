// Packing and unpacking generated folders as folder packs, against the
// standard tools doing the same in the same run: `zip -9 -qr` of the folder
// and `unzip -q` of that archive into an empty folder. Two folders: 200 MB of
// large files, where the bytes cost, and 5,000 small files in nested
// folders, where each file's own cost (its creation, a sync) shows.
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
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr qint64 kLargeFolderSize = 200LL << 20;
constexpr int kSmallFileCount = 5000;

enum Kind { Large = 0, Small = 1 };
const char* const kKindNames[] = {"200 MB folder", "5,000 small files"};

std::map<std::pair<std::string, int>, double> g_seconds;

// Table dump text that compresses.
QByteArray recordText(QRandomGenerator& random, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size + 80);
    while (bytes.size() < size)
        bytes += "<ROW KMDM=\"" + QByteArray::number(random.bounded(100000)) + "\" KMMC=\"科目" +
                 QByteArray::number(random.bounded(1000)) + "\" QMJF=\"" +
                 QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + "\"/>\n";
    bytes.truncate(size);
    return bytes;
}

// Encrypted pages that do not.
QByteArray noise(QRandomGenerator& random, qint64 size)
{
    QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.truncate(size);
    return bytes;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

// Folders as working-paper packages carry them: half the files compress,
// half do not.
struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("items"));
    explicit Folder(Kind kind)
    {
        QRandomGenerator random(11);
        if (kind == Large) {
            qint64 written = 0;
            for (int n = 0; written < kLargeFolderSize; ++n) {
                const bool text = n % 2 == 0;
                const qint64 size = qint64(32 << 10) + random.bounded(4 << 20);
                writeFile(path + QStringLiteral("/acct%1/%2/item%3.%4")
                                     .arg(n % 8)
                                     .arg(2005 + n % 5)
                                     .arg(n)
                                     .arg(text ? QStringLiteral("xml") : QStringLiteral("db")),
                          text ? recordText(random, size) : noise(random, size));
                written += size;
            }
            return;
        }
        for (int n = 0; n < kSmallFileCount; ++n) {
            const bool text = n % 2 == 0;
            const qint64 size = 1024 + random.bounded(3 * 1024 + 1);
            writeFile(path + QStringLiteral("/acct%1/%2/form%3/cell%4.%5")
                                 .arg(n % 10)
                                 .arg(2005 + n % 5)
                                 .arg(n % 7)
                                 .arg(n)
                                 .arg(text ? QStringLiteral("xml") : QStringLiteral("dat")),
                      text ? recordText(random, size) : noise(random, size));
        }
    }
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

BENCHMARK(BM_PackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_Zip9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_UnpackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);
BENCHMARK(BM_Unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Large)->Arg(Small);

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
    benchmark::Shutdown();
    return 0;
}
