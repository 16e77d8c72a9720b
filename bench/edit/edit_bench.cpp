// A cell edit typed into the editing frame's grid, from the first key to the
// repainted result (the checks, the recalculation, the edit log and the
// paint with the frame's overlay), on the demo form and on the 30-sheet
// form; against the workbook engine's own incremental recalculation of the
// same edit, in the same run. Median and 99th percentile are printed with
// the ratio; the goal is a 99th percentile under 16 ms.
#include "BenchSupport.h"
#include "CellAddress.h"
#include "FormFacades.h"
#include "FormFileRoutines.h"
#include "InstallationTables.h"
#include "TZarnDM.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One benchmarked form: name is the template's file name without .xlsx and also the benchmark
// label and the tail of the g_times keys, cell is the address that gets edited, and sheet is the
// index the workbook calls use.
struct Form {
    const char* name;
    const char* cell;
    int sheet;
};
// The benchmarks pick an entry by its index, so the order here has to match the Arg values at the
// registrations.
const Form kForms[] = {{"demo-form", "C3", 0}, {"bench-30-sheets", "B1", 0}};

// Seconds of each edit, keyed by side and form, as in "frame/demo-form" and "engine/demo-form".
// The benchmarks append to it and main reads it once they have run.
std::map<std::string, std::vector<double>> g_times;

// Nearest-rank percentile of a sorted copy, so the caller's samples keep their order; an empty
// list gives 0. With 200 samples and p = 0.99 the index is 0.99 * 199 + 0.5 = 197.51, cut to 197,
// which is the third largest value.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Fills the caller's book from the template and returns that same book, so the call can stand
// inside an expression. Both benchmarks get their workbook here and so edit the same content.
workbook::Workbook& sourceOf(const Form& form, workbook::Workbook& book)
{
    workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/") + QString::fromLatin1(form.name)
                                         + QStringLiteral(".xlsx"),
                                     book);
    // The edited cell takes input even where the generated sheet locks every cell.
    int col = 0, row = 0;
    workbook::parseCellName(QString::fromLatin1(form.cell), &col, &row);
    // The style is read, changed in one flag and written back, so the cell's other formatting
    // stays as the template has it.
    workbook::CellStyle style = book.cellStyle(form.sheet, col, row);
    style.locked = false;
    book.setCellStyle(form.sheet, col, row, style);
    return book;
}

// A seeded installation with one account and the form installed, the frame
// shown on it.
struct Installation {
    // Members are destroyed in reverse order: the frame goes first, while the form records it
    // points to and the facades still exist, and the directory goes last, after everything that
    // was opened in it.
    QTemporaryDir dir;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<FormFacades> facades;
    TZarnFormMD formMD;
    TZarnFormType formType;
    std::unique_ptr<TZarnEditFrame> frame;

    // Builds in order of dependence: folders, globals, tables, facades, then the account, the form
    // type, the form's record and its file, and last the frame that shows them.
    explicit Installation(const Form& form)
    {
        const QString root = dir.path() + QLatin1Char('/');
        for (const char* sub : {"bin", "data", "template", "update", "images", "etc"})
            QDir(root).mkpath(QLatin1String(sub));
        globals = std::make_unique<TZarnGlobals>(root);
        tables = std::make_unique<InstallationTables>(*globals);
        facades = std::make_unique<FormFacades>(*tables->dm, *globals, *tables->config);
        tables->config->Set(ConfigKey::LoginName, QStringLiteral("op1"));
        const QString accountId = facades->AddCurrentAccount(QStringLiteral("示例公司"), QStringLiteral("TAXPAYER1"),
                                                             QStringLiteral("login1"));
        TZarnFormHelper& forms = *facades->forms;

        tabledb::Query q(tables->dm->Database(),
                         QStringLiteral("insert into FormType(Category, SubCategory, Name, Description, TemplateURL, "
                                        "Version, Build, BizDateType, PzzlDm, FtConfig) values('TAX', 'QYSDS', :n, "
                                        "'bench', :t, '1.0', '1', 'Y', 'P1', '1')"));
        // The template name is bound both as the type's name and, with .xlsx added, as its
        // template URL.
        q.bind(QStringLiteral("n"), QString::fromLatin1(form.name))
            .bind(QStringLiteral("t"), QString::fromLatin1(form.name) + QStringLiteral(".xlsx"))
            .exec();
        const qint32 typeId = qint32(q.lastInsertId());
        // The type is read back through the helper, so the frame gets the stored record and not a
        // hand-filled one.
        formType = forms.GetFormType(typeId);
        TZarnFormMD md;
        md.AccountID = accountId;
        md.FormType = typeId;
        // The URL doubles as the file name in the account's data folder; the file written below
        // and the frame's FileName are both built from it.
        md.URL = QString::fromLatin1(form.name) + QStringLiteral("_20240101_20241231_090000.zfd");
        md.BizDateBegin = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        md.BizDateEnd = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
        md.CreateDate = md.ModifiedDate = QDateTime::currentDateTime();
        const qint32 formId = forms.InsertForm(md, QStringLiteral("op1"));
        formMD = forms.GetFormMD(formId);
        const QString folder = GetAccountDataPath(*globals, accountId);
        QDir().mkpath(folder);
        // The form file is the template workbook with its edit cell unlocked, saved as a stream
        // and written with the form file key.
        workbook::Workbook source;
        WriteFormFile(folder + formMD.URL, workbook::WorkbookStream::save(sourceOf(form, source)),
                      ZarnSecrets::Current().FormFileKey);

        // Without a parent widget the unique_ptr is the frame's only owner.
        frame = std::make_unique<TZarnEditFrame>(nullptr, facades->EditContext());
        frame->FormID = formId;
        // The frame is given the addresses of this object's own members, so they have to stay in
        // place as long as it lives.
        frame->FormMD = &formMD;
        frame->FormType = &formType;
        frame->FileName = frame->SavePath = folder + formMD.URL;
        frame->AccountID = accountId;
        // Activated only after the ids, records and paths above are set, so the frame has them
        // when it becomes active.
        frame->SetActive(true);
        frame->resize(1000, 700);
        frame->show();
        (void)QTest::qWaitForWindowExposed(frame.get());
    }
};

