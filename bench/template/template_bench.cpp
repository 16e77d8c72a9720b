// Opening a form: the generated control-table template template-controls.xlsx,
// installed as a .zfd form file, loaded and parsed by TZarnTemplate (every
// control table), against LibreOffice headless opening the same .xlsx with
// an isolated profile, in the same run. LibreOffice's start alone is timed on
// a one-cell file and taken off as well, so both ratios are printed.
#include "BenchSupport.h"
#include "TZarnFormMD.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "TableDatabase.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kSource = QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx");
std::vector<double> g_ours;


struct Sources : TZarnTemplateSources {
    QStringList HiddenSheets(qint32, const QDateTime&, const QDateTime&) override { return {}; }
    QString AccountField(const QString&) override { return QStringLiteral("示例公司"); }
    QString AccountProp(const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// The installed form file and the exchange database the balance rules are
// read from, made once outside the timed part.
struct Setup {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("template-controls.zfd"));
    tabledb::Session session;
    std::unique_ptr<tabledb::Database> db;
    std::unique_ptr<TZarnLocalExpQueries> queries;
    Sources sources;

    Setup()
    {
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(kSource, source);
        WriteFormFile(file, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        session.addPassword(QStringLiteral("bench"));
        db = std::make_unique<tabledb::Database>(QStringLiteral("ZarnDB"), dir.filePath(QStringLiteral("db")), session);
        db->open(tabledb::Database::OpenMode::CreateIfMissing);
        const QString columns = QStringLiteral(
            "(RuleID text, FormType integer, FiscalYear integer, SheetIndex integer, CellType integer, CellXY text, "
            "KeyWords text, eWordsList text, RuleSets text, CanGetData text, Remark text, EditDatetime text, "
            "AccountID text)");
        db->executeScript(QStringLiteral("create table t_KMBalanceList_Rule ") + columns + QStringLiteral(";") +
                          QStringLiteral("create table t_KMBalanceList_Rule_BZ ") + columns);
        queries = std::make_unique<TZarnLocalExpQueries>(*db);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_LoadAndParseTemplate(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        {
            TZarnFormMD form;
            form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
            form.BizDateEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
            workbook::Workbook book;
            TZarnTemplate t(book, form, s.file, s.sources, *s.queries);
            t.ParseWorkbook(true);
            benchmark::DoNotOptimize(t.ControlRegions().size());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        g_ours.push_back(seconds);
    }
}

BENCHMARK(BM_LoadAndParseTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The same isolated profile as the workbook benchmark: formulas are
// recalculated on load, as our import recalculates every formula too.
void measureLibreOffice(double ours)
{
    const LibreOfficeTimes times = MeasureLibreOffice(kSource, QStringLiteral(TEMPLATE_DIR "/workbook-import.xlsx"), 5);
    if (!times.ran) {
        std::printf("LibreOffice headless did not run; no anchor\n");
        return;
    }
    const double lo = times.file, loNet = times.file - times.start;
    std::printf("template-controls: load .zfd + parse, ours %.2f ms; LibreOffice headless opening the .xlsx %.0f ms: "
                "%.0fx\n",
                ours * 1000, lo * 1000, lo / ours);
    // The file is small: LibreOffice's own work may be lost in the noise of
    // its start, which is then said rather than a meaningless ratio.
    if (loNet > 0)
        std::printf("  without LibreOffice's start (%.0f ms): %.1f ms, %.1fx\n", times.start * 1000, loNet * 1000,
                    loNet / ours);
    else
        std::printf("  without LibreOffice's start (%.0f ms): within its noise, no ratio\n", times.start * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_ours.empty())
        measureLibreOffice(Median(g_ours));
    benchmark::Shutdown();
    return 0;
}
