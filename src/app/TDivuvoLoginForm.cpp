#include "TDivuvoLoginForm.h"

#include "TTaxEitForm.h"

TDivuvoLoginForm::TDivuvoLoginForm(QWidget* parent) : TZarnLoginForm(parent)
{
    setObjectName(QStringLiteral("TDivuvoLoginForm"));
}

void TDivuvoLoginForm::raiseWorkingPaperWindow()
{
    TTaxEitForm* window = TaxEitWindow();
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

void TDivuvoLoginForm::WMActivateInstance()
{
    if (TTaxEitForm* window = TaxEitWindow()) {
        if (window->isHidden())
            window->show();
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        window->showMaximized();
    } else {
        TZarnLoginForm::WMActivateInstance();
    }
    raiseWorkingPaperWindow();
}

void TDivuvoLoginForm::EnterMainWindow()
{
    TZarnLoginForm::EnterMainWindow();
    raiseWorkingPaperWindow();
}
