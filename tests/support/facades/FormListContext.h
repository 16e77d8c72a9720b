#pragma once

#include "FormFacades.h"
#include "TZarnListFrame.h"

// The forms list's context over the facades, for programs that link the
// forms list; its editing frames get their code picker with `codePicker`.
inline TZarnListFrameContext FormListContext(FormFacades& facades, bool codePicker = false)
{
    TZarnListFrameContext context;
    context.Globals = &facades.globals;
    context.FormData = facades.formsDM.get();
    context.Forms = facades.forms.get();
    context.Config = &facades.config;
    context.Accounts = facades.accounts.get();
    context.Misc = facades.misc.get();
    context.EditContext = [&facades, codePicker] { return facades.EditContext(codePicker); };
    return context;
}
