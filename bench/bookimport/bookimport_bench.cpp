// Importing an enterprise data package of 5,000 accounts over 12 periods and
// 100,000 voucher lines into a year folder (unpacking, local chart and
// account set, folder swap, balance list), against `unzip -P` and the
// sqlcipher shell copying the same tables with INSERT ... SELECT in one
// transaction, in the same run.
#include "ManualTiming.h"
#include "TBookImport.h"
#include "TZarnDM.h"
#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TableSession.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Times the import of one generated package through TBookImport and through a shell pipeline that
// unpacks it and copies its tables. Both benchmarks share the Installation, which creates the
// package and the import objects once, on first use. The seconds go into two globals, and main
// prints their ratio only when both are set.
const QString kAccount = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
// Tables the shell side copies; each must exist in the package's tables.db under this name.
const char* const kTables[] = {"t_Account_ZT", "t_Account_KM", "t_YearBalance_Init", "t_Account_PZ",
                               "t_SetTableShow"};
double g_ours = 0;
double g_tools = 0;

struct Installation {
    QTemporaryDir dir;
    QString package = dir.filePath(QStringLiteral("package.zip"));
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TZarnDM_Exp> exp;

    Installation()
    {
        // The package is locked with the same password that the shell side later gives to unzip
        // and derives its database key from.
        const QString password = ZarnSecrets::Current().ExportTablePassword;
        QProcess maker;
        // The last argument sets the size: 5,000 accounts, 12 periods and 100,000 voucher lines,
        // the figures main prints as fixed text.
        maker.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/bookkeeping/make_package.py"), package,
                     QStringLiteral("--password"), password, QStringLiteral("--bench"),
                     QStringLiteral("5000,12,100000")});
        // Waits without a time limit, since both benchmarks need the finished package.
        maker.waitForFinished(-1);
        globals = std::make_unique<TZarnGlobals>(dir.path() + QStringLiteral("/root/"));
        globals->CurrentAccountId = kAccount;
        dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Current());
        exp = std::make_unique<TZarnDM_Exp>(dm->Database(), *globals, ZarnSecrets::Current());
    }
};

Installation& installation()
{
    // The first benchmark to run pays for making the package, outside its timed part.
    static Installation i;
    return i;
}

void BM_ImportPackage(benchmark::State& state)
{
    Installation& i = installation();
    // One importer serves all iterations; each loads the package again before importing it.
    TBookImport import(*i.exp, *i.globals, ZarnSecrets::Current());
    g_ours = TimeIterations(state, [&] {
        import.LoadPackage(i.package);
        import.ImportPackage();
    });
}

void BM_UnzipAndShellCopy(benchmark::State& state)
{
    Installation& i = installation();
    QTemporaryDir work;
    const QString key = QString::fromLatin1(tabledb::Session::rawKeyFor(ZarnSecrets::Current().ExportTablePassword));
    // The key appears twice because the new copy and the attached source are encrypted alike. The
    // path is where the script below unpacks tables.db.
    QString sql = QStringLiteral("PRAGMA key = \"%1\";\nATTACH '%2/tables.db' AS src KEY \"%1\";\nBEGIN;\n")
                      .arg(key, work.path());
    // WHERE 0 selects no rows, so the first statement creates an empty table with the source's
    // columns and the second fills it.
    for (const char* table : kTables)
        sql += QStringLiteral("CREATE TABLE %1 AS SELECT * FROM src.%1 WHERE 0;\nINSERT INTO %1 SELECT * FROM src.%1;\n")
                   .arg(QLatin1String(table));
    sql += QStringLiteral("COMMIT;\n");
    // A copy.db left from the previous iteration would make CREATE TABLE fail, so it is deleted
    // first. sqlcipher starts only if unzip succeeded, and reads the SQL from the shell's standard
    // input.
    const QString script =
        QStringLiteral("cd '%1' && rm -f tables.db copy.db && unzip -q -o -P '%2' '%3' && sqlcipher copy.db")
            .arg(work.path(), ZarnSecrets::Current().ExportTablePassword, i.package);
    g_tools = TimeIterations(state, [&] {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        shell.waitForStarted();
        shell.write(sql.toUtf8());
        // Signals end of input. Without it sqlcipher would keep waiting for more statements and
        // the unlimited wait below would never return.
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
    });
}

BENCHMARK(BM_ImportPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnzipAndShellCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0 && g_tools > 0)
        std::printf("package import, 5,000 accounts x 12 periods + 100,000 voucher lines: ours / unzip+sqlcipher = "
                    "%.3f (%.0f ms vs %.0f ms)\n",
                    g_ours / g_tools, g_ours * 1e3, g_tools * 1e3);
    benchmark::Shutdown();
    return 0;
}
