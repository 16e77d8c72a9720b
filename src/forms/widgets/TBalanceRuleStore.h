#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TZarnEditFrame;

namespace workbook {
class Workbook;
}

// The cell a balance rule belongs to.
struct TBalanceRuleCell {
    QString AccountID;
    int FiscalYear = 0;
    int FormType = 0;
    int SheetIndex = 0;
    QString CellXY;
};

// What a fetch by rule brought: nothing (cancelled), one amount for the
// cell, or the cells a batch rule wrote ("cell,old text,new text" each).
struct TBalanceFetchResult {
    bool Accepted = false;
    bool Batch = false;
    QString TotalValue;
    QStringList WrittenCells;
};

// The balance rules of an open form and their history, kept by the frame's
// owner of balance fills. Saving a form stores them before the cell edit
// log; loading and saving start a new set. The default keeps nothing and
// offers no fetching.
class TBalanceRuleStore {
public:
    virtual ~TBalanceRuleStore() = default;

    // Writes the rules collected since the last load or save.
    virtual void StoreRules(TZarnEditFrame& /*frame*/) {}
    // Forgets the collected rules.
    virtual void ClearRules() {}

    // Fetching needs the chart of accounts of the cell's year folder.
    virtual bool CanFetch(const TBalanceRuleCell& /*cell*/) { return false; }
    // The cell has a stored rule that fetches data.
    virtual bool HasStoredRule(const TBalanceRuleCell& /*cell*/) { return false; }
    // The cell has a rule fetched since the last load or save.
    virtual bool HoldsRule(const TBalanceRuleCell& /*cell*/) const { return false; }
    // Opens the fill window for the cell; an accepted rule is kept for saving.
    virtual TBalanceFetchResult FetchByRule(const TBalanceRuleCell& /*cell*/, workbook::Workbook& /*book*/,
                                            const QString& /*sheetCaption*/, QWidget* /*owner*/)
    {
        return {};
    }
    // Deletes the cell's stored rule with its history and forgets a kept one.
    virtual void DeleteRule(const TBalanceRuleCell& /*cell*/) {}
    // Shows the history of the cell's stored rule.
    virtual void ShowHistory(const TBalanceRuleCell& /*cell*/, QWidget* /*owner*/) {}
};
