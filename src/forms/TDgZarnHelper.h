#pragma once

#include "TCellEditLog.h"
#include "WorkingPaperRecords.h"

#include <QDateTime>
#include <QStringList>

class TZarndgDM;

// Saves restored working-paper rows, clears an account's working-paper data
// and answers the operators' rights on forms and sheets.
class TDgZarnHelper {
public:
    explicit TDgZarnHelper(TZarndgDM& dm) : dm_(dm) {}

    // Update the row with the row's key; insert it when no row changed. Each
    // joins the caller's transaction (as a savepoint) or runs in its own.
    void SaveAccountSet(const TAccountSetRow& row);
    void SaveAccountCode(const TAccountCodeRow& row);
    void SaveBalanceRule(const TBalanceRuleRow& row);
    void SaveStandardBalanceRule(const TBalanceRuleRow& row);
    void SaveBalanceListRow(const TBalanceListRow& row);

    void AddBalanceRuleHistory(const TBalanceRuleHistoryRow& row);
    void AddBalanceListHistory(const TBalanceListHistoryRow& row);
    void AddCellEditLog(const TCellEditLog& row);

    // The account's cell edit log of one form file, or of every form for an
    // empty name.
    void DeleteCellEditLogs(const QString& accountId, const QString& formUrl);
    // Form type and year both -1: the account's rules and their histories.
    // Otherwise only the histories of the account's rules of that form type
    // and year; the rules stay.
    void DeleteBalanceRules(const QString& accountId, qint32 formType, qint32 fiscalYear);
    // With a year: that year's ledger sets and balance list (the account
    // codes stay). With an empty year: the account's ledger sets, codes and
    // balance lists. A year that is not a number is refused before anything
    // is deleted.
    void DeleteLedgerData(const QString& accountId, const QString& fiscalYear);

    // 0 when every form of that type and period of the account is held by
    // another operator (or there is none); otherwise the operator's right on
    // the form (sheet index -1) or sheet, 1 without a right row. A right row
    // with an empty TaxID applies to every taxpayer.
    int GetFormRight(const QString& operatorName, const QString& accountId, int sheetIndex, const QDateTime& begin,
                     const QDateTime& end, const QString& typeName, const QString& taxpayerId);
    // The right rows alone, for a form not recorded yet: the RightSet of the
    // operator's row of the form type, period and taxpayer, 1 without one.
    int GetRightSet(const QString& operatorName, int sheetIndex, const QDateTime& begin, const QDateTime& end,
                    const QString& typeName, const QString& taxpayerId);
    // The sheet indexes (decimal texts) whose right is -1 for the operator.
    QStringList GetDeniedSheets(const QString& operatorName, const QDateTime& begin, const QDateTime& end,
                                const QString& typeName, const QString& taxpayerId);

private:
    template <typename Update, typename Insert>
    void save(const QStringList& tables, Update update, Insert insert);

    TZarndgDM& dm_;
};
