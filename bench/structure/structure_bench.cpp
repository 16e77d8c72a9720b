// Structure work of the template engine: a filing XML import of 200 and
// 2,000 repeated elements into the dynamic region of the generated template
// "structure" (time per row, which must stay flat as the rows grow), and the
// form-data XML of the demo form and of the grown form. The anchor is
// xmllint --noout parsing the same import files, timed in the same run; its
// process start is timed on a one-element file and taken off as well.
#include "BenchSupport.h"
#include "FilingXmlImport.h"
#include "GbkCodec.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Answers each question of the engine with an empty value, so a benchmark needs no account data or
// installation behind it.
struct NoSources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString&) override { return {}; }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// Finds no rows and changes none, which keeps database work out of the measured times.
struct NoQueries : TZarnExpQueries {
    std::vector<QVariantMap> Open(const QString&, const QVariantMap&) override { return {}; }
    int Execute(const QString&, const QVariantMap&) override { return 0; }
};

// The region's column A is a check box (on "√"), B a date cell: the rows
// hold what those cells take, as every imported value meets their checks.
QByteArray ImportFile(int rows)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<root><head><je>12</je></head><body><mx>");
    // Row 1 gets a tick, 20240102 and 10.50; row 2 gets an empty check box, 20240103 and 20.50.
    // The day is i % 28 + 1, so it stays within 1 to 28 and the date is valid for any row count.
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("<row><xh>%1</xh><mc>202401%2</mc><je>%3.50</je></row>\r\n")
                    .arg(i % 2 ? QStringLiteral("√") : QString())
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i * 10);
    text += QStringLiteral("</mx></body></root>\r\n");
    // The bytes have to be in the encoding that the XML declaration names.
    return gbk::Encode(text);
}

// Form files made once outside the timed part.
struct Setup {
    // Must stay the first member: the initializer of mapping already uses it, and as members are
    // destroyed in reverse order the folder goes last.
    QTemporaryDir dir;
    NoSources sources;
    NoQueries queries;
    TZarnFormMD form;
    QString mapping = dir.filePath(QStringLiteral("structure.xml"));
    // The same content is kept twice, both keyed by row count: as files for xmllint and as bytes
    // for our import, whose timing therefore has no file reading in it.
    std::map<int, QString> importFiles;
    std::map<int, QByteArray> imports;

    Setup()
    {
        QFile m(mapping);
        m.open(QIODevice::WriteOnly);
        // Ties the single amount to cell C5 and the repeated row to columns A to C of region DR_X,
        // starting at row 3. The check in BM_ImportRows relies on that 3.
        m.write("<root><head><je>0!C5</je></head><body><mx><row><xh>DR_X!3!A</xh><mc>DR_X!3!B</mc>"
                "<je>DR_X!3!C</je></row></mx></body></root>");
        m.close();
        // The one-row file is there to measure what starting xmllint costs.
        for (int rows : {1, 200, 2000}) {
            imports[rows] = ImportFile(rows);
            importFiles[rows] = dir.filePath(QStringLiteral("import-%1.xml").arg(rows));
            QFile f(importFiles[rows]);
            f.open(QIODevice::WriteOnly);
            f.write(imports[rows]);
        }
    }
    QString formFile(const QString& name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".zws"));
        // The template is converted on the first request only; later calls find the file in the
        // temporary folder and reuse it.
        if (!QFile::exists(path)) {
            workbook::Workbook source;
            workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/") + name + QStringLiteral(".xlsx"), source);
            WriteFormFile(path, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        }
        return path;
    }
    // Gives a newly parsed engine on the caller's workbook. Callers declare the book before the
    // engine, so the engine is destroyed first.
    std::unique_ptr<TZarnTemplate> open(workbook::Workbook& book, const QString& name)
    {
        auto t = std::make_unique<TZarnTemplate>(book, form, formFile(name), sources, queries);
        t->ParseWorkbook(false);
        return t;
    }
};

Setup& setup()
{
    // Built on the first call, not during static initialization, and then shared by the benchmarks
    // and printAnchor.
    static Setup s;
    return s;
}

std::map<int, double> g_import;  // rows -> median seconds

