#pragma once

#include "TCellEditLog.h"
#include "TCustomDM.h"
#include "WorkingPaperRecords.h"

// The writers of the working-paper tables. Each binds every value of its row,
// runs one statement and returns the number of rows changed. Updates find
// their row by the table's key columns; errors pass to the caller.
class TZarndgDM : public TCustomDM {
public:
    using TCustomDM::TCustomDM;

    // Key: AccountID, FiscalYear (bound as text).
    int UpdateAccountSet(const TAccountSetRow& row);
    int InsertAccountSet(const TAccountSetRow& row);
    // Key: AccountID, KMDM.
    int UpdateAccountCode(const TAccountCodeRow& row);
    int InsertAccountCode(const TAccountCodeRow& row);
    // Key: FormType, FiscalYear, SheetIndex, AccountID, CellXY.
    int UpdateBalanceRule(const TBalanceRuleRow& row);
    int InsertBalanceRule(const TBalanceRuleRow& row);
    // Key: FormType, SheetIndex, CellXY; stored with FiscalYear 0 and an
    // empty AccountID whatever the row says.
    int UpdateStandardBalanceRule(const TBalanceRuleRow& row);
    int InsertStandardBalanceRule(const TBalanceRuleRow& row);
    int InsertBalanceRuleHistory(const TBalanceRuleHistoryRow& row);
    // Key: ACCOUNTID, FiscalYear, KMDM.
    int UpdateBalanceListRow(const TBalanceListRow& row);
    int InsertBalanceListRow(const TBalanceListRow& row);
    int InsertBalanceListHistory(const TBalanceListHistoryRow& row);
    int InsertCellEditLog(const TCellEditLog& row);
};
