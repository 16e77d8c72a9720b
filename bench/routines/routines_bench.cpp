// The shared codecs and the XML object model against the command-line tools
// that do the same work, file to file, in the same run: DES stream form vs
// `openssl enc`, zlib vs `gzip -6`, Base64 vs `base64`, MD5 vs `md5sum` on
// 10 MB, and XML load+save vs `xmlwf -d` on a 5 MB document.
#include "Base64.h"
#include "DesStreamCipher.h"
#include "Digests.h"
#include "ManualTiming.h"
#include "TXmlDDocument.h"
#include "ZlibRoutines.h"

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
#include <string>

namespace {

// The codec input is cut to exactly this size, 10,485,760 bytes. kXmlBytes is a floor instead:
// makeXml ends with the form that reaches it, so the document comes out slightly longer.
constexpr qsizetype kCodecBytes = 10 << 20;
constexpr qsizetype kXmlBytes = 5 << 20;
const QByteArray kKey = QByteArray::fromHex("5C4B08E745D83A39");

// Points at the QTemporaryDir in main, so path() works only after main has set it and while main
// still runs.
QTemporaryDir* g_dir = nullptr;
// timed() stores under the name that printRatio looks up later, so the two spellings must agree. A
// benchmark left out by a filter has no entry.
std::map<std::string, double> g_seconds;  // mean seconds per benchmark

QString path(const char* name)
{
    return g_dir->filePath(QLatin1String(name));
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Form-like text: compresses about as well as the data the client sends.
QByteArray makeText(qsizetype size)
{
    // The fixed seed gives the same bytes in each run, so results from different runs can be
    // compared.
    QRandomGenerator gen(42);
    const char* words[] = {"amount", "1234.56", "\xc4\xc9\xcb\xb0\xc8\xcb", "2008-03-05", "row", "cell", " ", "\r\n"};
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        // The bound has to match the number of entries in words, now eight.
        out += words[gen.bounded(8)];
        out += QByteArray::number(gen.bounded(100000));
    }
    // The last pass can overshoot: a 10-byte word and 5 digits added at size - 1 end at size + 14.
    out.truncate(size);
    return out;
}

QByteArray makeXml(qsizetype size)
{
    QRandomGenerator gen(7);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<forms>\r\n";
    // The size is tested only between forms, so the last form is closed and the markup stays
    // well-formed.
    while (out.size() < size) {
        out += "  <form id=\"" + QByteArray::number(gen.generate()) + "\" kind='tax'>\r\n";
        for (int i = 0; i < 8; ++i)
            out += "    <cell r=\"" + QByteArray::number(i) + "\" c=\"" + QByteArray::number(gen.bounded(40)) +
                   "\">\xc4\xc9\xcb\xb0\xc8\xcb &amp; " + QByteArray::number(gen.bounded(1000000)) + "</cell>\r\n";
        out += "    <!-- checked --><note><![CDATA[<raw>]]></note>\r\n  </form>\r\n";
    }
    out += "</forms>\r\n";
    return out;
}

void runTool(const QString& program, const QStringList& args, const QString& stdoutFile = {})
{
    QProcess p;
    // The output goes to a file or the null device, not through a pipe into this process, which
    // would add our reading to the tool's time. Only stderr stays captured, for the message below.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    else
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    // The wait also fails when the program cannot be started or still runs after two minutes. A
    // failure is reported and the run goes on.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
}

template <typename F>
void timed(benchmark::State& state, const char* name, F work)
{
    g_seconds[name] = TimeIterations(state, [&] {
        work();
    });
    // The name also picks the size: one containing "xml" counts kXmlBytes, the others kCodecBytes.
    // Five passes of zlib_ours give 5 x 10,485,760 = 52,428,800 bytes.
    state.SetBytesProcessed(state.iterations() * (std::string(name).find("xml") != std::string::npos ? kXmlBytes : kCodecBytes));
}

void BM_des_ours(benchmark::State& s)
{
    timed(s, "des_ours", [] { CryptFileDES(path("plain"), path("des.out"), true, kKey); });
}
void BM_des_openssl(benchmark::State& s)
{
    timed(s, "des_openssl", [] {
        // Single DES sits in OpenSSL's legacy provider, and naming one provider stops the default
        // one from loading by itself, so both are listed. The key is the one des_ours uses,
        // written as hex.
        runTool(QStringLiteral("openssl"),
                {"enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider", "default", "-K",
                 QString::fromLatin1(kKey.toHex()), "-in", path("plain8"), "-out", path("des.tool")});
    });
}
void BM_zlib_ours(benchmark::State& s)
{
    timed(s, "zlib_ours", [] {
        // The files are opened inside the timed work and closed as the lambda ends, so the last
        // flush is timed as well.
        QFile in(path("plain"));
        QFile out(path("zlib.out"));
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        ZlibCompressStream(&in, &out, true);
    });
}
void BM_zlib_gzip(benchmark::State& s)
{
    // With -c gzip leaves "plain" in place; without it gzip would replace the file that other
    // benchmarks still read.
    timed(s, "zlib_gzip", [] { runTool(QStringLiteral("gzip"), {"-6", "-c", path("plain")}, path("zlib.tool")); });
}
void BM_base64_ours(benchmark::State& s)
{
    timed(s, "base64_ours", [] { writeFile(path("b64.out"), EncodePaddedBase64(readFile(path("plain")))); });
}
void BM_base64_coreutils(benchmark::State& s)
{
    // -w0 turns off line wrapping, so the tool writes one unbroken line.
    timed(s, "base64_coreutils", [] { runTool(QStringLiteral("base64"), {"-w0", path("plain")}, path("b64.tool")); });
}
void BM_md5_ours(benchmark::State& s)
{
    // Nothing else uses the digest, so this keeps the compiler from dropping the result.
    timed(s, "md5_ours", [] { benchmark::DoNotOptimize(MD5HexOfFile(path("plain"))); });
}
void BM_md5_md5sum(benchmark::State& s)
{
    timed(s, "md5_md5sum", [] { runTool(QStringLiteral("md5sum"), {path("plain")}); });
}
void BM_xml_ours(benchmark::State& s)
{
    timed(s, "xml_ours", [] {
        TXmlDDocument doc;
        doc.LoadFromFile(path("doc.xml"));
        doc.SaveToFile(path("xml.out"));
    });
}
void BM_xml_xmlwf(benchmark::State& s)
{
    // expat has no GBK: the bytes are read as Latin-1, which parses the same markup.
    timed(s, "xml_xmlwf", [] {
        // xmlwf writes its copy into the -d folder, which main has to create before the run.
        runTool(QStringLiteral("xmlwf"), {"-e", "ISO-8859-1", "-d", g_dir->filePath(QStringLiteral("xmlwf")), path("doc.xml")});
    });
}

BENCHMARK(BM_des_openssl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_des_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_zlib_gzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_zlib_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_base64_coreutils)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_base64_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_md5_md5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_md5_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_xml_xmlwf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_xml_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void printRatio(const char* what, const char* ours, const char* theirs, double goal)
{
    // Indexing gives 0 for a benchmark that did not run, and then no line is printed. 13 ms
    // against 10 ms gives 1.30, which is over a goal of 1.2; that is only marked in the output,
    // and the exit code stays 0.
    const double a = g_seconds[ours];
    const double b = g_seconds[theirs];
    if (a > 0 && b > 0)
        std::printf("%-28s %.2f (%.1f ms vs %.1f ms, goal <= %.1f)%s\n", what, a / b, a * 1000, b * 1000, goal,
                    a / b <= goal ? "" : "  ** over goal **");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    const QByteArray text = makeText(kCodecBytes);
    writeFile(path("plain"), text);
    // `openssl enc -nopad` takes whole blocks only: its input is cut to them.
    writeFile(path("plain8"), text.left(text.size() / 8 * 8));
    writeFile(path("doc.xml"), makeXml(kXmlBytes));
    QDir().mkpath(dir.filePath(QStringLiteral("xmlwf")));

    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nours / outside tool, file to file, mean time:\n");
    printRatio("DES stream form / openssl", "des_ours", "des_openssl", 1.2);
    printRatio("zlib / gzip -6", "zlib_ours", "zlib_gzip", 1.2);
    printRatio("Base64 / base64", "base64_ours", "base64_coreutils", 1.2);
    printRatio("MD5 / md5sum", "md5_ours", "md5_md5sum", 1.2);
    printRatio("XML load+save / xmlwf -d", "xml_ours", "xml_xmlwf", 3.0);
    benchmark::Shutdown();
    return 0;
}
