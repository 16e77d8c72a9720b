/*
 * Declares the history window with its two item models and the enums that index their columns;
 * SetRuleId must be called before the window is shown, because showing it starts the reading.
 */
#pragma once

#include "TZarnCustomForm.h"

class QStandardItemModel;
class QTableView;
class TBandedHeaderView;
class TZarnExpData;

// "取数历史记录": the saved evaluations of one fetch rule, newest first, and
// the balance lines the focused one used.
class TValueForSelHisForm : public TZarnCustomForm {
    Q_OBJECT
public:
    enum EntryColumn { EntCell, EntTime, EntType, EntKeyWords, EntRuleID, EntRuleSets, EntTotal, EntRemark,
                       EntCellType, EntXH, EntColumnCount };
    // LineQCJF to LineQMDF must stay contiguous, as the highlighting computes columns as offsets
    // from LineQCJF.
    enum LineColumn { LineXH, LineKMDM, LineKMMC, LineQCJF, LineQCDF, LineLJJF, LineLJDF, LineQMJF, LineQMDF,
                      LineXTJE, LineSJJE, LineColumnCount };

    explicit TValueForSelHisForm(TZarnExpData& exp, QWidget* parent = nullptr);

    void SetRuleId(const QString& ruleId) { ruleId_ = ruleId; }
    QStandardItemModel* Entries() const { return entries_; }
    QStandardItemModel* Lines() const { return lines_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Load();
    void EntryFocused(int row);

    TZarnExpData& exp_;
    QString ruleId_;
    // Account and year are taken from the rule row by Load, not set by the caller.
    QString accountId_;
    int fiscalYear_ = 0;
    QStandardItemModel* entries_;
    QStandardItemModel* lines_;
    QTableView* upper_;
    QTableView* lower_;
    TBandedHeaderView* lowerHeader_;
};
