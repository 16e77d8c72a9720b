/*
 * Wires the form, working-paper and account objects over one open database and hands them out as
 * an editing context. The constructor builds each object from those before it, AddCurrentAccount
 * sets the account in the shared globals, and EditContext lends out plain pointers.
 */
#include "FormFacades.h"

#include "TAccountDM.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMiscHelper.h"
#include "TZarnTemplateHelpers.h"
#include "TZarndgDM.h"

// Members are built in the order of their declaration in the struct, which must keep formsDM and
// dgDM ahead of the helpers that take references to them.
FormFacades::FormFacades(TZarnDM& dm_, TZarnGlobals& globals_, TZarnSytemConfig& config_)
    : dm(dm_), globals(globals_), config(config_),
      formsDM(std::make_unique<TFormDataDM>(dm.Database(), globals)),
      dgDM(std::make_unique<TZarndgDM>(dm.Database())),
      workingPapers(std::make_unique<TDgZarnHelper>(*dgDM)),
      forms(std::make_unique<TZarnFormHelper>(*formsDM, *workingPapers, globals, config)),
      accountDM(std::make_unique<TAccountDM>(dm.Database())),
      accounts(std::make_unique<TZarnAccountHelper>(*accountDM, config)),
      sources(std::make_unique<TZarnTemplateHelpers>(*forms, *accounts, config)),
      queries(std::make_unique<TZarnLocalExpQueries>(dm.Database())),
      misc(std::make_unique<TZarnMiscHelper>(dm))
{
}

// Defined here, where the types are complete, because the unique_ptr members cannot delete types
// that are only forward-declared.
FormFacades::~FormFacades() = default;

QString FormFacades::AddCurrentAccount(const QString& company, const QString& taxpayerId, const QString& loginName,
                                       const QString& password)
{
    const QString id = accounts->InsertAccount(company, taxpayerId, QStringLiteral("0"), loginName, password);
    globals.CurrentAccountId = id;
    return id;
}

// The context owns nothing, so it must not outlive these facades. Misc is set only when the code
// picker is wanted.
TZarnEditFrameContext FormFacades::EditContext(bool codePicker) const
{
    TZarnEditFrameContext context;
    context.Globals = &globals;
    context.Config = &config;
    context.Database = &dm.Database();
    context.Forms = forms.get();
    context.Accounts = accounts.get();
    context.Sources = sources.get();
    context.Queries = queries.get();
    context.FormData = formsDM.get();
    if (codePicker)
        context.Misc = misc.get();
    return context;
}
