#pragma once

#include "TListRule.h"

#include <QString>
#include <map>
#include <memory>

class TZarnExpData;

// The cell fetch rules of forms and their numbered history, kept in the local
// database through the exchange data module.
class TZarnBalanceRules {
public:
    explicit TZarnBalanceRules(TZarnExpData& exp) : exp_(exp) {}

    // "account.year.formType.sheet.cell", the key of a rule in the editor.
    static QString RuleKey(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                           const QString& cellXY);
    static QString RuleKey(const TListRule& rule);

    // Rules need the chart of accounts of the account's year folder.
    bool CanFetch(const QString& accountId, int fiscalYear);
    // The stored rule of a cell with the lines of its latest history entry,
    // or a new single-cell rule.
    std::unique_ptr<TListRule> LoadRule(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                                        const QString& cellXY);
    // Stores the rule's settings (and the form type's standard rule when
    // asked). Throws TZarnException before writing when the rule's account
    // does not exist.
    void SaveRule(const TListRule& rule);
    // Adds a history entry when the stored settings or the amount differ from
    // the latest one (else refreshes its remark and time), then stores the
    // rule's lines under it.
    void SaveRuleHistory(TListRule& rule);
    // SaveRule and SaveRuleHistory for every rule in key order; the map is
    // emptied once all are stored.
    void SaveRules(std::map<QString, std::unique_ptr<TListRule>>& rules);
    // Deletes the cell's rule with its history.
    void DeleteRule(const QString& accountId, int fiscalYear, int formType, int sheetIndex, const QString& cellXY);
    // The ID of the cell's active rule; empty without one.
    QString FindRuleId(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                       const QString& cellXY);
    // Every balance line of the account and year by code, names from the
    // year folder's chart of accounts.
    std::map<QString, TKMBalanceList> LoadBalances(const QString& accountId, int fiscalYear);
    // The lines of one history entry, by code.
    std::map<QString, TKMBalanceList> LoadHistoryLines(const QString& ruleId, int xh, const QString& accountId,
                                                       int fiscalYear);

private:
    TZarnExpData& exp_;
};
