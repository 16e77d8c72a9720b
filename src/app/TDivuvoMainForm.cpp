#include "TDivuvoMainForm.h"

TDivuvoMainForm::TDivuvoMainForm(QWidget* parent) : TUlmMainForm(parent)
{
    setObjectName(QStringLiteral("TDivuvoMainForm"));
    SetAction(QStringLiteral("actSystemExit"), [this](int) { actSystemExitExecute(); });
}

void TDivuvoMainForm::actSystemExitExecute()
{
    Exit();
}
