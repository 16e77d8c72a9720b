#pragma once

#include "TBooksChanges.h"
#include "TZarnExpQueries.h"

#include <QString>
#include <optional>

// What the form editor needs of the exchange data module: the statement
// runners on the local database, and the account's year folders of
// bookkeeping tables (data/<account>/<fiscal year>). Year folders are named by
// account and year; callers never build their paths.
class TZarnExpData : public TZarnExpQueries {
public:
    struct PeriodRange {
        int Begin = 0;
        int End = 0;
    };

    // Points the exchange database at a year folder; false (and the database
    // closed) when the folder holds no tables.
    virtual bool OpenDatabaseAt(const QString& folder) = 0;
    // The folder of an account's fiscal year, without a trailing separator.
    virtual QString YearFolder(const QString& accountId, int fiscalYear) const = 0;
    // Whether the account's year folder holds `table` (for instance
    // "t_Account_KM" or "t_SetTableShow"); false for a missing folder.
    virtual bool YearFolderHasTable(const QString& accountId, int fiscalYear, const QString& table) = 0;
    // The trimmed name (KMMC) of an account code in the year folder's chart of
    // accounts; empty when the code, the table or the folder is missing.
    virtual QString GetAccountName(const QString& accountId, int fiscalYear, const QString& kmdm) = 0;
    // The first and last accounting period of the year folder's balances;
    // none when the folder holds no balance rows.
    virtual std::optional<PeriodRange> GetPeriodRange(const QString& accountId, int fiscalYear) = 0;
    // The number of a fetch rule's latest history entry; 0 without one.
    virtual int GetLastRuleHistoryNo(const QString& ruleId) = 0;

    // Where the windows that show an account's books hear that the books of
    // a year changed; the store says so after each change.
    TBooksChanges& Books() { return books_; }

    // The process's exchange data module, registered at start-up; else null.
    static TZarnExpData* Instance();
    static void SetInstance(TZarnExpData* instance);

private:
    TBooksChanges books_;
};
