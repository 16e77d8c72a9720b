#include "TZarnBalanceRuleStore.h"

#include "ModalResult.h"
#include "TValueForSelForm.h"
#include "TValueForSelHisForm.h"
#include "TZarnBalanceRules.h"
#include "TZarnEditFrame.h"

TZarnBalanceRuleStore::TZarnBalanceRuleStore(TZarnExpData& exp) : exp_(exp) {}

TZarnBalanceRuleStore::~TZarnBalanceRuleStore()
{
    // The window belongs to the frame it was opened on; it may still hold a
    // pointer to one of the rules freed here.
    if (fillWindow_)
        fillWindow_->SetRule(nullptr);
}

TValueForSelForm* TZarnBalanceRuleStore::FillWindow() const
{
    return fillWindow_.data();
}

QString TZarnBalanceRuleStore::key(const TBalanceRuleCell& cell)
{
    return TZarnBalanceRules::RuleKey(cell.AccountID, cell.FiscalYear, cell.FormType, cell.SheetIndex, cell.CellXY);
}

void TZarnBalanceRuleStore::StoreRules(TZarnEditFrame& /*frame*/)
{
    TZarnBalanceRules(exp_).SaveRules(rules_);
}

void TZarnBalanceRuleStore::ClearRules()
{
    if (fillWindow_)
        fillWindow_->SetRule(nullptr);
    rules_.clear();
}

bool TZarnBalanceRuleStore::CanFetch(const TBalanceRuleCell& cell)
{
    return TZarnBalanceRules(exp_).CanFetch(cell.AccountID, cell.FiscalYear);
}

bool TZarnBalanceRuleStore::HasStoredRule(const TBalanceRuleCell& cell)
{
    return !TZarnBalanceRules(exp_)
                .FindRuleId(cell.AccountID, cell.FiscalYear, cell.FormType, cell.SheetIndex, cell.CellXY)
                .isEmpty();
}

bool TZarnBalanceRuleStore::HoldsRule(const TBalanceRuleCell& cell) const
{
    return rules_.contains(key(cell));
}

TBalanceFetchResult TZarnBalanceRuleStore::FetchByRule(const TBalanceRuleCell& cell, workbook::Workbook& book,
                                                       const QString& sheetCaption, QWidget* owner)
{
    if (!fillWindow_ || fillWindow_->parentWidget() != owner) {
        fillWindow_ = new TValueForSelForm(exp_, owner);
        // The window is reused for every fetch of the frame: it follows the
        // form the frame holds, whatever year that form is of.
        if (auto* frame = qobject_cast<TZarnEditFrame*>(owner))
            frame->BindWindow(fillWindow_, [window = fillWindow_] {
                if (window)
                    window->HeldFormChanged();
            });
    }
    fillWindow_->SetSheetCaption(sheetCaption);

    const QString ruleKey = key(cell);
    std::unique_ptr<TListRule> fresh;
    TListRule* rule = nullptr;
    if (auto it = rules_.find(ruleKey); it != rules_.end()) {
        rule = it->second.get();
    } else {
        fresh = TZarnBalanceRules(exp_).LoadRule(cell.AccountID, cell.FiscalYear, cell.FormType, cell.SheetIndex,
                                                 cell.CellXY);
        rule = fresh.get();
    }
    fillWindow_->SetRule(rule);
    fillWindow_->SetWorkbook(&book);
    fillWindow_->move(1, 1);
    const int modal = fillWindow_->exec();
    fillWindow_->hide();
    fillWindow_->SetRule(nullptr);

    TBalanceFetchResult result;
    if (modal != mrOk)
        return result;  // a rule not kept yet goes with `fresh`
    result.Accepted = true;
    result.TotalValue = rule->TotalValue;
    // The window keeps the cells of its last batch fill; only a batch rule
    // wrote them now.
    result.Batch = rule->CellType != 1;
    if (result.Batch)
        result.WrittenCells = fillWindow_->WrittenCells();
    if (fresh)
        rules_[ruleKey] = std::move(fresh);
    return result;
}

void TZarnBalanceRuleStore::DeleteRule(const TBalanceRuleCell& cell)
{
    TZarnBalanceRules(exp_).DeleteRule(cell.AccountID, cell.FiscalYear, cell.FormType, cell.SheetIndex, cell.CellXY);
    rules_.erase(key(cell));
}

void TZarnBalanceRuleStore::ShowHistory(const TBalanceRuleCell& cell, QWidget* owner)
{
    const QString ruleId = TZarnBalanceRules(exp_).FindRuleId(cell.AccountID, cell.FiscalYear, cell.FormType,
                                                               cell.SheetIndex, cell.CellXY);
    TValueForSelHisForm history(exp_, owner);
    history.SetRuleId(ruleId);
    // The history is of the cell of the form held now: it closes with it.
    if (auto* frame = qobject_cast<TZarnEditFrame*>(owner))
        frame->BindWindow(&history);
    history.exec();
}
