#include "AppServices.h"

#include "AppFormServices.h"
#include "TSwitchAccountDialog.h"
#include "TUserDM.h"
#include "TZarnDM.h"
#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TZarnModuleHelper.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "ZarnSecrets.h"

namespace {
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

    auto services = std::make_unique<AppServices>();
    services->userDM = std::make_unique<TUserDM>(database, ZarnSecrets::Current().LegacyPasswordKey);
    services->users = std::make_unique<TZarnUserHelper>(*services->userDM, TZarnGlobals::Instance(), &config, nullptr);
    services->users->InstallUserFieldReader(config);
    services->modules = std::make_unique<TZarnModuleHelper>(database, config);
    TZarnModuleHelper::SetInstance(services->modules.get());
    services->exchange = std::make_unique<TZarnDM_Exp>(database, TZarnGlobals::Instance(), ZarnSecrets::Current());
    TZarnExpData::SetInstance(services->exchange.get());
    services->forms = std::make_unique<AppFormServices>(*TZarnDM::Instance(), TZarnGlobals::Instance(), config,
                                                         services->exchange.get());
    services->forms->SetUsers(services->users.get());
    g_services = std::move(services);
}

void AppServices::Release()
{
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        config->SetUserFieldReader({});
    TZarnModuleHelper::SetInstance(nullptr);
    TZarnExpData::SetInstance(nullptr);
    // The dialog reads the account helper that goes with the services.
    TSwitchAccountDialog::ReleaseInstance();
    g_services.reset();
}
