// Building the yearly balance list of 5,000 accounts over 12 periods, against
// one INSERT ... SELECT doing the same sums in the sqlcipher shell on the
// same files.
#include "BenchSupport.h"
#include "ManualTiming.h"
#include "TZarnDM.h"
#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableSession.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Prepares an encrypted installation with one filled year database, then times BuildBalanceList
// and an equivalent SQL script run by the sqlcipher shell. main owns the Installation and must set
// g_installation before the benchmarks run, since both reach the files through it. Each benchmark
// leaves its seconds per run in a global, from which main prints the ratio.
constexpr int kAccounts = 5000;
constexpr int kPeriods = 12;
constexpr int kYear = 2008;
const QString kAccount = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
double g_ours = 0;
double g_shell = 0;

// Members are destroyed in reverse order: exp goes before dm, whose database it was given, then
// globals, and the temporary directory last.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TZarnDM_Exp> exp;
    QString folder;

    Installation()
    {
        globals = std::make_unique<TZarnGlobals>(dir.path() + QLatin1Char('/'));
        globals->CurrentAccountId = kAccount;
        dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Current());
        exp = std::make_unique<TZarnDM_Exp>(dm->Database(), *globals, ZarnSecrets::Current());
        folder = TZarnYearFolder::PathFor(*globals, kAccount, QString::number(kYear));
        // The year folder and the query below are locals of the constructor, so both are gone
        // before a benchmark starts.
        TZarnYearFolder year(folder, ZarnSecrets::Current());
        tabledb::Database& db = year.Create();
        // The lengths 4, 2, 2 make account codes of 4, 6 and 8 characters, matching the codes
        // generated below.
        db.executeScript(QStringLiteral("insert into t_Account_ZT(FiscalYear, KM1Length, KM2Length, KM3Length, "
                                        "KM4Length, KM5Length, KM6Length, KM7Length) values(2008, 4, 2, 2, 0, 0, 0, 0);"));
        // One transaction spans all 60,000 inserts (5,000 accounts by 12 periods); otherwise
        // SQLite would commit each insert separately and the setup would be far slower.
        db.startTransaction({QStringLiteral("t_YearBalance_Init")});
        tabledb::Query q(db, QStringLiteral("insert into t_YearBalance_Init(KMDM, FPeriod, FDebit, FCredit, FYtdDebit, "
                                            "FYtdCredit, FEndBal) values(:k, :p, :d, :c, :yd, :yc, :e)"));
        // Accounts of three levels: 1,000 first-level codes "1000".."1999",
        // 2,000 second-level codes "xxxx01", "xxxx02" and 2,000 third-level
        // codes "xxxx0103", "xxxx0104".
        for (int a = 0; a < kAccounts; ++a) {
            // Traced for one family: a = 500 gives "1500", a = 1500 gives "150001", a = 2500 gives
            // "150002", a = 3500 gives "15000103" and a = 4500 gives "15000104". The codes are
            // unique, and each longer code has its parent in the table.
            QString code = QString::number(1000 + a % 1000);
            if (a >= 3000)
                code += QStringLiteral("01%1").arg(a / 1000, 2, 10, QLatin1Char('0'));
            else if (a >= 1000)
                code += QStringLiteral("%1").arg(a / 1000, 2, 10, QLatin1Char('0'));
            for (int p = 1; p <= kPeriods; ++p) {
                // The statement is prepared once and must be reset before it takes the next row's
                // values.
                q.reset();
                // For a = 7 and p = 3 the row holds debit 21.0, credit 7.25, year-to-date 30.0 and
                // 16.0, and end balance 4.5. End balances run from -6 to 6, so debit, credit and
                // zero balances all occur.
                q.bind(QStringLiteral("k"), code)
                    .bind(QStringLiteral("p"), p)
                    .bind(QStringLiteral("d"), double(a % 5) * 10.5)
                    .bind(QStringLiteral("c"), double(a % 3) * 7.25)
                    .bind(QStringLiteral("yd"), double(p * a % 11) * 3.0)
                    .bind(QStringLiteral("yc"), double(p * a % 13) * 2.0)
                    .bind(QStringLiteral("e"), double(a % 9 - 4) * 1.5)
                    .exec();
            }
        }
        db.commit();
    }
};

