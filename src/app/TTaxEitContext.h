#pragma once

#include "TWorkingPaperPackage.h"
#include "TZarnEditFrameContext.h"

#include <functional>

class TDgZarnHelper;
class TZarnAccountHelper;
class TZarnDM_Exp;
class TZarnFormHelper;
class TZarnGlobals;
class TZarnMiscHelper;
class TZarnSytemConfig;

// The facades the income-tax working-paper windows work through; they
// outlive the windows.
struct TTaxEitContext {
    TZarnGlobals* Globals = nullptr;
    TZarnSytemConfig* Config = nullptr;
    TZarnAccountHelper* Accounts = nullptr;
    TZarnMiscHelper* Misc = nullptr;
    TZarnFormHelper* Forms = nullptr;
    TDgZarnHelper* WorkingPapers = nullptr;
    // The exchange module whose year folders are closed before an account's
    // folder is deleted; may be null.
    TZarnDM_Exp* Exchange = nullptr;
    // The editing frames of the navigators.
    TZarnEditFrameContext Edit;
    // The backup, restore, server and rights windows; without it their
    // commands say they are not available.
    std::function<TPackageServices()> Packages;
    // The current platform user's name, which the working-paper server's
    // login line carries beside the login name; empty when unknown.
    std::function<QString()> UserName;

    bool IsComplete() const
    {
        return Globals && Config && Accounts && Misc && Forms && WorkingPapers && Edit.IsComplete();
    }

    // The running program's facades; an incomplete context before they exist.
    static TTaxEitContext FromApp();
};
