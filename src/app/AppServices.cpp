/*
 * Creates the services of the running program and takes them down again. Create builds them in
 * order of dependence, announces several of them to singletons and windows as raw pointers, and
 * stores the set last. Release goes the other way: it withdraws those pointers first and destroys
 * the objects at the end. A service announced in Create therefore needs its counterpart in
 * Release.
 */
#include "AppServices.h"

#include "AppFormServices.h"
#include "TAccountManagerForm.h"
#include "TSwitchAccountDialog.h"
#include "TZarnFormHelper.h"
#include "TUserDM.h"
#include "TZarnDM.h"
#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TZarnModuleHelper.h"
#include "TZarnProxy.h"
#include "TZarnPrincipal.h"
#include "TZarnSytemConfig.h"
#include "TZarnTaxAccountHelper.h"
#include "TZarnUpdateEngine.h"
#include "TZarnUserHelper.h"
#include "UpdateThreads.h"
#include "ZarnSecrets.h"

namespace {
// Null before Create and after Release; callers of Current() have to check for that.
std::unique_ptr<AppServices> g_services;
}

AppServices::AppServices() = default;
AppServices::~AppServices() = default;

AppServices* AppServices::Current()
{
    return g_services.get();
}

void AppServices::Create()
{
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    tabledb::Database& database = TZarnDM::Instance()->Database();
    TZarnProxy::Instance().LoadSettings(config);

    // Filled as a local and stored only at the end, so Current() does not show a half-built set.
    auto services = std::make_unique<AppServices>();
    services->userDM = std::make_unique<TUserDM>(database, ZarnSecrets::Current().LegacyPasswordKey);
    services->users = std::make_unique<TZarnUserHelper>(*services->userDM, TZarnGlobals::Instance(), &config, nullptr);
    // The configuration is not owned by this set, so Release has to take the reader out of it
    // again.
    services->users->InstallUserFieldReader(config);
    services->modules = std::make_unique<TZarnModuleHelper>(database, config);
    TZarnModuleHelper::SetInstance(services->modules.get());
    services->exchange = std::make_unique<TZarnDM_Exp>(database, TZarnGlobals::Instance(), ZarnSecrets::Current());
    TZarnExpData::SetInstance(services->exchange.get());
    // The exchange module must already exist here, since the forms facade keeps the plain pointer.
    services->forms = std::make_unique<AppFormServices>(*TZarnDM::Instance(), TZarnGlobals::Instance(), config,
                                                         services->exchange.get());
    services->forms->SetUsers(services->users.get());
    // The account windows remove forms through the user helper: the form
    // tables are the forms layer's.
    AppFormServices& forms = *services->forms;
    // The lambdas refer to the AppFormServices object on the heap, which stays where it is when
    // `services` is moved into g_services below.
    services->users->SetAccountFormsRemover([&forms](const QString& id) { forms.Forms().DeleteAccountForms(id); });
    services->users->SetAccountFormRowsRemover(
        [&forms](const QString& id) { return forms.Forms().DeleteAccountFormRows(id); });
    TAccountManagerForm::SetServices({&forms.Accounts(), services->users.get(), &forms.Misc()});
    // The signing callback looks up the principal at each call and captures nothing.
    TZarnTaxAccountHelper::Instance().SetServices({&forms.Accounts(), services->users.get(), &config,
                                                   [](TZarnCommonXmlBean& bean) { TZarnPrincipal::Instance().SignBean(bean); }});
    services->updates = std::make_unique<TZarnUpdateEngine>(database, config, TZarnGlobals::Instance(),
                                                            services->users.get());
    // Added before the engine is announced, so whoever gets it through its instance finds the
    // handler in place.
    services->updates->Handlers().AddHandler(std::make_unique<TZarnModuleUpdateHandler>());
    TZarnUpdateEngine::SetInstance(services->updates.get());
    g_services = std::move(services);
}

// Also works when Create never ran: only the update objects need g_services, and the other steps
// just clear what may be set.
void AppServices::Release()
{
    if (g_services) {
        // Goes first, while the update engine and the other services still exist.
        g_services->autoUpdate.reset();
        TZarnUpdateEngine::SetInstance(nullptr);
    }
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        config->SetUserFieldReader({});
    TZarnModuleHelper::SetInstance(nullptr);
    TZarnExpData::SetInstance(nullptr);
    // The dialog reads the account helper that goes with the services.
    TSwitchAccountDialog::ReleaseInstance();
    // The window is released before its services are emptied, so it is not left running without
    // them.
    TAccountManagerForm::ReleaseInstance();
    TAccountManagerForm::SetServices({});
    TZarnTaxAccountHelper::Instance().SetServices({});
    // Comes last, once the raw pointers handed out in Create have been withdrawn.
    g_services.reset();
}
