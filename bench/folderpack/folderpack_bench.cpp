// Packing and unpacking a generated 200 MB folder as a folder pack, against
// the standard tools doing the same in the same run: `zip -9 -qr` of the
// folder and `unzip -q` of that archive into an empty folder.
#include "FolderPack.h"
#include "ManualTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr qint64 kFolderSize = 200LL << 20;
std::map<std::string, double> g_seconds;

// A folder as working-paper packages carry them: table dumps and form files
// that compress (record-like text) and year table files that do not
// (encrypted pages), half the bytes each.
struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("items"));
    Folder()
    {
        QRandomGenerator random(11);
        qint64 written = 0;
        int n = 0;
        while (written < kFolderSize) {
            const bool text = n % 2 == 0;
            const qint64 size = qint64(32 << 10) + random.bounded(4 << 20);
            const QString name = path + QStringLiteral("/acct%1/%2/item%3.%4")
                                            .arg(n % 8)
                                            .arg(2005 + n % 5)
                                            .arg(n)
                                            .arg(text ? QStringLiteral("xml") : QStringLiteral("db"));
            QDir().mkpath(QFileInfo(name).absolutePath());
            QByteArray bytes;
            bytes.reserve(size);
            if (text) {
                while (bytes.size() < size)
                    bytes += "<ROW KMDM=\"" + QByteArray::number(random.bounded(100000)) + "\" KMMC=\"科目" +
                             QByteArray::number(random.bounded(1000)) + "\" QMJF=\"" +
                             QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + "\"/>\n";
            } else {
                bytes.resize(size);
                random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
            }
            bytes.truncate(size);
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            written += size;
            ++n;
        }
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

void shell(const QString& script)
{
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

void BM_PackFolder(benchmark::State& state)
{
    Folder& f = folder();
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    g_seconds["pack"] = TimeIterations(state, [&] { PackFolder(f.path, pack); });
}

void BM_Zip9(benchmark::State& state)
{
    Folder& f = folder();
    QTemporaryDir work;
    const QString script =
        QStringLiteral("cd '%1' && rm -f '%2/a.zip' && zip -9 -qr '%2/a.zip' .").arg(f.path, work.path());
    g_seconds["zip"] = TimeIterations(state, [&] { shell(script); });
}

void BM_UnpackFolder(benchmark::State& state)
{
    Folder& f = folder();
    QTemporaryDir work;
    const QString pack = work.filePath(QStringLiteral("p.zip"));
    PackFolder(f.path, pack);
    const QString target = work.filePath(QStringLiteral("out"));
    g_seconds["unpack"] = TimeIterations(state, [&] {
        QDir(target).removeRecursively();
        UnpackFolder(target, pack);
    });
}

void BM_Unzip(benchmark::State& state)
{
    Folder& f = folder();
    QTemporaryDir work;
    shell(QStringLiteral("cd '%1' && zip -9 -qr '%2/a.zip' .").arg(f.path, work.path()));
    const QString script = QStringLiteral("rm -rf '%1/out' && mkdir '%1/out' && unzip -q '%1/a.zip' -d '%1/out'")
                               .arg(work.path());
    g_seconds["unzip"] = TimeIterations(state, [&] { shell(script); });
}

BENCHMARK(BM_PackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zip9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnpackFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto ratio = [](const char* what, double ours, double tool) {
        if (ours > 0 && tool > 0)
            std::printf("%s, 200 MB folder: %.3f (%.0f ms vs %.0f ms)\n", what, ours / tool, ours * 1e3, tool * 1e3);
    };
    ratio("PackFolder / zip -9 -r", g_seconds["pack"], g_seconds["zip"]);
    ratio("UnpackFolder / unzip", g_seconds["unpack"], g_seconds["unzip"]);
    benchmark::Shutdown();
    return 0;
}
