// The general ledger of 5,000 accounts over 12 periods and the detail ledger
// of one first-level account over 200,000 voucher lines, each opened on the
// encrypted year folder, against the sqlcipher shell running the same
// statements on the same file in the same run.
#include "DetailLedger.h"
#include "GeneralLedger.h"
#include "ManualTiming.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableSession.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kAccounts = 5000;
constexpr int kPeriods = 12;
constexpr int kVoucherLines = 200000;
double g_general = 0, g_generalShell = 0, g_detail = 0, g_detailShell = 0;

// A year folder in a temporary directory, filled once by the constructor. dir must stay declared
// before path, whose initializer uses it; the directory is deleted along with this object.
struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("2024"));

    Folder()
    {
        TZarnYearFolder folder(path, ZarnSecrets::Current());
        tabledb::Database& db = folder.Create();
        // One transaction spans all the inserts, about 265,000 rows: 5,000 accounts, 60,000
        // balances and 200,000 voucher lines. Committing row by row would make the setup far
        // slower.
        db.startTransaction({QStringLiteral("t_Account_KM"), QStringLiteral("t_YearBalance_Init"),
                             QStringLiteral("t_Account_PZ")});
        // The lengths 4 and 2 match the codes generated below: four digits for the first level and
        // two more for the second.
        db.executeScript(QStringLiteral("insert into t_Account_ZT(FiscalYear, CompanyName, KM1Length, KM2Length) "
                                        "values(2024, '基准企业', 4, 2);"));
        // The statements are prepared once outside the loops; reset and new bindings let them run
        // again for each row.
        tabledb::Query account(db, QStringLiteral("insert into t_Account_KM(KMDM, KMMC) values(:k, :n)"));
        tabledb::Query balance(db, QStringLiteral("insert into t_YearBalance_Init(KMDM, FPeriod, FDebit, FCredit, "
                                                  "FYtdDebit, FYtdCredit, FEndBal) values(:k, :p, :d, :c, :yd, "
                                                  ":yc, :e)"));
        for (int i = 0; i < kAccounts; ++i) {
            // Fifty sub-accounts for each first-level code: i = 0 gives 100100, i = 123 gives
            // 100323 and i = 4999 gives 110049. The zero padding keeps all codes six digits long.
            const QString code = QStringLiteral("%1%2").arg(1001 + i / 50).arg(i % 50, 2, 10, QLatin1Char('0'));
            account.reset();
            account.bind(QStringLiteral("k"), code).bind(QStringLiteral("n"), QStringLiteral("科目%1").arg(i)).exec();
            for (int p = 1; p <= kPeriods; ++p) {
                // The remainder is taken before the division, so amounts run from 0.00 to 99.99.
                // For i = 1 and p = 2 the debit is (7 + 26) / 100 = 0.33, and its year-to-date
                // value below is simply 0.33 * 2 = 0.66, not a sum over periods.
                const double d = (i * 7 + p * 13) % 10000 / 100.0;
                const double c = (i * 11 + p * 3) % 10000 / 100.0;
                balance.reset();
                balance.bind(QStringLiteral("k"), code)
                    .bind(QStringLiteral("p"), p)
                    .bind(QStringLiteral("d"), d)
                    .bind(QStringLiteral("c"), c)
                    .bind(QStringLiteral("yd"), d * p)
                    .bind(QStringLiteral("yc"), c * p)
                    .bind(QStringLiteral("e"), (d - c) * p)
                    .exec();
            }
        }
        // Every voucher line under first-level account 1001, over 50
        // sub-accounts and twelve months.
        tabledb::Query line(db, QStringLiteral("insert into t_Account_PZ(KMDM, pzrq, pztype, pzbh, digest, debitJE, "
                                               "creditJE, AccPeriod, PzMonth, xh) values(:k, :d, '记', :n, :g, :dj, "
                                               ":cj, :p, :m, :x)"));
        for (int n = 0; n < kVoucherLines; ++n) {
            // Everything in a line derives from n. n = 29 gives account 100129, date 2024-06-02,
            // voucher 7, position 1 and a debit of 0.29. Days stop at 28 so that February dates
            // are valid, and odd lines carry a debit, even lines a credit.
            const int month = n % kPeriods + 1;
            line.reset();
            line.bind(QStringLiteral("k"), QStringLiteral("1001%1").arg(n % 50, 2, 10, QLatin1Char('0')))
                .bind(QStringLiteral("d"), QStringLiteral("2024-%1-%2").arg(month, 2, 10, QLatin1Char('0'))
                                               .arg(n % 28 + 1, 2, 10, QLatin1Char('0')))
                .bind(QStringLiteral("n"), QString::number(n / 4))
                .bind(QStringLiteral("g"), QStringLiteral("摘要%1").arg(n))
                .bind(QStringLiteral("dj"), n % 2 ? (n % 9973) / 100.0 : 0.0)
                .bind(QStringLiteral("cj"), n % 2 ? 0.0 : (n % 7919) / 100.0)
                .bind(QStringLiteral("p"), month)
                .bind(QStringLiteral("m"), QString::number(month))
                .bind(QStringLiteral("x"), n % 4)
                .exec();
        }
        db.commit();
    }
};

