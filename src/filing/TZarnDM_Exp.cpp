/*
 * Runs SQL on the local database and looks up facts in year folders, which are table databases
 * kept per account and fiscal year. FolderWith opens a folder on first use and caches it in
 * folders_ by path; the name and period lookups go through it. The exchange database is a separate
 * single slot, exchange_, replaced by OpenDatabaseAt. CloseYearFolders empties both, so pointers
 * obtained from either must not be kept across it. Copying standard codes opens its own folder or
 * works on the caller's database.
 */
#include "TZarnDM_Exp.h"

#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "YearFolderSchema.h"

#include <QDir>

namespace {

void bindAll(tabledb::Query& query, const QVariantMap& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bind(it.key(), it.value());
}

} // namespace

TZarnDM_Exp::TZarnDM_Exp(tabledb::Database& local, const TZarnGlobals& globals, const ZarnSecrets& secrets)
    : local_(local), globals_(globals), secrets_(secrets)
{
    local_.executeScript(LocalExchangeSchemaScript());
}

TZarnDM_Exp::~TZarnDM_Exp() = default;

std::vector<QVariantMap> TZarnDM_Exp::Open(const QString& sql, const QVariantMap& params)
{
    tabledb::Query query(local_, sql);
    bindAll(query, params);
    std::vector<QVariantMap> rows;
    // The rows are copied out, so the statement has ended before the caller runs its next one.
    while (query.next())
        rows.push_back(query.row());
    return rows;
}

int TZarnDM_Exp::Execute(const QString& sql, const QVariantMap& params)
{
    tabledb::Query query(local_, sql);
    bindAll(query, params);
    return query.exec();
}

bool TZarnDM_Exp::OpenDatabaseAt(const QString& folder)
{
    // The old folder is released first, so after a false result or an exception ExchangeDatabase
    // gives null, not the earlier folder.
    exchange_.reset();
    auto yearFolder = std::make_unique<TZarnYearFolder>(folder, secrets_);
    // A folder without a table file has nothing to open; the caller hears
    // false as for a missing folder.
    if (!yearFolder->Exists())
        return false;
    yearFolder->Database();
    exchange_ = std::move(yearFolder);
    return true;
}

tabledb::Database* TZarnDM_Exp::ExchangeDatabase()
{
    return exchange_ ? &exchange_->Database() : nullptr;
}

void TZarnDM_Exp::CloseYearFolders()
{
    exchange_.reset();
    folders_.clear();
}

QString TZarnDM_Exp::YearFolder(const QString& accountId, int fiscalYear) const
{
    return TZarnYearFolder::PathFor(globals_, accountId, QString::number(fiscalYear));
}

TZarnYearFolder* TZarnDM_Exp::FolderWith(const QString& accountId, int fiscalYear, const QString& table)
{
    // No account (or one whose ID is no folder name) has no year folders, and
    // a damaged table file offers nothing to look up; building the balance
    // list is where such a folder is reported.
    try {
        const QString path = YearFolder(accountId, fiscalYear);
        // The lookup leaves a null entry when construction throws, so the next call for this path
        // tries again.
        auto& folder = folders_[path];
        if (!folder)
            folder = std::make_unique<TZarnYearFolder>(path, secrets_);
        return folder->HasTable(table) ? folder.get() : nullptr;
    } catch (const TZarnException&) {
        return nullptr;
    }
}

bool TZarnDM_Exp::YearFolderHasTable(const QString& accountId, int fiscalYear, const QString& table)
{
    return FolderWith(accountId, fiscalYear, table) != nullptr;
}

QString TZarnDM_Exp::GetAccountName(const QString& accountId, int fiscalYear, const QString& kmdm)
{
    TZarnYearFolder* folder = FolderWith(accountId, fiscalYear, QStringLiteral("t_Account_KM"));
    if (!folder)
        return {};
    tabledb::Query query(folder->Database(), QStringLiteral("select KMMC from t_Account_KM where KMDM = :KMDM"));
    query.bind(QStringLiteral("KMDM"), kmdm);
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

std::optional<TZarnExpData::PeriodRange> TZarnDM_Exp::GetPeriodRange(const QString& accountId, int fiscalYear)
{
    TZarnYearFolder* folder = FolderWith(accountId, fiscalYear, QStringLiteral("t_YearBalance_Init"));
    if (!folder)
        return std::nullopt;
    tabledb::Query query(folder->Database(), QStringLiteral("select max(FPeriod) as EndPeriod, min(FPeriod) as "
                                                            "BgnPeriod from t_YearBalance_Init"));
    // An aggregate without grouping returns one row even for an empty table, so the null maximum
    // is what shows that there are no periods.
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    // Column 1 is the minimum and column 0 the maximum: periods 1 to 12 give {1, 12}.
    return PeriodRange{query.value(1).toInt(), query.value(0).toInt()};
}

int TZarnDM_Exp::GetLastRuleHistoryNo(const QString& ruleId)
{
    tabledb::Query query(local_,
                         QStringLiteral("select max(xh) as xh from t_KMBalanceList_Rule_History where RuleID = :RuleID"));
    query.bind(QStringLiteral("RuleID"), ruleId);
    if (!query.next())
        return 1;
    return query.value(0).toInt();
}

int TZarnDM_Exp::CopyStandardCodesToYearFolder(const QString& folderPath)
{
    // This folder object is local to the call and not taken from folders_, so it is gone when the
    // call returns.
    TZarnYearFolder folder(folderPath, secrets_);
    if (!folder.HasTable(QStringLiteral("t_Account_KM")))
        throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
    return CopyStandardCodesToYearFolder(folder.Database());
}

int TZarnDM_Exp::CopyStandardCodesToYearFolder(tabledb::Database& database)
{
    if (!database.tableExists(QStringLiteral("t_Account_KM")))
        throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
    struct Codes {
        QString kmdm, bzkmdm, kjzddm;
    };
    // The local rows are all collected first, so the local query is finished before the target's
    // transaction starts.
    std::vector<Codes> codes;
    {
        tabledb::Query query(local_, QStringLiteral("select KMDM, BZKMDM, KJZDDM from t_Account_KM "
                                                    "where AccountID = :AccountID"));
        query.bind(QStringLiteral("AccountID"), globals_.CurrentAccountId);
        while (query.next())
            codes.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    // A transaction that is already open belongs to the caller, who then also has to commit it, or
    // roll it back after an exception.
    const bool own = !database.inTransaction();
    if (own)
        database.startTransaction({QStringLiteral("t_Account_KM")});
    int changed = 0;
    try {
        // Null and empty text compare as equal, and rows that already match are left out, so the
        // count covers real changes and a repeated run on the same data gives 0. An empty local
        // code still replaces a filled one.
        tabledb::Query update(database, QStringLiteral(
            "update t_Account_KM set BZKMDM = :BZKMDM, KJZDDM = :KJZDDM where KMDM = :KMDM and "
            "(ifnull(BZKMDM, '') <> ifnull(:BZKMDM, '') or ifnull(KJZDDM, '') <> ifnull(:KJZDDM, ''))"));
        for (const Codes& code : codes) {
            update.reset();
            update.bind(QStringLiteral("KMDM"), code.kmdm)
                .bind(QStringLiteral("BZKMDM"), code.bzkmdm)
                .bind(QStringLiteral("KJZDDM"), code.kjzddm);
            changed += update.exec();
        }
        if (own)
            database.commit();
    } catch (...) {
        if (own)
            database.rollback();
        throw;
    }
    return changed;
}
