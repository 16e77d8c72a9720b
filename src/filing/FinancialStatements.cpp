/*
 * Turns the balance rows of an account set into a flat list of cells for two worksheets. Constant
 * tables say which account codes feed which row; ComputeStatements walks them in order and asks
 * StatementSums for each figure. That class runs one query per sum and works in whole cents, which
 * become a decimal number only when a cell is made. The fiscal year is parsed first, so an
 * unusable one throws before any query runs.
 */
#include "FinancialStatements.h"

#include "Figure.h"
#include "LedgerText.h"
#include "TZarnException.h"
#include "TableQuery.h"

#include <QStringList>

namespace {

// Resolved to a period number in SumOf: First is the inputs' firstPeriod, End their end.
enum class Period { First, End };

// One sum of a statement line, added or subtracted.
// Standard codes are written "1001 1002 1009".
struct Term {
    int sign = 0;  // 0 ends a list of terms
    const char* column = nullptr;
    const char* codes = nullptr;
    Period period = Period::End;
};

// Each figure picks its rule by itself: asset row 13 opens with the usual InitBalance of 1131 but
// closes by its three terms. The arrays are one longer than the most terms in use, so a
// zero-filled Term is left to end the list.
struct BalanceLine {
    int row;
    bool assets;        // columns D/E, else H/I
    // May be null only where both term lists are given, since an empty list falls back to these
    // codes.
    const char* codes;  // the usual rule for both figures
    Term opening[3] = {};  // instead of the usual rule, when given
    Term closing[4] = {};
};

struct IncomeLine {
    int row;
    const char* codes;
};

// Assets first, then liabilities and equity, as the statement is filled.
const BalanceLine kBalanceLines[] = {
    {8, true, "1001 1002 1009"},
    {9, true, nullptr, {{1, "InitBalance", "1101", Period::First}, {-1, "InitBalance", "1102", Period::First}},
     {{1, "FEndBal", "1101", Period::End}, {-1, "FEndBal", "1102", Period::End}}},
    {10, true, "1111"},
    {11, true, "1121"},
    {12, true, "1122"},
    {13, true, "1131", {},
     {{1, "FDebit", "1131", Period::End}, {1, "FDebit", "2131", Period::End}, {-1, "FEndBal", "1141", Period::End}}},
    {14, true, "1133"},
    {15, true, "1151", {}, {{1, "FDebit", "1151", Period::End}, {1, "FDebit", "2121", Period::End}}},
    {16, true, "1161"},
    {18, true, "1301"},
    {20, true, "1911"},
    {23, true, "1401"},
    {24, true, "1402"},
    {27, true, "1501"},
    {28, true, "1502"},
    {30, true, "1505"},
    {32, true, "1601"},
    {33, true, "1603"},
    {34, true, "1701"},
    {37, true, "1801"},
    {38, true, "1901"},
    {43, true, nullptr, {{1, "FCredit", "2341", Period::First}}, {{1, "FCredit", "2341", Period::End}}},
    {8, false, "2101"},
    {9, false, "2111"},
    // Rows 10 and 11 close like their asset counterparts, rows 15 and 13:
    // the credit figures of the line's own account and of its counterpart.
    {10, false, "2121", {}, {{1, "FCredit", "2121", Period::End}, {1, "FCredit", "1151", Period::End}}},
    {11, false, "2131", {}, {{1, "FCredit", "2131", Period::End}, {1, "FCredit", "1131", Period::End}}},
    {12, false, "2151"},
    {13, false, "2153"},
    {14, false, "2161"},
    {15, false, "2171"},
    {16, false, "2176"},
    {17, false, "2181"},
    {18, false, "2191"},
    {19, false, "2211"},
    {21, false, "2201"},
    {25, false, "2301"},
    {26, false, "2311"},
    {27, false, "2321"},
    {28, false, "2331"},
    {32, false, nullptr, {{1, "FYtdDebit", "2341", Period::First}}, {{1, "FYtdDebit", "2341", Period::End}}},
    {36, false, "3101"},
    {37, false, "3103"},
    {39, false, "3111"},
    {40, false, "3121"},
    {41, false, "312103"},
    {42, false, "314115"},
};

// Codes sharing a string are added into one figure. All have four digits, so the first-level
// filter in Sum applies to every line here.
const IncomeLine kIncomeLines[] = {
    {7, "5101 6001"},  {8, "5401 6401"},  {9, "5402"},          {11, "5102 6051"},
    {12, "5501"},         {13, "5502 6602"}, {14, "5503 6603"}, {16, "5201 6111"},
    {17, "5203"},         {18, "5301 6301"}, {19, "5601 6711"}, {21, "5701"},
};

// Keeps references to the database and the inputs, so both must outlive it.
class StatementSums {
public:
    StatementSums(tabledb::Database& folder, const StatementInputs& inputs) : folder_(folder), inputs_(inputs) {}

