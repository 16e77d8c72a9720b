#pragma once

#include "TUlmMainForm.h"

// The main window of the income-tax attestation build: the service-brand
// main window, whose exit command is the base window's.
class TDivuvoMainForm : public TUlmMainForm {
    Q_OBJECT
public:
    explicit TDivuvoMainForm(QWidget* parent = nullptr);

    void actSystemExitExecute();
};
