#pragma once

#include "TZarnExpData.h"
#include "ZarnSecrets.h"

#include <QString>
#include <map>
#include <memory>

class TZarnGlobals;
class TZarnYearFolder;

namespace tabledb {
class Database;
}

// The exchange data module: the statement runners on the local database, the
// exchange database ZarnDBExp (open on at most one year folder at a time) and
// the yearly balance list built from a year folder. Used on the GUI thread only.
class TZarnDM_Exp : public TZarnExpData {
public:
    TZarnDM_Exp(tabledb::Database& local, const TZarnGlobals& globals, const ZarnSecrets& secrets);
    ~TZarnDM_Exp() override;

    // Statement runners on the local database.
    std::vector<QVariantMap> Open(const QString& sql, const QVariantMap& params) override;
    int Execute(const QString& sql, const QVariantMap& params) override;

    bool OpenDatabaseAt(const QString& folder) override;
    // The exchange database while it is open on a year folder, else null.
    tabledb::Database* ExchangeDatabase();
    // Closes the exchange database and every year folder the module holds
    // open; callers do this before copying, replacing or deleting table files.
    void CloseYearFolders();

    QString YearFolder(const QString& accountId, int fiscalYear) const override;
    bool YearFolderHasTable(const QString& accountId, int fiscalYear, const QString& table) override;
    QString GetAccountName(const QString& accountId, int fiscalYear, const QString& kmdm) override;
    std::optional<PeriodRange> GetPeriodRange(const QString& accountId, int fiscalYear) override;
    int GetLastRuleHistoryNo(const QString& ruleId) override;

    // Fills the current account's rows of t_KMBalanceList for the year from
    // the year folder. The figures of the account and year are reset first, so
    // an account whose amounts vanished from a re-import keeps none; the whole
    // build is one transaction (the caller's, when one is active). Throws
    // TZarnException for a year that is not a number or a folder that is not
    // the current account's year folder with balance tables; nothing is
    // written then.
    void BuildBalanceList(const QString& fiscalYear, const QString& folder);
    // The same from the year's data still being written by an import, before
    // its folder is swapped in: read in the import's own transaction.
    void BuildBalanceList(const QString& fiscalYear, tabledb::Database& yearData);
    // The folder's accounts take the matched standard code and accounting
    // system of the current account's local chart rows with the same code.
    // Gives the number of accounts changed.
    int CopyStandardCodesToYearFolder(const QString& folder);
    // The same on an open year-folder database, inside its transaction when
    // one is active.
    int CopyStandardCodesToYearFolder(tabledb::Database& yearData);

    tabledb::Database& Local() { return local_; }

private:
    // The account's year folder when it holds `table`, else null.
    TZarnYearFolder* FolderWith(const QString& accountId, int fiscalYear, const QString& table);

    tabledb::Database& local_;
    const TZarnGlobals& globals_;
    ZarnSecrets secrets_;
    std::unique_ptr<TZarnYearFolder> exchange_;
    // Year folders read for names and periods, kept open between calls.
    std::map<QString, std::unique_ptr<TZarnYearFolder>> folders_;
};

// The parent code of an account code under the segment lengths of its account
// set: the code cut at the end of the level above it; empty for a first-level
// code or a code that fits no level.
QString ParentAccountCode(const QString& code, const int (&lengths)[7]);
