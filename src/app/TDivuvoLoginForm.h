#pragma once

#include "TZarnLoginForm.h"

// The login window of the income-tax attestation build, made under the
// default login window's name. A second start of the program, and entering
// the main window, bring the working-paper window (TTaxEitForm) to the front
// when it is open.
class TDivuvoLoginForm : public TZarnLoginForm {
    Q_OBJECT
public:
    explicit TDivuvoLoginForm(QWidget* parent = nullptr);

    void WMActivateInstance() override;
    void EnterMainWindow() override;

private:
    static void raiseWorkingPaperWindow();
};
