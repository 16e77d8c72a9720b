#pragma once

#include "TBalanceRuleStore.h"
#include "TListRule.h"

#include <QPointer>
#include <map>
#include <memory>

class TValueForSelForm;
class TZarnExpData;

// The balance rules of the open form, fetched through the fill window and
// kept by rule key until the form is saved, in the local database through
// the exchange data module.
class TZarnBalanceRuleStore : public TBalanceRuleStore {
public:
    explicit TZarnBalanceRuleStore(TZarnExpData& exp);
    ~TZarnBalanceRuleStore() override;

    void StoreRules(TZarnEditFrame& frame) override;
    void ClearRules() override;
    bool CanFetch(const TBalanceRuleCell& cell) override;
    bool HasStoredRule(const TBalanceRuleCell& cell) override;
    bool HoldsRule(const TBalanceRuleCell& cell) const override;
    TBalanceFetchResult FetchByRule(const TBalanceRuleCell& cell, workbook::Workbook& book,
                                    const QString& sheetCaption, QWidget* owner) override;
    void DeleteRule(const TBalanceRuleCell& cell) override;
    void ShowHistory(const TBalanceRuleCell& cell, QWidget* owner) override;

    // The fill window once made (tests answer it).
    TValueForSelForm* FillWindow() const;

private:
    static QString key(const TBalanceRuleCell& cell);

    TZarnExpData& exp_;
    std::map<QString, std::unique_ptr<TListRule>> rules_;
    QPointer<TValueForSelForm> fillWindow_;
};
