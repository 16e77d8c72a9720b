// Opening a saved form for editing from the forms list: from "编辑报表" on the
// focused form until an editing frame inside the main window (offscreen)
// shows the form loaded and visible; for the demo quarterly return and for
// the generated 30-sheet form. Against the workbook engine loading the same
// form file without any window (the template engine's load, parse and
// recalculation), measured between the editor's runs; medians and their
// ratio are printed.
//
// The benchmark sees the list and the main window from outside only: it
// calls EditItem, then runs the event loop until a loaded, visible
// TZarnEditFrame exists under the main window, and closes the tab again.
#include "BenchForms.h"
#include "BenchSupport.h"
#include "FormFacades.h"
#include "FormFileRoutines.h"
#include "FormListContext.h"
#include "InstallationTables.h"
#include "TZarnDM.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnListFrame.h"
#include "TZarnListModel.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateHelpers.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kForms[] = {"demo-income-tax", "bench-30-sheets"};
std::map<std::string, std::vector<double>> g_times;

// A seeded installation with one account and one saved form of `name`, the
// forms list of its module and a main window shown offscreen.
struct Installation : BenchInstallation {
    std::unique_ptr<TZarnModuleHelper> modules;
    std::unique_ptr<TZarnMainForm> mainForm;
    std::unique_ptr<TZarnListFrame> list;
    TZarnModule module;

    explicit Installation(const QString& name)
        : BenchInstallation(QStringLiteral("data-") + name, QStringLiteral(TEMPLATE_DIR), name, QStringLiteral("91110108MA01K7XG3T"))
    {
        modules = std::make_unique<TZarnModuleHelper>(tables->dm->Database(), *tables->config);
        TZarnModuleHelper::SetInstance(modules.get());

        mainForm = std::make_unique<TZarnMainForm>();
        mainForm->resize(1200, 800);
        mainForm->show();

        module.ModuleName = QStringLiteral("M_BENCH");
        module.DisplayName = QStringLiteral("基准报表");
        module.BizCategory = QStringLiteral("BENCH");
        module.ExtProps = QStringLiteral("0111");
        list = std::make_unique<TZarnListFrame>(nullptr, FormListContext(*facades, true));
        list->SetModule(&module);
        list->SetMainWindow(mainForm.get());
        list->SetActive(true);
    }

    ~Installation()
    {
        list.reset();
        mainForm.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TZarnModuleHelper::SetInstance(nullptr);
    }

    bool focusForm()
    {
        TZarnListModel* model = list->ListModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->FormID(row) == formId)
                list->gridMain()->setCurrentIndex(model->index(row, 0));
        return list->FocusedFormID() == formId;
    }

    TZarnEditFrame* shownEditor() const
    {
        for (TZarnEditFrame* frame : mainForm->findChildren<TZarnEditFrame*>())
            if (frame->Loaded() && frame->isVisible())
                return frame;
        return nullptr;
    }

    // Closes the main tab that holds the editing frame and lets it go.
    bool closeEditor(TZarnEditFrame* frame)
    {
        QTabWidget* pages = mainForm->pagesMain();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(frame)) {
                const bool closed = mainForm->CloseMainPage(i, true, false);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return closed;
            }
        return false;
    }
};

// The same form file in the workbook engine, without a window: load, parse
// (which recalculates the workbook once the form's properties are read, as
// for a saved form the list opens) and nothing else. Freeing is not timed,
// as the editor's frame is freed after its time is taken as well.
double engineLoad(Installation& inst, const TZarnFormMD& form)
{
    TZarnFormMD tax = form;
    auto book = std::make_unique<workbook::Workbook>();
    const auto begin = std::chrono::steady_clock::now();
    auto t = std::make_unique<TZarnTemplate>(*book, tax, inst.formFile, *inst.facades->sources, *inst.facades->queries);
    t->ParseWorkbook(false);
    benchmark::DoNotOptimize(book->displayText(0, 2, 0));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_EditItemToLoadedEditor(benchmark::State& state)
{
    const QString name = QLatin1String(kForms[state.range(0)]);
    state.SetLabel(name.toStdString());
    Installation inst(name);
    if (!inst.focusForm()) {
        state.SkipWithError("the saved form is not in the list");
        return;
    }
    std::vector<double>& times = g_times["editor/" + name.toStdString()];
    std::vector<double>& anchor = g_times["engine/" + name.toStdString()];
    const TZarnFormMD form = inst.facades->forms->GetFormMD(inst.formId);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        inst.list->EditItem();
        TZarnEditFrame* frame = inst.shownEditor();
        QElapsedTimer waited;
        waited.start();
        while (!frame && waited.elapsed() < 60000) {
            QCoreApplication::processEvents();
            frame = inst.shownEditor();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!frame) {
            const auto shown = ZarnMessageBox::LastShown();
            std::fprintf(stderr, "no loaded editor; last message: %s\n",
                         shown ? qPrintable(shown->text) : "(none)");
            state.SkipWithError("no loaded editing frame appeared");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        state.PauseTiming();
        if (!inst.closeEditor(frame)) {
            state.SkipWithError("the editor's tab did not close");
            return;
        }
        inst.focusForm();
        // The anchor, between the editor's runs, so that both see the same
        // state of a shared machine.
        anchor.push_back(engineLoad(inst, form));
        state.ResumeTiming();
    }
}

BENCHMARK(BM_EditItemToLoadedEditor)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_EditItemToLoadedEditor)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBenchRoot();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const char* form : kForms) {
        const auto ours = g_times.find(std::string("editor/") + form);
        const auto engine = g_times.find(std::string("engine/") + form);
        if (ours == g_times.end() || engine == g_times.end() || ours->second.empty() || engine->second.empty())
            continue;
        const double m = Median(ours->second), em = Median(engine->second);
        std::printf("%s: 编辑报表 to a loaded, visible editing frame median %.1f ms; engine load + parse + "
                    "recalculate median %.1f ms; ratio %.2fx\n",
                    form, m * 1000, em * 1000, m / em);
    }
    benchmark::Shutdown();
    return 0;
}
