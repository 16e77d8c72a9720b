// Building the main window's navigation for 2,000 modules in 200 categories,
// against the same two queries run by the sqlcipher shell on the same file.
#include "BenchSupport.h"
#include "ManualTiming.h"
#include "QtTranslation.h"
#include "Registry.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnMainForm.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableSession.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCategories = 200;
constexpr int kModules = 2000;
double g_ours = 0;
double g_shell = 0;

// The client's data layer in a temporary directory, without a window. Members are destroyed in
// reverse order, so config goes before the objects it was built from, and the directory goes last.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<registry::Registry> registry;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;

    Installation()
    {
        // QTemporaryDir gives its path without a trailing slash, so one is added.
        globals = std::make_unique<TZarnGlobals>(dir.path() + QLatin1Char('/'));
        registry = std::make_unique<registry::Registry>(globals->EtcFolder());
        dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Current());
        systemDM = std::make_unique<TSystemDM>(dm->Database());
        config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
        TZarnSytemConfig::SetInstance(config.get());
        tabledb::Database& db = dm->Database();
        // Clears both tables so that exactly the generated rows are measured.
        db.executeScript(QStringLiteral("delete from Module; delete from Category;"));
        db.startTransaction({QStringLiteral("Module"), QStringLiteral("Category")});
        // 20 pages of 9 groups each, plus 20 pages' worth of ungrouped codes.
        for (int c = 0; c < kCategories; ++c) {
            tabledb::Query q(db, QStringLiteral("insert into Category (Category, Label, \"Level\", CatType, Parent, "
                                                "\"Index\", MenuIndex, MenuLevel) values (:c, :l, :lv, 1, :p, :i, :mi, :ml)"));
            // Every tenth category is a page and the nine after it are its groups, giving 20 pages
            // and 180 groups.
            const bool page = c % 10 == 0;
            q.bind(QStringLiteral("c"), QStringLiteral("C%1").arg(c))
                .bind(QStringLiteral("l"), QStringLiteral("分类%1").arg(c))
                .bind(QStringLiteral("lv"), page ? 1 : 2)
                .bind(QStringLiteral("p"), page ? QString() : QStringLiteral("C%1").arg(c / 10 * 10))
                .bind(QStringLiteral("i"), c)
                .bind(QStringLiteral("mi"), c)
                .bind(QStringLiteral("ml"), page ? 1 : 2)
                .exec();
        }
        for (int m = 0; m < kModules; ++m) {
            tabledb::Query q(db, QStringLiteral("insert into Module (ID, Category, ModuleName, DisplayName, ModuleType, "
                                                "\"Index\", ToolBarIndex, ActionType, FrameClassName) values "
                                                "(:id, :c, :n, :d, 1, :i, :t, 1, 'TZarnCustomFrame')"));
            // Modules are dealt out in turn, and those that would land on a page move to its first
            // group: m = 30 goes to C31, as m = 31 does. First groups thus hold 20 modules and the
            // others 10. The highest page is 190, so the step cannot pass the last category.
            int category = m % kCategories;
            if (category % 10 == 0)
                ++category;  // modules go into groups, not directly on pages
            q.bind(QStringLiteral("id"), m + 1)
                .bind(QStringLiteral("c"), QStringLiteral("C%1").arg(category))
                .bind(QStringLiteral("n"), QStringLiteral("M%1").arg(m))
                .bind(QStringLiteral("d"), QStringLiteral("功能%1").arg(m))
                .bind(QStringLiteral("i"), m)
                .bind(QStringLiteral("t"), m % 100 == 0 ? m : 0)
                .exec();
        }
        db.commit(true);
    }
    // The global pointer is cleared here because the destructor body runs before the members,
    // config among them, are destroyed.
    ~Installation() { TZarnSytemConfig::SetInstance(nullptr); }
};

// Points to the object on main's stack, which is set before the benchmarks run and outlives them.
Installation* g_installation = nullptr;

void BM_BuildNavigation(benchmark::State& state)
{
    g_ours = TimeIterations(state, [&] {
        TZarnModuleHelper helper(g_installation->dm->Database(), *g_installation->config);
        // The form is not handed the helper, so the helper is made the global instance before the
        // form is created.
        TZarnModuleHelper::SetInstance(&helper);
        {
            // The inner block destroys the form before the instance is cleared and the helper goes
            // away. Creating and destroying the form are both part of the measured time.
            TZarnMainForm form;
            form.RefreshAfterLogin();
            benchmark::DoNotOptimize(form.pageCategory()->count());
        }
        TZarnModuleHelper::SetInstance(nullptr);
    });
}

// The sqlcipher shell with the table key, running the registry's two queries.
void BM_SqlcipherShell(benchmark::State& state)
{
    const QByteArray key = tabledb::Session::rawKeyFor(ZarnSecrets::Current().TablePassword);
    const QString script = QStringLiteral(
                               "PRAGMA key = \"%1\";\n"
                               "select * from Module order by Category, \"Index\";\n"
                               "select * from Category where CatType > 0 and \"Level\" > 0 order by \"Level\", \"Index\";\n")
                               .arg(QString::fromLatin1(key));
    const QString file = tabledb::Database::filePathIn(g_installation->globals->DataFolder());
    double total = 0;
    for (auto _ : state) {
        const ShellRun run = RunSqlcipher(file, script.toUtf8());
        // Both tables are filled, so empty output means that the shell could not read the file,
        // for instance because the key was wrong.
        if (run.output.isEmpty())
            state.SkipWithError("the sqlcipher shell read nothing");
        state.SetIterationTime(run.seconds);
        total += run.seconds;
    }
    // The mean time per run, in seconds; main scales it to milliseconds.
    g_shell = total / double(state.iterations());
}

BENCHMARK(BM_BuildNavigation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqlcipherShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so this must come first.
    // It lets the form be built without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The user's client runs in its own locale and Qt translation, whatever
    // the machine's; so does the measured one.
    InstallQtTranslation(app);
    SetProgramLocale();
    // Created after the application object, hence destroyed before it, and filled before any
    // benchmark starts, so the setup is not timed.
    Installation installation;
    g_installation = &installation;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_shell > 0)
        std::printf("navigation of %d modules / sqlcipher shell queries: %.2f (%.1f ms vs %.1f ms)\n", kModules,
                    g_ours / g_shell, g_ours * 1e3, g_shell * 1e3);
    benchmark::Shutdown();
    return 0;
}
