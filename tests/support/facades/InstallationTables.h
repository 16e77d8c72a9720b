#pragma once

#include <QString>
#include <memory>

class TSystemDM;
class TZarnDM;
class TZarnGlobals;
class TZarnSytemConfig;
struct ZarnSecrets;
namespace registry {
class Registry;
}

// An installation's registry hives, main database and configuration table
// and cache, as the entry sequence opens them. The database lives in the
// root's data folder unless another folder is named, and opens with the
// secrets the hives hold unless others are given.
struct InstallationTables {
    explicit InstallationTables(TZarnGlobals& globals, const QString& dataFolder = QString(),
                                const ZarnSecrets* secrets = nullptr);
    ~InstallationTables();

    std::unique_ptr<registry::Registry> hives;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
};