void BM_ImportRows(benchmark::State& state)
{
    Setup& s = setup();
    const int rows = int(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        // The import grows the region, so each pass starts from a new workbook and engine. Opening
        // the form and loading the mapping stay outside the clock.
        workbook::Workbook book;
        const auto engine = s.open(book, QStringLiteral("structure"));
        engine->LoadMappingFile(s.mapping);
        const auto begin = std::chrono::steady_clock::now();
        const auto result = ImportFilingXml(*engine, s.imports.at(rows));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The region starts at row 3, so 200 rows must end at row 202 and 2,000 at row 2002. A
        // wrong bottom row counts as a failure even if the import reports no problem.
        if (!result.Refusal.isEmpty() || !result.Problems.empty()
            || engine->DynamicRegions().at(QStringLiteral("DR_X"))->Bottom != 3 + rows - 1)
            state.SkipWithError("import failed");
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    g_import[rows] = Median(times);
    // A median of 0.05 s for 200 rows gives 250 us per row.
    state.counters["us_per_row"] = Median(times) * 1e6 / rows;
}

BENCHMARK(BM_ImportRows)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FormDataXml(benchmark::State& state, const QString& name, int importRows)
{
    Setup& s = setup();
    workbook::Workbook book;
    const auto engine = s.open(book, name);
    // Zero leaves the form as its template has it. Other values must be row counts that Setup
    // prepared, since at() throws for an unknown one.
    if (importRows > 0) {
        engine->LoadMappingFile(s.mapping);
        ImportFilingXml(*engine, s.imports.at(importRows));
    }
    // This untimed trial build turns an exception into a skipped benchmark before the timed loop
    // starts.
    try {
        engine->BuildFormDataXml();
    } catch (const std::exception&) {
        state.SkipWithError("the form has no XML template");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto xml = engine->BuildFormDataXml();
        bytes = xml->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK_CAPTURE(BM_FormDataXml, demo_return, QStringLiteral("demo-income-tax"), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormDataXml, structure_after_2000_rows, QStringLiteral("structure"), 2000)
    ->Unit(benchmark::kMillisecond);

// Seconds of wall time of one xmllint run, or -1.
double xmllintSeconds(const QString& file)
{
    // Started before the process is, so the result includes launching xmllint; printAnchor
    // subtracts that share.
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void printAnchor()
{
    Setup& s = setup();
    std::vector<double> start;
    for (int i = 0; i < 15; ++i)
        start.push_back(xmllintSeconds(s.importFiles.at(1)));
    // One failed run is enough to give up, because its -1 would distort the median.
    if (*std::min_element(start.begin(), start.end()) < 0) {
        std::printf("xmllint did not run; no anchor\n");
        return;
    }
    const double startMedian = Median(start);
    std::printf("xmllint start (one-element file): %.2f ms\n", startMedian * 1000);
    for (const auto& [rows, ours] : g_import) {
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i)
            runs.push_back(xmllintSeconds(s.importFiles.at(rows)));
        // With a 3 ms start and a 5 ms run, net is 2 ms; an import of 50 ms then prints 10.0x and,
        // without the start, 25x.
        const double lint = Median(runs), net = lint - startMedian;
        std::printf("%d rows: import %.2f ms (%.1f us/row); xmllint --noout %.2f ms: ours/xmllint %.1fx", rows,
                    ours * 1000, ours * 1e6 / rows, lint * 1000, ours / lint);
        // Below 0.2 ms the difference of two medians is mostly noise and can even be zero or
        // negative, so no ratio is formed.
        if (net > 0.0002)
            std::printf(", without its start %.2f ms: %.0fx\n", net * 1000, ours / net);
        else
            std::printf(", without its start: within its noise, no ratio\n");
    }
    // Needs both sizes, which a filter may leave out. 50 ms for 200 rows and 500 ms for 2,000 are
    // both 250 us per row and print 1.00; a result of 2.00 would mean that each row costs twice as
    // much in the larger import.
    if (g_import.count(200) && g_import.count(2000))
        std::printf("per-row time 2000 vs 200 rows: %.2f (1.0 = linear)\n",
                    (g_import.at(2000) / 2000) / (g_import.at(200) / 200));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Has to follow the benchmarks, as it reads the medians they leave in g_import.
    printAnchor();
    benchmark::Shutdown();
    return 0;
}
