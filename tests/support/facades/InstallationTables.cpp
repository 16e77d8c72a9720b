/*
 * Opens an installation's tables in order of dependence: the hives first, as the secrets may come
 * from them, then the database, its system table and the configuration. Destruction runs the other
 * way, so no object outlives what it was built on.
 */
#include "InstallationTables.h"

#include "Registry.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "ZarnSecrets.h"

InstallationTables::InstallationTables(TZarnGlobals& globals, const QString& dataFolder, const ZarnSecrets* secrets)
    : hives(std::make_unique<registry::Registry>(globals.EtcFolder())),
      dm(std::make_unique<TZarnDM>(dataFolder.isEmpty() ? globals.DataFolder() : dataFolder,
                                   secrets ? *secrets : ZarnSecrets::Load(*hives))),
      systemDM(std::make_unique<TSystemDM>(dm->Database())),
      config(std::make_unique<TZarnSytemConfig>(*systemDM, globals, *hives))
{
}

InstallationTables::~InstallationTables() = default;