// Creates the folder on first use and shares it between the benchmarks. The first call is slow, so
// it has to come before the timed part.
Folder& folder()
{
    static Folder f;
    return f;
}

// Runs `sql` in the sqlcipher shell on the folder's file, its rows written
// to /dev/null, or counted: the number of rows it printed.
qsizetype RunShell(const QString& sql, bool count = false)
{
    // Year folders are written with the exchange password.
    const QString key = QString::fromLatin1(tabledb::Session::rawKeyFor(ZarnSecrets::Current().ExportTablePassword));
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {tabledb::Database::filePathIn(folder().path)});
    shell.waitForStarted();
    shell.write(QStringLiteral("PRAGMA key = \"%1\";\n%2%3;\n")
                    .arg(key, count ? QString() : QStringLiteral(".output /dev/null\n"), sql)
                    .toUtf8());
    // End of input is what makes the shell quit; without it the wait below, which has no time
    // limit, would not return.
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    // Errors from the shell are shown only in the counting run, which makes that run the place to
    // notice a wrong key or a bad statement.
    if (count)
        std::fprintf(stderr, "%s", shell.readAllStandardError().constData());
    return count ? shell.readAllStandardOutput().count('\n') : 0;
}

void BM_GeneralLedger(benchmark::State& state)
{
    const QString path = folder().path;
    std::size_t lines = 0;
    g_general = TimeIterations(state, [&] {
        // The folder is opened inside the timed part because the shell, too, opens and unlocks the
        // file on each run.
        TZarnYearFolder year(path, ZarnSecrets::Current());
        lines = BuildGeneralLedger(year.Database(), 1, kPeriods).size();
    });
    state.counters["lines"] = double(lines);
}

void BM_GeneralLedgerShell(benchmark::State& state)
{
    // Builds the folder now in case a filter left out the benchmarks that would have created it
    // earlier.
    folder();
    // The shell gets plain text with no bound values, so the parameters are replaced by literals.
    // They must stay equal to the periods 1 to kPeriods used by BM_GeneralLedger, or the two sides
    // do different work.
    const QString sql =
        GeneralLedgerStatement().replace(QStringLiteral(":B"), QStringLiteral("1")).replace(QStringLiteral(":E"),
                                                                                            QStringLiteral("12"));
    // An untimed run that prints its rows for counting; the timed runs send them to /dev/null.
    state.counters["rows"] = double(RunShell(sql, true));
    g_generalShell = TimeIterations(state, [&] { RunShell(sql); });
}

void BM_DetailLedger(benchmark::State& state)
{
    const QString path = folder().path;
    std::size_t lines = 0;
    g_detail = TimeIterations(state, [&] {
        TZarnYearFolder year(path, ZarnSecrets::Current());
        lines = QueryDetailLedger(year.Database(), QStringLiteral("1001"), 1, kPeriods).size();
    });
    state.counters["lines"] = double(lines);
}

void BM_DetailLedgerShell(benchmark::State& state)
{
    folder();
    // :codeEnd has to be replaced before :code, which is its beginning. The other way round,
    // :codeEnd would turn into '1001'End and break the statement.
    const QString sql = DetailLedgerStatement()
                            .replace(QStringLiteral(":codeEnd"), QStringLiteral("'%1'").arg(CodePrefixEnd(QStringLiteral("1001"))))
                            .replace(QStringLiteral(":code"), QStringLiteral("'1001'"))
                            .replace(QStringLiteral(":B"), QStringLiteral("1"))
                            .replace(QStringLiteral(":E"), QStringLiteral("12"));
    state.counters["rows"] = double(RunShell(sql, true));
    g_detailShell = TimeIterations(state, [&] { RunShell(sql); });
}

BENCHMARK(BM_GeneralLedger)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GeneralLedgerShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DetailLedger)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DetailLedgerShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Both times must be above zero: a benchmark left out by a filter leaves its global at 0, and
    // the ratio would mean nothing.
    if (g_general > 0 && g_generalShell > 0)
        std::printf("general ledger, 5,000 accounts x 12 periods: ours / sqlcipher shell = %.3f (%.1f ms vs %.1f ms), "
                    "goal <= 1.5\n",
                    g_general / g_generalShell, g_general * 1e3, g_generalShell * 1e3);
    if (g_detail > 0 && g_detailShell > 0)
        std::printf("detail ledger, 200,000 voucher lines: ours / sqlcipher shell = %.3f (%.1f ms vs %.1f ms), "
                    "goal <= 1.5\n",
                    g_detail / g_detailShell, g_detail * 1e3, g_detailShell * 1e3);
    benchmark::Shutdown();
    return 0;
}
