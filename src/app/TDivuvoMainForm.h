#pragma once

#include "TUlmMainForm.h"

// The main window of the income-tax attestation build: the service-brand
// main window, whose exit command is the base window's, and which tells its
// working-paper windows of a deleted account.
class TDivuvoMainForm : public TUlmMainForm {
    Q_OBJECT
public:
    explicit TDivuvoMainForm(QWidget* parent = nullptr);

    void actSystemExitExecute();
    // The working-paper windows, too, let the deleted account's forms go.
    void AccountDeleted(const QString& accountId) override;
};
