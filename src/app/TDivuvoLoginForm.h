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
    // The 鉴证底稿 window makes its focused card the current account, the first
    // one when none was chosen: that account becomes current here already,
    // and the user is told which it is.
    void NoAccountChosen(TZarnAccountHelper& accounts) override;
    static QString FirstAccountTakenText(const QString& fullName);

private:
    static void raiseWorkingPaperWindow();
};
