/*
 * Gives the process one shared console window and one password dialog, each created on first need
 * and then reused. PrepareConsole has to come first: until then the other console calls do
 * nothing, and the status query returns the caller's fallback.
 */
#include "TZarnServiceCommonUI.h"

#include "ModalResult.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"

TZarnServiceCommonUI& TZarnServiceCommonUI::Instance()
{
    static TZarnServiceCommonUI ui;
    return ui;
}

// The windows are the application's until the process ends: deleting them
// from a static destructor would outlive the application object.
TZarnServiceCommonUI::~TZarnServiceCommonUI() = default;

void TZarnServiceCommonUI::PrepareConsole(QWidget* owner, bool clear)
{
    if (!console_) {
        // The owner matters only for this first call; a later one reuses the window and ignores
        // the owner passed.
        console_ = new TOSCUConsoleForm(owner);
        return;
    }
    if (clear)
        console_->ClearLines();
}

void TZarnServiceCommonUI::ShowConsole()
{
    // exec() blocks the caller until the console is closed, so CloseConsole has to be called from
    // something its event loop runs.
    if (console_)
        console_->exec();
}

void TZarnServiceCommonUI::CloseConsole()
{
    if (console_)
        console_->done(mrOk);
}

void TZarnServiceCommonUI::AddConsoleLine(const QString& line)
{
    if (console_)
        console_->AddLine(line);
}

void TZarnServiceCommonUI::SetConsoleStatus(int status)
{
    if (console_)
        console_->SetStatus(status);
}

int TZarnServiceCommonUI::GetConsoleStatus(int fallback) const
{
    return console_ ? console_->Status() : fallback;
}

void TZarnServiceCommonUI::SetConsoleCancel(std::function<void()> cancel)
{
    if (console_)
        console_->SetCancelAction(std::move(cancel));
}

QString TZarnServiceCommonUI::AskServicePassword(QWidget* owner)
{
    if (!passwordDialog_)
        passwordDialog_ = new TOSCUGetPasswordDialog(owner);
    // The dialog does not accept a blank entry, so an empty result means the user cancelled.
    return passwordDialog_->exec() == mrOk ? passwordDialog_->Password() : QString();
}