// Types a number into the form's cell through real key events and times it until the grid has been
// repainted. The end of an edit is seen through OnModified, since the commit does not happen
// within the key press.
void BM_TypedEdit(benchmark::State& state)
{
    const Form& form = kForms[state.range(0)];
    state.SetLabel(form.name);
    Installation inst(form);
    TZarnEditFrame& frame = *inst.frame;
    auto* grid = frame.ssMain();
    int col = 0, row = 0;
    workbook::parseCellName(QString::fromLatin1(form.cell), &col, &row);
    const QModelIndex index = grid->model()->index(row, col);
    grid->setFocus();
    grid->setCurrentIndex(index);
    int edits = 0;
    // Only calls that report a modified form are counted; the wait below ends when this count
    // rises.
    frame.OnModified = [&](TZarnEditFrame*, bool modified) { edits += modified ? 1 : 0; };
    std::vector<double>& times = g_times[std::string("frame/") + form.name];
    int n = 0;
    for (auto _ : state) {
        // Values run from 100 to 149 and start again: n = 49 gives 149, n = 50 gives 100.
        // Successive edits therefore always change the cell, and each takes three digit keys.
        const QString value = QString::number(100 + (n++ % 50));
        // Taken before the first key, so that a change reported early is not missed.
        const int before = edits;
        const auto begin = std::chrono::steady_clock::now();
        // The first digit goes to the grid, which opens the editor on it; the other two go to the
        // editor itself.
        QTest::keyClick(grid, char(value.at(0).unicode()));
        // An item view's editors are children of its viewport. The previous round's editor was
        // deleted at the end of that round, so it cannot be found here in place of the new one.
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            state.SkipWithError("no editor opened");
            break;
        }
        QTest::keyClicks(editor, value.mid(1));
        // Copied before Return, because the editor may be gone by the time the failure message
        // needs the text.
        const QString typed = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits through a queued call.
        for (int spin = 0; edits == before; ++spin) {
            QCoreApplication::processEvents();
            // Bounds the wait by event loop passes, so an edit that is refused or lost ends the
            // benchmark with an error and does not hang it.
            if (spin == 2000) {
                std::fprintf(stderr, "typed '%s' readonly=%d cell '%s'\n", qPrintable(typed),
                             int(frame.IsReadOnly()), qPrintable(frame.Book().displayText(form.sheet, col, row)));
                state.SkipWithError("the edit did not end");
                return;
            }
        }
        // repaint() paints before it returns, which puts the painting inside the timed span;
        // update() would only schedule it.
        grid->viewport()->repaint();
        // The closed editor goes now, as the event loop would take it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        // Return may have moved the current cell, so the next round is put back on the edited one,
        // outside the timed span.
        grid->setCurrentIndex(index);
    }
}

// The anchor: the same cell and the same sequence of values set directly in the workbook, with no
// grid, editor, event loop or painting.
void BM_EngineEdit(benchmark::State& state)
{
    const Form& form = kForms[state.range(0)];
    state.SetLabel(form.name);
    workbook::Workbook book;
    sourceOf(form, book);
    // A full recalculation up front keeps the first timed edit from paying for it.
    book.recalculate();
    int col = 0, row = 0;
    workbook::parseCellName(QString::fromLatin1(form.cell), &col, &row);
    std::vector<double>& times = g_times[std::string("engine/") + form.name];
    int n = 0;
    for (auto _ : state) {
        const QString value = QString::number(100 + (n++ % 50));
        const auto begin = std::chrono::steady_clock::now();
        book.setCellText(form.sheet, col, row, value);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
}

// The Arg values are indices into kForms, so a new form needs its own Arg on both lines. The fixed
// count gives each side the same number of samples.
BENCHMARK(BM_TypedEdit)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_EngineEdit)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const Form& form : kForms) {
        const auto ours = g_times.find(std::string("frame/") + form.name);
        const auto engine = g_times.find(std::string("engine/") + form.name);
        // A benchmark filter on the command line can leave one side out, and then there is no
        // ratio to print.
        if (ours == g_times.end() || engine == g_times.end())
            continue;
        // The samples are in seconds: a p99 of 0.012 prints as 12.00 ms and meets the goal, which
        // is compared as 0.016.
        const double m = Median(ours->second), p99 = percentile(ours->second, 0.99);
        const double em = Median(engine->second), ep99 = percentile(engine->second, 0.99);
        std::printf("%s: typed edit to repaint median %.2f ms, p99 %.2f ms (goal p99 < 16 ms: %s); engine incremental "
                    "recalculation median %.3f ms, p99 %.3f ms; ratio median %.1fx, p99 %.1fx\n",
                    form.name, m * 1000, p99 * 1000, p99 < 0.016 ? "met" : "missed", em * 1000, ep99 * 1000, m / em,
                    p99 / ep99);
    }
    benchmark::Shutdown();
    return 0;
}