    // Sums of `columns` over the accounts matched to `codes` in `period`.
    // First-level accounts only, so that parents and sub-accounts do not
    // count twice; the six-digit standard codes take accounts of any level.
    std::vector<qint64> Sum(const QStringList& columns, const char* codes, int period)
    {
        const QStringList standard = QString::fromLatin1(codes).split(QLatin1Char(' '));
        QStringList sums, matches;
        for (const QString& column : columns)
            sums << QStringLiteral("SUM(%1)").arg(column);
        // True only if every code has six digits: "312103" drops the length filter, "1001 1002
        // 1009" keeps it. One shorter code in a mixed list would put the filter on all of them.
        bool anyLevel = true;
        for (int i = 0; i < standard.size(); ++i) {
            matches << QStringLiteral(":c%1").arg(i);
            anyLevel = anyLevel && standard[i].size() == 6;
        }
        // Column names are spliced into the SQL and must come from constants; codes and numbers
        // are bound. IN takes a balance row once, even if several account rows match it.
        QString sql = QStringLiteral("SELECT %1 FROM t_YearBalance_Init WHERE KMDM IN (SELECT KMDM FROM t_Account_KM "
                                     "WHERE BZKMDM IN (%2)) AND FPeriod = :P")
                          .arg(sums.join(QStringLiteral(", ")), matches.join(QStringLiteral(", ")));
        if (!anyLevel)
            sql += QStringLiteral(" AND LENGTH(KMDM) = :N");
        tabledb::Query query(folder_, sql);
        for (int i = 0; i < standard.size(); ++i)
            query.bind(QStringLiteral("c%1").arg(i), standard[i]);
        query.bind(QStringLiteral("P"), period);
        if (!anyLevel)
            query.bind(QStringLiteral("N"), inputs_.firstLevelLength);
        // One entry per column, in the order asked for; they stay 0 if no row comes back.
        std::vector<qint64> result(std::size_t(columns.size()), 0);
        if (query.next()) {
            // Before "::", Figure means the outside scope, not this class's method, because that
            // lookup skips functions.
            for (int i = 0; i < columns.size(); ++i)
                result[std::size_t(i)] = AmountCents(Figure::StoredNumber(query.value(i)));
        }
        return result;
    }

    // The figure of a line: its terms, or the usual sum of `column` for its
    // codes when it has none.
    qint64 Figure(const Term* terms, const char* codes, const char* column, Period period)
    {
        // With terms given, the `codes`, `column` and `period` arguments go unused: each term
        // brings its own.
        if (terms[0].sign == 0)
            return SumOf(column, codes, period);
        // Each sum is already in cents, so adding and subtracting them is exact.
        qint64 total = 0;
        for (const Term* term = terms; term->sign != 0; ++term)
            total += term->sign * SumOf(term->column, term->codes, term->period);
        return total;
    }

private:
    qint64 SumOf(const char* column, const char* codes, Period period)
    {
        const int p = period == Period::First ? inputs_.firstPeriod : inputs_.end;
        // The result has as many entries as columns, so with one column front() exists.
        return Sum({QLatin1String(column)}, codes, p).front();
    }

    tabledb::Database& folder_;
    const StatementInputs& inputs_;
};

StatementCell Number(int sheet, int row, int column, qint64 cents)
{
    StatementCell cell;
    cell.sheet = sheet;
    cell.row = row;
    cell.column = column;
    // 123456 cents become 1234.56.
    cell.number = double(cents) / 100.0;
    return cell;
}

StatementCell Text(int sheet, int row, int column, const QString& text)
{
    StatementCell cell;
    cell.sheet = sheet;
    cell.row = row;
    cell.column = column;
    cell.isText = true;
    cell.text = text;
    return cell;
}

} // namespace

int DaysOfMonth(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // 2008 and 2000 give 29, 1900 gives 28: a century year must divide by 400.
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

QString StatementDateLine(int year, int begin, int end)
{
    // The first arg() fills both %1 markers, and the later ones take the next lowest marker in
    // turn, so the call order matters.
    return QStringLiteral("%1年%2月01日 至 %1年%3月%4日").arg(year).arg(begin).arg(end).arg(DaysOfMonth(year, end));
}

std::vector<StatementCell> ComputeStatements(tabledb::Database& folder, const StatementInputs& inputs)
{
    bool ok = false;
    // Surrounding blanks are allowed: " 2008 " gives 2008.
    const int year = inputs.fiscalYear.trimmed().toInt(&ok);
    if (!ok || inputs.fiscalYear.trimmed().isEmpty())
        throw TZarnException(QStringLiteral("帐套没有会计年度，无法导出财务报表"));
    const QString dateLine = StatementDateLine(year, inputs.begin, inputs.end);
    const QString company = QStringLiteral("纳税人名称：") + inputs.companyName;
    StatementSums sums(folder, inputs);
    std::vector<StatementCell> cells;
    cells.push_back(Text(1, 3, 2, dateLine));
    cells.push_back(Text(1, 5, 2, company));
    for (const BalanceLine& line : kBalanceLines) {
        // The column and period named here count only for a figure without terms of its own.
        const qint64 opening = sums.Figure(line.opening, line.codes, "InitBalance", Period::First);
        const qint64 closing = sums.Figure(line.closing, line.codes, "FEndBal", Period::End);
        // Column D or H takes the opening figure, the next one, E or I, the closing.
        const int column = line.assets ? 4 : 8;
        // Each figure is tested alone, so a line may yield two cells, one or none.
        if (opening != 0)
            cells.push_back(Number(1, line.row, column, opening));
        if (closing != 0)
            cells.push_back(Number(1, line.row, column + 1, closing));
    }
    cells.push_back(Text(2, 3, 2, dateLine));
    cells.push_back(Text(2, 5, 2, company));
    for (const IncomeLine& line : kIncomeLines) {
        // One query serves both columns: figures[0] is FDebit for column D, figures[1] FYtdDebit
        // for column E. Unlike the balance sheet, zeros are written too.
        const std::vector<qint64> figures =
            sums.Sum({QStringLiteral("FDebit"), QStringLiteral("FYtdDebit")}, line.codes, inputs.end);
        cells.push_back(Number(2, line.row, 4, figures[0]));
        cells.push_back(Number(2, line.row, 5, figures[1]));
    }
    return cells;
}