Installation* g_installation = nullptr;

void BM_BuildBalanceList(benchmark::State& state)
{
    g_ours = TimeIterations(state, [&] {
        g_installation->exp->BuildBalanceList(QString::number(kYear), g_installation->folder);
    });
}

// The same figures in one statement: the first period's debit or credit
// (credit winning) as the opening side, the last period's year-to-date
// amounts and end balance, the parent cut by the segment lengths 4, 2, 2.
void BM_SqlcipherShell(benchmark::State& state)
{
    // The local database and the year database have different passwords, so the script needs one
    // key for the opened file and another for the attached one.
    const QByteArray localKey = tabledb::Session::rawKeyFor(ZarnSecrets::Current().TablePassword);
    const QByteArray yearKey = tabledb::Session::rawKeyFor(ZarnSecrets::Current().ExportTablePassword);
    // Signed opening balance, put in wherever the script says %6. With debit 21.0 and credit 7.25
    // the credit wins, giving -7.25, which lands as 7.25 in QCDF and leaves QCJF null.
    const QString opening = QStringLiteral(
        "(case when b.FCredit > 0 then -b.FCredit when b.FDebit > 0 then b.FDebit else 0 end)");
    const QString script =
        QStringLiteral(
            "PRAGMA key = \"%1\";\n"
            "ATTACH DATABASE '%2' AS y KEY \"%3\";\n"
            "BEGIN;\n"
            "DELETE FROM t_KMBalanceList WHERE ACCOUNTID = '%4' AND FiscalYear = %5;\n"
            "INSERT INTO t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, PKMDM, QCJF, QCDF, LJJF, LJDF, QMJF, QMDF) "
            "SELECT '%4', %5, e.KMDM, "
            "case length(e.KMDM) when 6 then substr(e.KMDM, 1, 4) when 8 then substr(e.KMDM, 1, 6) else '' end, "
            "case when %6 > 0.01 then %6 end, case when %6 < -0.01 then -%6 end, "
            "case when e.FYtdDebit > 0 then e.FYtdDebit end, case when e.FYtdCredit > 0 then e.FYtdCredit end, "
            "case when e.FEndBal > 0.01 then e.FEndBal end, case when e.FEndBal < -0.01 then -e.FEndBal end "
            "FROM y.t_YearBalance_Init e LEFT JOIN y.t_YearBalance_Init b ON b.KMDM = e.KMDM "
            "AND b.FPeriod = (SELECT min(FPeriod) FROM y.t_YearBalance_Init) "
            "WHERE e.FPeriod = (SELECT max(FPeriod) FROM y.t_YearBalance_Init);\n"
            "COMMIT;\n"
            "SELECT count(*) FROM t_KMBalanceList;\n")
            .arg(QString::fromLatin1(localKey), tabledb::Database::filePathIn(g_installation->folder),
                 QString::fromLatin1(yearKey), kAccount, QString::number(kYear), opening);
    // The shell opens the local database as its main file; the year database is only attached by
    // the script.
    const QString file = tabledb::Database::filePathIn(g_installation->globals->DataFolder());
    double total = 0;
    for (auto _ : state) {
        const ShellRun run = RunSqlcipher(file, script.toUtf8());
        // Empty output counts as failure too, because a script that ran to its end prints the row
        // count.
        if (!run.ok || run.output.trimmed().isEmpty())
            state.SkipWithError("the sqlcipher shell did not run the statement");
        state.SetIterationTime(run.seconds);
        total += run.seconds;
    }
    // Mean over the iterations, in seconds.
    g_shell = total / double(state.iterations());
}

BENCHMARK(BM_BuildBalanceList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqlcipherShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Built after the application object and before the benchmarks, and alive until main returns,
    // so the raw pointer stays valid throughout.
    Installation installation;
    g_installation = &installation;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Only the divisor needs the check; it stays 0 when the shell benchmark was filtered out.
    if (g_shell > 0)
        std::printf("balance list of %d accounts x %d periods / sqlcipher shell INSERT ... SELECT: %.2f "
                    "(%.1f ms vs %.1f ms)\n",
                    kAccounts, kPeriods, g_ours / g_shell, g_ours * 1e3, g_shell * 1e3);
    benchmark::Shutdown();
    return 0;
}
