#pragma once

class TZarnEditFrame;

// The balance rules of an open form and their history, kept by the frame's
// owner of balance fills. Saving a form stores them before the cell edit
// log; loading and saving start a new set. The default keeps nothing.
class TBalanceRuleStore {
public:
    virtual ~TBalanceRuleStore() = default;

    // Writes the rules collected since the last load or save.
    virtual void StoreRules(TZarnEditFrame& /*frame*/) {}
    // Forgets the collected rules.
    virtual void ClearRules() {}
};
