// Exports of the generated 30-sheet workbook, against outside tools doing
// the same work in the same run:
// - the Excel copy of all 30 sheets, against python3-xlsxwriter writing the
//   same cells (its own timing, without the interpreter's start);
// - every sheet printed into PDF, one job per sheet, against LibreOffice
//   headless converting the .xlsx into PDF (its start included, as a user
//   waits for it).
#include "BenchSupport.h"
#include "SheetPrinter.h"
#include "Workbook.h"
#include "XlsxExporter.h"
#include "XlsxImporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

const QString kSource = QStringLiteral(TEMPLATE_DIR "/bench-30-sheets.xlsx");

// Loads the workbook on the first call and hands the same object to both benchmarks and the
// xlsxwriter anchor. A sheet count of zero marks it as not loaded yet, so a load that yields no
// sheets is tried again on the next call.
workbook::Workbook& book()
{
    static workbook::Workbook b;
    if (b.sheetCount() == 0) {
        workbook::XlsxImporter::loadFile(kSource, b);
        b.recalculate();
    }
    return b;
}

std::vector<int> allPages()
{
    std::vector<int> pages;
    for (int i = 0; i < book().sheetCount(); ++i)
        pages.push_back(i);
    return pages;
}

// Seconds per iteration, appended by the benchmarks and reduced to medians in main, which
// therefore reads them only after the benchmarks have run.
std::vector<double> g_excel, g_print;

void BM_ExcelCopy(benchmark::State& state)
{
    QTemporaryDir dir;
    // Calling this before the loop also loads the workbook, which keeps the import and
    // recalculation out of the measured time.
    const std::vector<int> pages = allPages();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QString problem = workbook::XlsxExporter::writeFile(book(), pages, dir.filePath(QStringLiteral("copy.xlsx")));
        // The time is taken before the result is checked; an empty string from the exporter means
        // success.
        g_excel.push_back(t.nsecsElapsed() / 1e9);
        if (!problem.isEmpty())
            state.SkipWithError(qPrintable(problem));
    }
}
// The fixed iteration count gives five samples, so the median is a middle run and not an average.
BENCHMARK(BM_ExcelCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrintToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    workbook::SheetPrintSettings settings;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int page = 0; page < book().sheetCount(); ++page) {
            // A new printer for each sheet makes each one a separate job with its own file,
            // page0.pdf onwards, and the printer's construction and setup count towards the time.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("page%1.pdf").arg(page)));
            workbook::SheetPrinter::setUpPrinter(printer, settings);
            workbook::SheetPrinter::print(book(), page, settings, printer);
        }
        g_print.push_back(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same cells written by python3-xlsxwriter; seconds, or -1.
double xlsxwriterSeconds(const QTemporaryDir& dir)
{
    QJsonArray sheets;
    for (int s = 0; s < book().sheetCount(); ++s) {
        QJsonArray cells;
        book().sheet(s).forEachCell(workbook::CellRect{0, 0, 100, 10000}, [&](int col, int row, const workbook::Cell& c) {
            // Row comes before column here, although the callback gets the column first, because
            // the script unpacks r, c, v. The number 12.5 in column 2, row 4 becomes [4, 2, 12.5];
            // a cell that isn't a number goes over as its display text.
            cells.append(QJsonArray{row, col, c.value.isNumber() ? QJsonValue(c.value.numberValue())
                                                                 : QJsonValue(book().displayText(s, col, row))});
        });
        sheets.append(QJsonArray{book().sheet(s).caption(), cells});
    }
    const QString json = dir.filePath(QStringLiteral("cells.json"));
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(QJsonDocument(sheets).toJson(QJsonDocument::Compact));
    f.close();
    // With python3 -c, argv[0] is "-c", so argv[1] is the JSON file and argv[2] the target. The
    // JSON is parsed before the clock starts, and of the five sorted runs index 2, the median, is
    // printed.
    const char* script = R"(
import json, sys, time, xlsxwriter
sheets = json.load(open(sys.argv[1]))
runs = []
for _ in range(5):
    t = time.perf_counter()
    wb = xlsxwriter.Workbook(sys.argv[2])
    for name, cells in sheets:
        ws = wb.add_worksheet(name)
        for r, c, v in cells:
            ws.write(r, c, v)
    wb.close()
    runs.append(time.perf_counter() - t)
runs.sort()
print(runs[len(runs) // 2])
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), json,
                                                 dir.filePath(QStringLiteral("theirs.xlsx"))});
    // The two minutes cover the interpreter's start, the parsing and all five runs together.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    // Output that isn't a number converts to 0, which main's "greater than 0" test treats as no
    // anchor, just like -1.
    return p.readAllStandardOutput().trimmed().toDouble();
}

// LibreOffice headless converting the workbook into PDF; median seconds of
// three runs after a first start that fills its profile, or -1.
double libreOfficePdfSeconds(const QTemporaryDir& dir)
{
    // A profile inside the temporary folder keeps the runs apart from the user's own LibreOffice
    // settings.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
    const auto convert = [&] {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("soffice"), {profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                             QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                             QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), kSource});
        // The literal is -1.0 because both returns of the lambda must deduce the same type,
        // double.
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            return -1.0;
        return t.nsecsElapsed() / 1e9;
    };
    // This result is dropped: the run creates the profile, a cost that would otherwise fall on the
    // first sample.
    convert();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(convert());
    // One failed run rejects the whole set. With 2.1, -1 and 2.3 the median would be 2.1 and hide
    // the failure.
    if (*std::min_element(runs.begin(), runs.end()) < 0)
        return -1;
    return Median(runs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Holds the files of both anchors and is deleted with its contents when main returns.
    QTemporaryDir dir;
    const double ours = Median(g_excel);
    const double theirs = xlsxwriterSeconds(dir);
    if (theirs > 0)
        std::printf("Excel copy of 30 sheets: ours %.1f ms, python3-xlsxwriter %.1f ms: ratio %.2f (goal <= 0.5)\n",
                    ours * 1000, theirs * 1000, ours / theirs);
    else
        std::printf("Excel copy of 30 sheets: ours %.1f ms; python3-xlsxwriter did not run, no anchor\n", ours * 1000);
    // One sample covers the jobs of all sheets together, so it compares with a single conversion
    // of the whole workbook.
    const double printed = Median(g_print);
    const double office = libreOfficePdfSeconds(dir);
    if (office > 0)
        std::printf("30 sheets printed to PDF: ours %.1f ms, LibreOffice headless %.0f ms: ratio %.2f (goal <= 1)\n",
                    printed * 1000, office * 1000, printed / office);
    else
        std::printf("30 sheets printed to PDF: ours %.1f ms; LibreOffice headless did not run, no anchor\n",
                    printed * 1000);
    return 0;
}
