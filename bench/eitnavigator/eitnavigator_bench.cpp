// The income-tax navigator over an account with 300 forms in ten years: a
// switch of the year box (groups rebuilt from the year's forms and that
// year's annual return loaded into the embedded editor), and opening the
// annual return in a new navigator. The anchor, measured between the
// navigator's runs: the same annual return opened in the plain editor window
// (window, editing frame, load). Medians and their ratios are printed; the
// goal is a ratio of at most 1.3.
#include "BenchForms.h"
#include "BenchSupport.h"
#include "BuildVariant.h"
#include "FormFacades.h"
#include "FormFileRoutines.h"
#include "Registry.h"
#include "TEitFormEditForm.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFirstYear = 2015;
constexpr int kYears = 10;
const QString kAccount = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");  // the seed's demo account

std::vector<double> g_switch, g_open, g_plainSwitch, g_plainOpen;

double since(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The income-tax seed with the demo account's 300 forms: per year the
// resident and the assessed annual return, twelve monthly and four
// quarterly prepayments, four withholding reports, four branch allocations,
// the statements, the ledger, the related-party report and the filing
// document.
struct Installation {
    TZarnGlobals& globals = TZarnGlobals::Instance();
    std::unique_ptr<registry::Registry> hives;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
    std::unique_ptr<FormFacades> facades;
    std::map<int, qint32> annualByYear;
    int forms = 0;

    Installation()
    {
        hives = std::make_unique<registry::Registry>(globals.EtcFolder());
        dm = std::make_unique<TZarnDM>(globals.DataFolder(), ZarnSecrets::Current(), QString::fromLatin1(kEitVariant));
        systemDM = std::make_unique<TSystemDM>(dm->Database());
        config = std::make_unique<TZarnSytemConfig>(*systemDM, globals, *hives);
        TZarnSytemConfig::SetInstance(config.get());
        config->Load();
        config->Set(ConfigKey::LoginName, QStringLiteral("op1"));
        facades = std::make_unique<FormFacades>(*dm, globals, *config);
        globals.CurrentAccountId = kAccount;
        globals.CurrentUserId = 1;
        const QString folder = GetAccountDataPath(globals, kAccount);
        QDir().mkpath(folder);
        std::map<QString, QByteArray> files;
        const auto file = [&files](const QString& name) -> const QByteArray& {
            auto it = files.find(name);
            if (it == files.end()) {
                workbook::Workbook book;
                workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/") + name + QStringLiteral(".xlsx"), book);
                it = files.emplace(name, workbook::WorkbookStream::save(book)).first;
            }
            return it->second;
        };
        const auto add = [&](qint32 type, const QString& tpl, const QDate& begin, const QDate& end) {
            TZarnFormMD md;
            md.AccountID = kAccount;
            md.FormType = type;
            md.URL = QStringLiteral("f%1.zfd").arg(++forms);
            md.BizDateBegin = QDateTime(begin, QTime(0, 0));
            md.BizDateEnd = QDateTime(end, QTime(0, 0));
            md.CreateDate = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
            md.ModifiedDate = md.CreateDate.addSecs(60);
            WriteFormFile(folder + md.URL, file(tpl), ZarnSecrets::Current().FormFileKey);
            return facades->forms->InsertForm(md, QStringLiteral("op1"));
        };
        for (int year = kFirstYear; year < kFirstYear + kYears; ++year) {
            const QDate first(year, 1, 1);
            for (int m = 0; m < 12; ++m)
                add(5, QStringLiteral("eit-prepay"), first.addMonths(m), first.addMonths(m + 1).addDays(-1));
            for (int q = 0; q < 4; ++q) {
                const QDate start = first.addMonths(3 * q), end = first.addMonths(3 * q + 3).addDays(-1);
                add(6, QStringLiteral("eit-prepay"), start, end);
                add(9, QStringLiteral("eit-small"), start, end);
                add(11, QStringLiteral("eit-small"), start, end);
            }
            const QDate last(year, 12, 31);
            add(12, QStringLiteral("eit-statements"), first, last);
            add(13, QStringLiteral("eit-small"), first, last);
            add(10, QStringLiteral("eit-small"), first, last);
            add(14, QStringLiteral("eit-small"), first, last);
            add(2, QStringLiteral("eit-annual"), first, last);
            annualByYear[year] = add(1, QStringLiteral("eit-annual"), first, last);
        }
    }
    ~Installation() { TZarnSytemConfig::SetInstance(nullptr); }

    std::unique_ptr<TEitFormEditForm> navigator(qint32 formId)
    {
        auto nav = std::make_unique<TEitFormEditForm>();
        nav->resize(1280, 800);
        nav->AccountID = kAccount;
        auto* editor = new TZarnEditForm;
        nav->SetEditForm(editor);
        editor->SetEditFrame(new TZarnEditFrame(nullptr, facades->EditContext()));
        nav->CurrentFormID = formId;
        nav->ShowEditor();
        QCoreApplication::processEvents();
        return nav;
    }
    // The plain editor window on the form, loaded and shown.
    std::unique_ptr<TZarnEditForm> plain(qint32 formId)
    {
        auto editor = std::make_unique<TZarnEditForm>();
        editor->resize(1280, 800);
        editor->SetEditFrame(new TZarnEditFrame(nullptr, facades->EditContext()));
        editor->FormID = formId;
        editor->OpenForm();
        QCoreApplication::processEvents();
        return editor;
    }
};

void BM_NavigatorYears(benchmark::State& state)
{
    Installation inst;
    if (inst.forms != 300) {
        state.SkipWithError("the account does not hold 300 forms");
        return;
    }
    auto nav = inst.navigator(inst.annualByYear[kFirstYear + kYears - 1]);
    if (nav->cbbFormItems()->count() != kYears) {
        state.SkipWithError("the year box does not list ten years");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const int index = step++ % kYears;
        const int year = kFirstYear + index;
        const qint32 annual = inst.annualByYear[year];
        // A year switch, from the year box's change to the year's return shown.
        auto begin = std::chrono::steady_clock::now();
        nav->cbbFormItems()->setCurrentIndex(index == nav->cbbFormItems()->currentIndex() ? (index + 1) % kYears : index);
        QCoreApplication::processEvents();
        const double switched = since(begin);
        state.SetIterationTime(switched);
        state.PauseTiming();
        if (nav->EditForm()->FormID <= 0 || !nav->EditForm()->EditFrame()->Loaded()) {
            state.SkipWithError("the year switch loaded no return");
            return;
        }
        g_switch.push_back(switched);
        const qint32 shown = nav->EditForm()->FormID;
        // One editor writes a return: the navigator lets its return go while
        // the anchors and the second navigator open it.
        nav->EditForm()->EditFrame()->CloseForm();
        // The anchor for the switch: the return it loaded, in a plain window.
        begin = std::chrono::steady_clock::now();
        {
            auto editor = inst.plain(shown);
            g_plainSwitch.push_back(since(begin));
        }
        // Opening the annual return in a new navigator, and its anchor.
        begin = std::chrono::steady_clock::now();
        {
            auto other = inst.navigator(annual);
            g_open.push_back(since(begin));
            if (other->EditForm()->FormID != annual)
                state.SkipWithError("the new navigator shows another form");
        }
        begin = std::chrono::steady_clock::now();
        {
            auto editor = inst.plain(annual);
            g_plainOpen.push_back(since(begin));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next switch starts from a return shown, as the first did.
        nav->EditForm()->OpenForm();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_NavigatorYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBenchRoot();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_switch.empty() && !g_plainSwitch.empty() && !g_open.empty() && !g_plainOpen.empty()) {
        const double s = Median(g_switch), ps = Median(g_plainSwitch);
        const double o = Median(g_open), po = Median(g_plainOpen);
        std::printf("year switch over 300 forms in ten years (groups + the year's annual return loaded): median %.1f ms; "
                    "the same return in the plain editor window: median %.1f ms; ratio %.2fx (goal <= 1.3)\n",
                    s * 1000, ps * 1000, s / ps);
        std::printf("annual return opened in a new navigator: median %.1f ms; in the plain editor window: median "
                    "%.1f ms; ratio %.2fx (goal <= 1.3)\n",
                    o * 1000, po * 1000, o / po);
    }
    benchmark::Shutdown();
    return 0;
}
