/*
 * Builds the form and account helpers on one database and hands them out as bundles of pointers.
 * The bundles own nothing: their pointers and callbacks lead back into this object or to what its
 * creator passed in, so all of these must outlive any frame that holds a bundle.
 */
#include "AppFormServices.h"

#include "TAccountDM.h"
#include "TCustomMainDM.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnBalanceRuleStore.h"
#include "TZarnFormHelper.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMiscHelper.h"
#include "TZarnTemplateHelpers.h"
#include "TZarndgDM.h"

// Members are initialised in the order the header declares them, and later helpers take references
// to earlier ones: sources_ needs forms_ and accounts_, and forms_ needs formData_ and
// workingPapers_. Destruction runs in reverse, so each helper goes before what it refers to. A new
// member must be declared after those it uses.
AppFormServices::AppFormServices(TCustomMainDM& mainDM, TZarnGlobals& globals, TZarnSytemConfig& config,
                                 TZarnExpData* exchange)
    : globals_(globals), config_(config), exchange_(exchange), database_(mainDM.Database()),
      formData_(std::make_unique<TFormDataDM>(database_, globals)),
      workingPaperDM_(std::make_unique<TZarndgDM>(database_)),
      workingPapers_(std::make_unique<TDgZarnHelper>(*workingPaperDM_)),
      forms_(std::make_unique<TZarnFormHelper>(*formData_, *workingPapers_, globals, config)),
      accountDM_(std::make_unique<TAccountDM>(database_)),
      accounts_(std::make_unique<TZarnAccountHelper>(*accountDM_, config)),
      sources_(std::make_unique<TZarnTemplateHelpers>(*forms_, *accounts_, config)),
      queries_(std::make_unique<TZarnLocalExpQueries>(database_)),
      misc_(std::make_unique<TZarnMiscHelper>(mainDM))
{
}

// Defined here because deleting through the unique_ptr members needs the complete types, which the
// header only forward-declares.
AppFormServices::~AppFormServices() = default;

TZarnListFrameContext AppFormServices::ListContext()
{
    TZarnListFrameContext context;
    context.Globals = &globals_;
    context.FormData = formData_.get();
    context.Forms = forms_.get();
    context.Config = &config_;
    context.Accounts = accounts_.get();
    context.Misc = misc_.get();
    // Built anew at each call, so editing frames opened after SetUsers see the users even if the
    // list's context is older.
    context.EditContext = [this] { return EditContext(); };
    context.WebFiling = [this] { return WebFilingSources(); };
    return context;
}

TZarnEditFrameContext AppFormServices::EditContext()
{
    TZarnEditFrameContext context;
    context.Globals = &globals_;
    context.Config = &config_;
    context.Database = &database_;
    context.Forms = forms_.get();
    context.Accounts = accounts_.get();
    context.Sources = sources_.get();
    context.Queries = queries_.get();
    context.Misc = misc_.get();
    context.FormData = formData_.get();
    // Null until SetUsers is called.
    context.Users = users_;
    // The lambda captures the exchange pointer itself, not this object, and each call gives the
    // caller a store of its own. Without an exchange module the member stays unset.
    if (TZarnExpData* exchange = exchange_)
        context.MakeBalanceRules = [exchange] { return std::make_unique<TZarnBalanceRuleStore>(*exchange); };
    return context;
}

TWebFilingSources AppFormServices::WebFilingSources()
{
    TWebFilingSources sources;
    sources.Accounts = accounts_.get();
    sources.Config = &config_;
    sources.Globals = &globals_;
    return sources;
}
