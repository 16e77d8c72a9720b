// Building the yearly balance list of an account from a year folder.
#include "TZarnDM_Exp.h"

#include "Figure.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <optional>

namespace {

// Amounts within a cent of zero are no balance.
constexpr double kThreshold = 0.01;

struct FirstPeriod {
    double debit = 0;
    double credit = 0;
};

struct BalanceRow {
    QString kmdm;
    QString pkmdm;
    // An unset value is written as null. readBalances sets at most one of qcjf and qcdf and at
    // most one of qmjf and qmdf, since each pair is the debit or credit side of a single signed
    // balance; ljjf and ljdf are independent and may both be set.
    std::optional<double> qcjf, qcdf, ljjf, ljdf, qmjf, qmdf;
};

QVariant amount(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Compares the paths as text after cleaning them and making them absolute, so "a/b/../c" equals
// "a/c", but a symbolic link does not equal its target.
bool sameFolder(const QString& a, const QString& b)
{
    return QFileInfo(QDir::cleanPath(a)).absoluteFilePath() == QFileInfo(QDir::cleanPath(b)).absoluteFilePath();
}

// Everything the build needs of the folder, read before anything is written.
std::vector<BalanceRow> readBalances(tabledb::Database& folder, int year)
{
    // Without a settings row for the year the lengths stay zero, and ParentAccountCode then gives
    // each code an empty parent.
    int lengths[7] = {};
    {
        tabledb::Query query(folder, QStringLiteral("select KM1Length, KM2Length, KM3Length, KM4Length, KM5Length, "
                                                    "KM6Length, KM7Length from t_Account_ZT where FiscalYear = :year"));
        query.bind(QStringLiteral("year"), year);
        if (query.next()) {
            for (int i = 0; i < 7; ++i)
                lengths[i] = query.value(i).toInt();
        }
    }
    int begin = 0;
    int end = 0;
    {
        tabledb::Query query(folder, QStringLiteral("select max(FPeriod) as EndPeriod, min(FPeriod) as BgnPeriod "
                                                    "from t_YearBalance_Init"));
        // No periods means no rows; writeBalanceList then still clears the account's old figures
        // for the year.
        if (!query.next() || query.value(0).isNull())
            return {};
        end = query.value(0).toInt();
        begin = query.value(1).toInt();
    }
    QHash<QString, FirstPeriod> first;
    {
        tabledb::Query query(folder, QStringLiteral("select KMDM, FDebit, FCredit from t_YearBalance_Init "
                                                    "where FPeriod = :period"));
        query.bind(QStringLiteral("period"), begin);
        while (query.next()) {
            const QString kmdm = query.value(0).toString();
            // The first row of an account counts, as a lookup by code finds it.
            if (!first.contains(kmdm))
                first.insert(kmdm, {Figure::StoredNumber(query.value(1)), Figure::StoredNumber(query.value(2))});
        }
    }
    std::vector<BalanceRow> rows;
    tabledb::Query query(folder, QStringLiteral("select KMDM, FYtdDebit, FYtdCredit, FEndBal from t_YearBalance_Init "
                                                "where FPeriod = :period order by KMDM"));
    // Rows come from the last period, so an account present just in the first one gets no row, and
    // one absent from the first has no opening amount.
    query.bind(QStringLiteral("period"), end);
    while (query.next()) {
        BalanceRow row;
        row.kmdm = query.value(0).toString();
        row.pkmdm = ParentAccountCode(row.kmdm, lengths);
        if (auto it = first.constFind(row.kmdm); it != first.cend()) {
            // Credit wins when both sides carry an amount.
            double opening = 0;
            // Debit 100 with credit 30 ends as -30 and is stored as qcdf 30. A lone debit of 0.005
            // is below the threshold and leaves both sides unset.
            if (it->debit > 0)
                opening = it->debit;
            if (it->credit > 0)
                opening = -it->credit;
            if (opening > kThreshold)
                row.qcjf = opening;
            else if (opening < -kThreshold)
                row.qcdf = -opening;
        }
        // The year-to-date totals are tested against zero, not the threshold: 0.005 is kept, while
        // zero and negative totals stay unset.
        if (const double debit = Figure::StoredNumber(query.value(1)); debit > 0)
            row.ljjf = debit;
        if (const double credit = Figure::StoredNumber(query.value(2)); credit > 0)
            row.ljdf = credit;
        // The sign picks the side: 250 becomes qmjf 250, and -250 becomes qmdf 250.
        const double closing = Figure::StoredNumber(query.value(3));
        if (closing > kThreshold)
            row.qmjf = closing;
        else if (closing < -kThreshold)
            row.qmdf = -closing;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Replaces the account's figures of the year with `rows`.
void writeBalanceList(tabledb::Database& local, const QString& accountId, int year,
                      const std::vector<BalanceRow>& rows)
{
    // An import that already holds a transaction on the local database
    // builds inside it, so its rows and the balance list commit together.
    const bool own = !local.inTransaction();
    if (own)
        local.startTransaction({QStringLiteral("t_KMBalanceList")});
    try {
        // A re-import must not keep figures the new data no longer carries.
        tabledb::Query reset(local, QStringLiteral(
            "update t_KMBalanceList set QCJF = null, QCDF = null, LJJF = null, LJDF = null, QMJF = null, "
            "QMDF = null where ACCOUNTID = :ACCOUNTID and FiscalYear = :FiscalYear"));
        // The rows stay and keep their PKMDM; just the six amounts become null.
        reset.bind(QStringLiteral("ACCOUNTID"), accountId).bind(QStringLiteral("FiscalYear"), year).exec();

        tabledb::Query update(local, QStringLiteral(
            "update t_KMBalanceList set PKMDM = :PKMDM, QCJF = :QCJF, QCDF = :QCDF, LJJF = :LJJF, LJDF = :LJDF, "
            "QMJF = :QMJF, QMDF = :QMDF where ACCOUNTID = :ACCOUNTID and FiscalYear = :FiscalYear and KMDM = :KMDM"));
        tabledb::Query insert(local, QStringLiteral(
            "insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, PKMDM, QCJF, QCDF, LJJF, LJDF, QMJF, QMDF) "
            "values(:ACCOUNTID, :FiscalYear, :KMDM, :PKMDM, :QCJF, :QCDF, :LJJF, :LJDF, :QMJF, :QMDF)"));
        for (const BalanceRow& row : rows) {
            // The update runs first, and the insert follows when it touched no row. Both
            // statements use the same parameter names, so one chain of binds serves them. If a
            // code occurs twice in rows, the later one overwrites the earlier.
            for (tabledb::Query* query : {&update, &insert}) {
                query->reset();
                query->bind(QStringLiteral("ACCOUNTID"), accountId)
                    .bind(QStringLiteral("FiscalYear"), year)
                    .bind(QStringLiteral("KMDM"), row.kmdm)
                    .bind(QStringLiteral("PKMDM"), row.pkmdm)
                    .bind(QStringLiteral("QCJF"), amount(row.qcjf))
                    .bind(QStringLiteral("QCDF"), amount(row.qcdf))
                    .bind(QStringLiteral("LJJF"), amount(row.ljjf))
                    .bind(QStringLiteral("LJDF"), amount(row.ljdf))
                    .bind(QStringLiteral("QMJF"), amount(row.qmjf))
                    .bind(QStringLiteral("QMDF"), amount(row.qmdf));
                if (query->exec() > 0)
                    break;
            }
        }
        if (own)
            local.commit();
    } catch (...) {
        if (own)
            local.rollback();
        throw;
    }
}

} // namespace

QString ParentAccountCode(const QString& code, const int (&lengths)[7])
{
    // With lengths {4, 2, 2, 0, 0, 0, 0}, "10020103" has 8 characters: at the first level sum is 4
    // and 8 exceeds 4 + 2; at the second sum is 6 and 8 fits 6 + 2, so the parent is "100201".
    // "1001" is no longer than the first sum and gives an empty parent. A code need not fill its
    // level: "10020" gives "1002".
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        if (lengths[i] <= 0)
            continue;
        sum += lengths[i];
        if (sum < code.size() && code.size() <= sum + lengths[i + 1])
            return code.left(sum);
    }
    return {};
}

void TZarnDM_Exp::BuildBalanceList(const QString& fiscalYear, const QString& folderPath)
{
    const int year = TZarnYearFolder::ParseYear(fiscalYear);
    const QString accountId = globals_.CurrentAccountId;
    // Only the current account's own year folder feeds its balance list.
    if (!sameFolder(folderPath, TZarnYearFolder::PathFor(globals_, accountId, fiscalYear)))
        throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
    TZarnYearFolder folder(folderPath, secrets_);
    if (!folder.HasTable(QStringLiteral("t_Account_ZT")) || !folder.HasTable(QStringLiteral("t_YearBalance_Init")))
        throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
    // Reading is finished and the folder closed before the local database is touched, so a failed
    // read leaves the old balance list as it was.
    const std::vector<BalanceRow> rows = readBalances(folder.Database(), year);
    folder.Close();
    writeBalanceList(local_, accountId, year, rows);
}

void TZarnDM_Exp::BuildBalanceList(const QString& fiscalYear, tabledb::Database& yearData)
{
    const int year = TZarnYearFolder::ParseYear(fiscalYear);
    if (!yearData.tableExists(QStringLiteral("t_Account_ZT")) ||
        !yearData.tableExists(QStringLiteral("t_YearBalance_Init")))
        throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
    // readBalances completes before writeBalanceList is entered, so a failed read writes nothing.
    // Whose data this is goes unchecked here: the caller has to pass the current account's year.
    writeBalanceList(local_, globals_.CurrentAccountId, year, readBalances(yearData, year));
}
