#pragma once

// The income-tax fixture for the windows that edit an account: every window
// class registered, the account window's process-wide state set to the demo
// account and user 1 (put back at the end), and the online password that
// saving the account needs.
#include "AccountWindowScope.h"
#include "BoxCloser.h"
#include "EitClasses.h"
#include "EitFixture.h"
#include "FilingClasses.h"
#include "ServicesClasses.h"
#include "TAccountManagerForm.h"

#include <memory>

class EitAccountWindowsFixture : public EitTemplateFixture {
protected:
    void SetUp() override
    {
        EitTemplateFixture::SetUp();
        RegisterServicesClasses();
        RegisterFilingClasses();
        RegisterEitClasses();
        scope = std::make_unique<AccountWindowScope>(TAccountManagerForm::Services{accounts.get(), nullptr, misc.get()},
                                                     config.get(), 1, kDemo);
        accounts->UpdateAccountPassword(kDemo, QStringLiteral("tp123"));
    }
    void TearDown() override
    {
        scope.reset();
        RegisterServicesClasses();
    }

    static QString lastText() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }

    std::unique_ptr<AccountWindowScope> scope;
    // Message boxes are read from ZarnMessageBox, not waited on.
    BoxCloser closer;
};
