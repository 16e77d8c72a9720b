// The form-data codec on a 5 MB workbook stream against the same layers done
// by the standard tools, in one run: the ZFD form file against
// `openssl enc -des-ecb`, the submission package against openssl, `zip -0`
// and openssl again.
#include "ManualTiming.h"
#include "TZFDGenerator.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

constexpr qsizetype kWorkbookSize = 5 << 20;
const QByteArray kKey = QByteArray::fromHex("3F70DE64A1945053");
std::map<std::string, double> g_seconds;

// Workbook-like bytes: runs of cell records with varying numbers.
QByteArray workbookBytes()
{
    QByteArray bytes;
    bytes.reserve(kWorkbookSize);
    QRandomGenerator random(42);
    while (bytes.size() < kWorkbookSize)
        bytes += "\x01\x02" "cell" + QByteArray::number(random.bounded(100000)) + '\0' +
                 QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + '\0';
    bytes.truncate(kWorkbookSize);
    return bytes;
}

QByteArray formXml()
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"GBK\"?><form>");
    for (int i = 0; i < 2000; ++i)
        xml += "<c n=\"A" + QByteArray::number(i) + "\">" + QByteArray::number(i * 17) + "</c>";
    return xml + "</form>";
}

struct Files {
    QTemporaryDir dir;
    QString workbook = dir.filePath(QStringLiteral("T.bin"));
    QString xml = dir.filePath(QStringLiteral("T.xml"));
    Files()
    {
        for (const auto& [name, bytes] : {std::pair{workbook, workbookBytes()}, std::pair{xml, formXml()}}) {
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
    }
};

double timeShell(const QString& script)
{
    const auto begin = std::chrono::steady_clock::now();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

template <typename Work>
void measure(benchmark::State& state, const std::string& key, Work work)
{
    g_seconds[key] = TimeIterations(state, [&] {
        work();
    });
}

const QString kOpenssl = QStringLiteral("openssl enc -des-ecb -nopad -K 3F70DE64A1945053 -provider legacy "
                                        "-provider default");

void BM_FormFile(benchmark::State& state)
{
    const QByteArray workbook = workbookBytes();
    const TZFDGenerator codec(QStringLiteral("T.zfd"), kKey);
    measure(state, "formfile", [&] { benchmark::DoNotOptimize(codec.Encrypt(workbook)); });
}

// openssl has no final-count block of its own: it gets whole blocks (the
// 5 MB stream is one) and -nopad, the same DES work.
void BM_FormFileTools(benchmark::State& state)
{
    Files files;
    const QString script = QStringLiteral("%1 -in %2 -out %3").arg(kOpenssl, files.workbook, files.workbook + ".zfd");
    measure(state, "formfile-tools", [&] { timeShell(script); });
}

void BM_Package(benchmark::State& state)
{
    const QByteArray workbook = workbookBytes();
    const QByteArray xml = formXml();
    const TZFDGenerator codec(QStringLiteral("T.zfd"), kKey);
    measure(state, "package", [&] { benchmark::DoNotOptimize(codec.Generate(workbook, xml)); });
}

// DES of the workbook, zip -0 of it with the XML, DES of the archive (padded
// to whole blocks with zeros for openssl).
void BM_PackageTools(benchmark::State& state)
{
    Files files;
    const QString d = files.dir.path();
    const QString script =
        QStringLiteral("cd %1 && %2 -in T.bin -out T.zfd && rm -f p.zip && zip -q -0 p.zip T.zfd T.xml && "
                       "truncate -s %8 p.zip && %2 -in p.zip -out p.bin")
            .arg(d, kOpenssl);
    measure(state, "package-tools", [&] { timeShell(script); });
}

BENCHMARK(BM_FormFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FormFileTools)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Package)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PackageTools)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const char* what : {"formfile", "package"}) {
        const double ours = g_seconds[what];
        const double tools = g_seconds[std::string(what) + "-tools"];
        if (ours > 0 && tools > 0)
            std::printf("%s, 5 MB workbook: ours / tools = %.3f (%.2f ms vs %.2f ms)\n", what, ours / tools,
                        ours * 1e3, tools * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
