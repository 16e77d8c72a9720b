/*
 * Reads a year folder's account set, periods and balances, and turns one period's balance rows
 * into ledger lines. BuildGeneralLedger runs the text from GeneralLedgerStatement and reads its
 * columns by position, so the two must change together. Amounts are split into debit and credit
 * fields, and one that is not to be shown leaves its optional empty.
 */
#include "GeneralLedger.h"

#include "Figure.h"
#include "TableQuery.h"

namespace {

// Amounts within a cent of zero are not shown.
constexpr double kThreshold = 0.01;

} // namespace

GeneralLedgerState LoadGeneralLedgerState(tabledb::Database& folder)
{
    GeneralLedgerState state;
    {
        tabledb::Query query(folder, QStringLiteral("SELECT FiscalYear, CompanyName, KM1Length FROM t_Account_ZT"));
        if (query.next()) {
            state.fiscalYear = query.value(0).toString().trimmed();
            state.companyName = query.value(1).toString();
            // A length that is not a number leaves the default of 4.
            bool ok = false;
            const int length = query.value(2).toString().trimmed().toInt(&ok);
            if (ok)
                state.firstLevelLength = length;
        }
    }
    // The cast folds texts such as "1" and "01" into one period and sorts by number, so 10 follows
    // 9 and the front is the lowest.
    tabledb::Query periods(folder, QStringLiteral("SELECT DISTINCT CAST(FPeriod AS Int) AS FPeriod FROM "
                                                  "t_YearBalance_Init WHERE FPeriod IS NOT NULL ORDER BY 1"));
    while (periods.next())
        state.periods << QString::number(periods.value(0).toLongLong());
    if (!state.periods.isEmpty())
        state.firstPeriod = state.periods.front();
    return state;
}

// The left join keeps an account without a row in period :B; HasOpening is then 0. Joining on a
// single rowid gives one line per end row even when the opening period holds the code twice.
QString GeneralLedgerStatement()
{
    // One pass over the end period's rows; the account name and the opening
    // row are the first rows of their look-ups, as a row-by-row reading
    // takes them.
    return QStringLiteral(
        "SELECT e.KMDM, (SELECT k.KMMC FROM t_Account_KM k WHERE k.KMDM = e.KMDM LIMIT 1) AS KMMC, "
        "b.rowid IS NOT NULL AS HasOpening, b.FDebit, b.FCredit, e.FYtdDebit, e.FYtdCredit, e.FEndBal "
        "FROM t_YearBalance_Init e LEFT JOIN t_YearBalance_Init b ON b.rowid = "
        "(SELECT o.rowid FROM t_YearBalance_Init o WHERE o.KMDM = e.KMDM AND o.FPeriod = :B LIMIT 1) "
        "WHERE e.FPeriod = :E ORDER BY e.KMDM");
}

std::vector<GeneralLedgerLine> BuildGeneralLedger(tabledb::Database& folder, int begin, int end)
{
    std::vector<GeneralLedgerLine> lines;
    tabledb::Query query(folder, GeneralLedgerStatement());
    query.bind(QStringLiteral("B"), begin).bind(QStringLiteral("E"), end);
    while (query.next()) {
        GeneralLedgerLine line;
        line.code = query.value(0).toString();
        line.name = query.value(1).toString();
        if (query.value(2).toBool()) {
            // Credit wins when both sides are positive.
            double opening = 0;
            if (Figure::StoredNumber(query.value(3)) > 0)
                opening = Figure::StoredNumber(query.value(3));
            if (Figure::StoredNumber(query.value(4)) > 0)
                opening = -Figure::StoredNumber(query.value(4));
            // A debit of 500 fills openingDebit with 500; a credit of 300 arrives as -300 and
            // fills openingCredit with 300.
            if (opening > kThreshold)
                line.openingDebit = opening;
            else if (opening < -kThreshold)
                line.openingCredit = -opening;
        }
        if (Figure::StoredNumber(query.value(5)) > 0)
            line.ytdDebit = Figure::StoredNumber(query.value(5));
        if (Figure::StoredNumber(query.value(6)) > 0)
            line.ytdCredit = Figure::StoredNumber(query.value(6));
        // The closing balance is one signed column: -250.5 goes to closingCredit as 250.5, and
        // 0.005 to neither side.
        const double closing = Figure::StoredNumber(query.value(7));
        if (closing > kThreshold)
            line.closingDebit = closing;
        else if (closing < -kThreshold)
            line.closingCredit = -closing;
        lines.push_back(std::move(line));
    }
    return lines;
}
