// "查找全部(&I)" of the find dialog over every sheet of the generated
// 30-sheet form, open in the editor window (offscreen): from the click until
// the result list holds every match. Against `grep -c` over a file holding
// the same display texts, one cell a line, written in the same run; the
// anchor runs between the dialog's runs. Medians and their ratio are printed.
#include "BenchForms.h"
#include "BenchSupport.h"
#include "FormFacades.h"
#include "InstallationTables.h"
#include "QtTranslation.h"
#include "TFormFindDialog.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "Workbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Found in a few thousand of the form's cells.
const QString kSearch = QStringLiteral("12");
std::vector<double> g_dialog;
std::vector<double> g_grep;
int g_matches = -1;
int g_grepCount = -1;

// A seeded installation with the 30-sheet form open in an editor window.
struct Installation : BenchInstallation {
    std::unique_ptr<TZarnEditForm> editor;
    QString dump;  // the display texts, one a line

    Installation()
        : BenchInstallation(QStringLiteral("data"), QStringLiteral(TEMPLATE_DIR), QStringLiteral("bench-30-sheets"),
                            QStringLiteral("TAXPAYER1"))
    {
        editor = std::make_unique<TZarnEditForm>();
        editor->SetEditFrame(new TZarnEditFrame(nullptr, facades->EditContext()));
        editor->FormID = formId;
        editor->OpenForm();
    }

    ~Installation()
    {
        TFormFindDialog::Instance()->hide();
        editor.reset();
    }

    // The display texts of every shown sheet, as the search sees them.
    bool writeDump()
    {
        TZarnEditFrame* frame = editor->EditFrame();
        if (!frame || !frame->Loaded())
            return false;
        dump = QDir(BenchRootDir().path()).filePath(QStringLiteral("texts.txt"));
        QFile file(dump);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const workbook::Workbook& book = frame->Book();
        for (int page : frame->VisibleSheets())
            book.sheet(page).forEachCell({0, 0, workbook::kMaxColumns - 1, workbook::kMaxRows - 1},
                                         [&](int col, int row, const workbook::Cell&) {
                                             file.write(book.displayText(page, col, row).toUtf8());
                                             file.write("\n");
                                         });
        return true;
    }
};

double grepOnce(const QString& dump)
{
    const auto begin = std::chrono::steady_clock::now();
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("-F"), kSearch, dump});
    if (!grep.waitForFinished(60000))
        return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    g_grepCount = grep.readAllStandardOutput().trimmed().toInt();
    return seconds;
}

void BM_FindAllEverySheet(benchmark::State& state)
{
    Installation inst;
    if (!inst.writeDump()) {
        state.SkipWithError("the form did not load");
        return;
    }
    inst.editor->Action("actFindInForm")->trigger();
    TFormFindDialog* dialog = TFormFindDialog::Instance();
    dialog->edtText()->setText(kSearch);
    dialog->chkCurrentSheet()->setChecked(false);
    for (auto _ : state) {
        dialog->lvResult()->clear();
        const auto begin = std::chrono::steady_clock::now();
        dialog->btnFindAll()->click();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        g_dialog.push_back(seconds);
        g_matches = dialog->lvResult()->topLevelItemCount();
        state.PauseTiming();
        const double anchor = grepOnce(inst.dump);
        if (anchor < 0) {
            state.SkipWithError("grep did not run");
            return;
        }
        g_grep.push_back(anchor);
        state.ResumeTiming();
    }
    state.counters["matches"] = g_matches;
}

BENCHMARK(BM_FindAllEverySheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBenchRoot();
    QApplication app(argc, argv);
    // The user's client runs in its own locale and Qt translation, whatever
    // the machine's; so does the measured one.
    InstallQtTranslation(app);
    SetProgramLocale();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_dialog.empty() && !g_grep.empty()) {
        const double ours = Median(g_dialog), grep = Median(g_grep);
        std::printf("查找全部 over 30 sheets: %d matches, median %.2f ms; grep -c over the same texts: %d lines, "
                    "median %.2f ms; ratio %.2fx\n",
                    g_matches, ours * 1000, g_grepCount, grep * 1000, ours / grep);
    }
    benchmark::Shutdown();
    return 0;
}
