/*
 * Gathers the running program's services into the one context that the income-tax windows work
 * through. The facades are kept as plain pointers into those services, while the two callbacks
 * fetch their data when they are called.
 */
#include "TTaxEitContext.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"

TTaxEitContext TTaxEitContext::FromApp()
{
    TTaxEitContext context;
    AppServices* services = AppServices::Current();
    // Without the services or their forms part, the facade pointers stay null and IsComplete()
    // answers false.
    if (!services || !services->forms)
        return context;
    AppFormServices& forms = *services->forms;
    context.Globals = &forms.Globals();
    context.Config = &forms.Config();
    context.Accounts = &forms.Accounts();
    context.Misc = &forms.Misc();
    context.Forms = &forms.Forms();
    context.WorkingPapers = &forms.WorkingPapers();
    context.Exchange = services->exchange.get();
    context.Edit = forms.EditContext();
    // Asked afresh at each call; no user service or no current profile gives an empty name.
    context.UserName = [users = services->users.get()] {
        const TZarnUserProfile* profile = users ? users->GetCurrentUserProfile() : nullptr;
        return profile ? profile->name : QString();
    };
    // Captures `forms` by reference, so the form services must outlive the callback.
    context.Packages = [&forms, exchange = services->exchange.get(), userName = context.UserName] {
        TPackageServices packages{forms.Database(), forms.Globals(),        forms.Accounts(),
                                  forms.AccountDM(), forms.Forms(),         forms.WorkingPapers(),
                                  forms.Config().Text(ConfigKey::LoginName)};
        packages.Exchange = exchange;
        packages.Config = &forms.Config();
        packages.UserName = userName();
        return packages;
    };
    return context;
}
