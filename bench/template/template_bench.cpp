// Opening a form, against LibreOffice headless opening the same .xlsx with
// an isolated profile, in the same run:
// - the control-table template template-controls: load the installed .zfd
//   form file and parse every control table;
// - the demo quarterly income-tax return demo-income-tax and the generated
//   30-sheet workbook bench-30-sheets: load, parse and recalculate every
//   formula, as the editor does when it opens a form.
// LibreOffice's start alone is timed on a one-cell file and taken off as
// well, so both ratios are printed.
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

const char* const kForms[] = {"template-controls", "demo-income-tax", "bench-30-sheets"};
std::map<QString, std::vector<double>> g_ours;

QString sourceOf(const QString& form)
{
    return QStringLiteral(TEMPLATE_DIR "/") + form + QStringLiteral(".xlsx");
}

struct Sources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString&) override { return QStringLiteral("示例公司"); }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// The installed form files and the exchange database the balance rules are
// read from, made once outside the timed part.
struct Setup {
    QTemporaryDir dir;
    tabledb::Session session;
    std::unique_ptr<tabledb::Database> db;
    std::unique_ptr<TZarnLocalExpQueries> queries;
    Sources sources;

    Setup()
    {
        for (const char* form : kForms) {
            workbook::Workbook source;
            workbook::XlsxImporter::loadFile(sourceOf(QLatin1String(form)), source);
            WriteFormFile(file(QLatin1String(form)), workbook::WorkbookStream::save(source),
                          ZarnSecrets::Current().FormFileKey);
        }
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

    QString file(const QString& form) const { return dir.filePath(form + QStringLiteral(".zfd")); }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void openForm(benchmark::State& state, const QString& form, bool recalculate)
{
    Setup& s = setup();
    const QString file = s.file(form);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        {
            TZarnFormMD tax;
            tax.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
            tax.BizDateEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
            workbook::Workbook book;
            TZarnTemplate t(book, tax, file, s.sources, *s.queries);
            t.ParseWorkbook(true);
            if (recalculate)
                book.recalculate();
            benchmark::DoNotOptimize(book.displayText(0, 2, 0));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        g_ours[form].push_back(seconds);
    }
}

void BM_LoadAndParseTemplate(benchmark::State& state)
{
    openForm(state, QStringLiteral("template-controls"), false);
}

void BM_LoadParseRecalculateDemoReturn(benchmark::State& state)
{
    openForm(state, QStringLiteral("demo-income-tax"), true);
}

void BM_LoadParseRecalculate30Sheets(benchmark::State& state)
{
    openForm(state, QStringLiteral("bench-30-sheets"), true);
}

BENCHMARK(BM_LoadAndParseTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoadParseRecalculateDemoReturn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoadParseRecalculate30Sheets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A workbook of one number, written by the same writer as the templates,
// whose conversion is LibreOffice's start alone.
QString writeOneCellFile(const QTemporaryDir& dir)
{
    const QString description = dir.filePath(QStringLiteral("one-cell.json"));
    QFile f(description);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(R"({"sheets": [{"name": "Sheet1", "cells": {"A1": 1}}]})");
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_TEMPLATES), QStringLiteral("--out"), dir.path(), description});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return dir.filePath(QStringLiteral("one-cell.xlsx"));
}

// The same isolated profile as the workbook benchmark: formulas are
// recalculated on load, as the editor recalculates every formula too.
void measureLibreOffice(const QString& form, const QString& what, const QString& oneCell)
{
    if (g_ours[form].empty())
        return;
    const double ours = Median(g_ours[form]);
    const LibreOfficeTimes times = MeasureLibreOffice(sourceOf(form), oneCell, 5);
    if (!times.ran) {
        std::printf("%s: ours %.2f ms; LibreOffice headless did not run, no anchor\n", qPrintable(form), ours * 1000);
        return;
    }
    const double lo = times.file, loNet = times.file - times.start;
    std::printf("%s: %s, ours %.2f ms; LibreOffice headless opening the .xlsx %.0f ms: %.0fx\n", qPrintable(form),
                qPrintable(what), ours * 1000, lo * 1000, lo / ours);
    // A small file's own work may be lost in the noise of LibreOffice's
    // start, which is then said rather than a meaningless ratio.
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
    QTemporaryDir dir;
    const QString oneCell = writeOneCellFile(dir);
    if (oneCell.isEmpty()) {
        std::printf("the one-cell workbook could not be written; no anchor\n");
    } else {
        measureLibreOffice(QStringLiteral("template-controls"), QStringLiteral("load .zfd + parse"), oneCell);
        measureLibreOffice(QStringLiteral("demo-income-tax"), QStringLiteral("load .zfd + parse + recalculate"), oneCell);
        measureLibreOffice(QStringLiteral("bench-30-sheets"), QStringLiteral("load .zfd + parse + recalculate"), oneCell);
    }
    benchmark::Shutdown();
    return 0;
}
