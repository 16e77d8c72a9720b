/*
 * Wires the exit command to Exit() and passes an account deletion on to the attestation and
 * working-paper windows, whichever exist, after the base window has handled it.
 */
#include "TDivuvoMainForm.h"

#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"

TDivuvoMainForm::TDivuvoMainForm(QWidget* parent) : TUlmMainForm(parent)
{
    setObjectName(QStringLiteral("TDivuvoMainForm"));
    // The action's int argument is not used.
    SetAction(QStringLiteral("actSystemExit"), [this](int) { actSystemExitExecute(); });
}

void TDivuvoMainForm::actSystemExitExecute()
{
    Exit();
}

void TDivuvoMainForm::AccountDeleted(const QString& accountId)
{
    TUlmMainForm::AccountDeleted(accountId);
    if (TTaxEitMainForm* attestation = TTaxEitMainForm::Existing())
        attestation->AccountDeleted(accountId);
    if (TTaxEitForm* workingPapers = TaxEitWindow())
        workingPapers->AccountDeleted(accountId);
}
