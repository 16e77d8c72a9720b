// Recalculation of a form-sized workbook: 30 sheets, 20,040 formulas, the
// generated template bench-30-sheets.xlsx. Measured: opening the .xlsx with
// its full recalculation, against LibreOffice headless opening and
// recalculating the same file; the first open in a fresh process (the
// benchmark starts itself again for it), as a ratio to a later open;
// loading our stream with a full recalculation; a full recalculation alone;
// one cell edit with its incremental recalculation (median), as a ratio to
// the full recalculation, also in the same form with volatile OFFSET and
// INDIRECT totals on every sheet, which every change computes again.
#include "BenchSupport.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

using namespace workbook;

namespace {

constexpr int kSheets = 30;
constexpr int kRowsPerSheet = 167;  // 6 cells, 4 of them formulas, per row: 30 * 167 * 4 = 20,040
const QString kTemplate = QStringLiteral(TEMPLATE_DIR "/bench-30-sheets.xlsx");

std::vector<double> g_open, g_full, g_edit, g_stream, g_volatileFull, g_volatileEdit;


Workbook& sharedBook()
{
    static Workbook book;
    if (book.sheetCount() == 0)
        XlsxImporter::loadFile(kTemplate, book);
    return book;
}

// The form with two volatile totals per sheet, in a column it leaves empty:
// a column sum through OFFSET and one cell read through INDIRECT.
Workbook& volatileBook()
{
    static Workbook book;
    if (book.sheetCount() == 0) {
        XlsxImporter::loadFile(kTemplate, book);
        WorkbookUpdate update(book);
        for (int sheet = 0; sheet < kSheets; ++sheet) {
            book.setCellText(sheet, 7, 0, QStringLiteral("=SUM(OFFSET(B1,0,0,%1,1))").arg(kRowsPerSheet));
            book.setCellText(sheet, 7, 1, QStringLiteral("=INDIRECT(\"C\"&(ROW()+10))*2"));
        }
    }
    return book;
}

template <typename Body>
void timed(benchmark::State& state, std::vector<double>* seconds, Body body)
{
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        body();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        seconds->push_back(s);
    }
}

void BM_OpenXlsxAndRecalculate(benchmark::State& state)
{
    timed(state, &g_open, [&] {
        Workbook book;
        XlsxImporter::loadFile(kTemplate, book);
        benchmark::DoNotOptimize(book.value(kSheets - 1, 5, kRowsPerSheet - 1));
    });
}

// Each over the plain form and over the form with volatile totals.
void BM_FullRecalculation(benchmark::State& state, Workbook& (*form)(), std::vector<double>* seconds)
{
    Workbook& book = form();
    timed(state, seconds, [&] { book.recalculate(); });
}

void BM_EditAndIncrementalRecalculation(benchmark::State& state, Workbook& (*form)(), std::vector<double>* seconds)
{
    Workbook& book = form();
    int i = 0;
    timed(state, seconds, [&] { book.setCellValue(kSheets / 2, 1, 80, CellValue::number(++i % 13)); });
}

void BM_LoadStreamAndRecalculate(benchmark::State& state)
{
    const QByteArray bytes = WorkbookStream::save(sharedBook());
    timed(state, &g_stream, [&] {
        Workbook book;
        WorkbookStream::load(bytes, book);
        book.recalculate();
        benchmark::DoNotOptimize(book.value(kSheets - 1, 5, kRowsPerSheet - 1));
    });
}

BENCHMARK(BM_OpenXlsxAndRecalculate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_FullRecalculation, form, &sharedBook, &g_full)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_EditAndIncrementalRecalculation, form, &sharedBook, &g_edit)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_FullRecalculation, with_volatile, &volatileBook, &g_volatileFull)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_EditAndIncrementalRecalculation, with_volatile, &volatileBook, &g_volatileEdit)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LoadStreamAndRecalculate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The anchor: LibreOffice's start alone is timed on a one-cell file and
// taken off, so that the ratio compares opening and recalculating only.
void measureLibreOffice(double ours)
{
    const LibreOfficeTimes lo = MeasureLibreOffice(kTemplate, QStringLiteral(TEMPLATE_DIR "/workbook-import.xlsx"), 3);
    if (!lo.ran) {
        std::printf("LibreOffice headless did not run; no anchor\n");
        return;
    }
    const double net = std::max(lo.file - lo.start, 1e-6);
    std::printf("open .xlsx + full recalculation: ours %.1f ms; LibreOffice headless %.0f ms (%.0f ms without its "
                "start): %.1fx (%.1fx without its start)\n",
                ours * 1000, lo.file * 1000, net * 1000, lo.file / ours, net / ours);
}

constexpr const char* kFirstOpen = "--first-open";
constexpr int kFreshProcesses = 7;

// Run as `bench_workbook --first-open`: one open in this fresh process, the
// same work as one iteration of BM_OpenXlsxAndRecalculate, printed as
// seconds and the page faults it cost.
int firstOpen()
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto begin = std::chrono::steady_clock::now();
    {
        Workbook book;
        XlsxImporter::loadFile(kTemplate, book);
        benchmark::DoNotOptimize(book.value(kSheets - 1, 5, kRowsPerSheet - 1));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.6f %ld\n", s, after.ru_minflt - before.ru_minflt);
    return 0;
}

void measureFirstOpen(const char* self, double later)
{
    std::vector<double> seconds;
    std::vector<double> faults;
    for (int i = 0; i < kFreshProcesses; ++i) {
        QProcess p;
        p.start(QString::fromLocal8Bit(self), {QString::fromLatin1(kFirstOpen)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::printf("the first open in a fresh process did not run\n");
            return;
        }
        const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 2)
            return;
        seconds.push_back(fields[0].toDouble());
        faults.push_back(fields[1].toDouble());
    }
    const double first = Median(seconds);
    std::printf("first open .xlsx + full recalculation in a fresh process: median %.1f ms (%.0f page faults) = %.2fx a "
                "later open (%.1f ms)\n",
                first * 1000, Median(faults), first / later, later * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kFirstOpen) == 0)
        return firstOpen();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double full = Median(g_full), edit = Median(g_edit);
    if (full > 0)
        std::printf("edit + incremental recalculation: median %.3f ms = %.4f of a full recalculation (%.1f ms); "
                    "stream load + recalculation %.1f ms\n",
                    edit * 1000, edit / full, full * 1000, Median(g_stream) * 1000);
    if (const double vfull = Median(g_volatileFull); vfull > 0)
        std::printf("with %d volatile OFFSET and INDIRECT formulas: edit median %.3f ms = %.4f of a full recalculation "
                    "(%.1f ms)\n",
                    2 * kSheets, Median(g_volatileEdit) * 1000, Median(g_volatileEdit) / vfull, vfull * 1000);
    if (!g_open.empty()) {
        measureFirstOpen(argv[0], Median(g_open));
        measureLibreOffice(Median(g_open));
    }
    benchmark::Shutdown();
    return 0;
}
