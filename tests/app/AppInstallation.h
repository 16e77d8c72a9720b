#pragma once

// A seeded installation under a temporary root for the program's window
// tests: one a process, as the globals are the process's.
#include "AppClasses.h"
#include "AppServices.h"
#include "InstallationTables.h"
#include "ShellClasses.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnClassRegistry.h"
#include "ZarnSecrets.h"

#include <QWidget>
#include <memory>

struct AppInstallation {
    TempRoot root;
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<QWidget> main;  // with startApplication()

    AppInstallation()
    {
        qputenv("ZARN_ROOT", root.path().toLocal8Bit());
        tables = std::make_unique<InstallationTables>(TZarnGlobals::Instance(), QString(), &ZarnSecrets::Current());
    }
    ~AppInstallation()
    {
        main.reset();
        AppServices::Release();
        TZarnSytemConfig::SetInstance(nullptr);
    }
    AppInstallation(const AppInstallation&) = delete;
    AppInstallation& operator=(const AppInstallation&) = delete;

    // The settings as the seed and setRow left them, made the process's.
    void loadSettings()
    {
        TZarnSytemConfig::SetInstance(tables->config.get());
        tables->config->Load();
    }
    // The settings, the application services, the window classes and the
    // main window, as a login window finds them.
    void startApplication(const QString& singleInstanceName)
    {
        loadSettings();
        TZarnGlobals& globals = TZarnGlobals::Instance();
        globals.ApplicationTitle = tables->config->Text(ConfigKey::LoginTitle);
        globals.SingleInstanceName = singleInstanceName;
        AppServices::Create();
        RegisterShellClasses();
        RegisterAppClasses();
        main.reset(CreateFormByName(QStringLiteral("TZarnMainForm"), QString()));
    }
    // Every user's row of a stored setting.
    void setRow(const QString& category, const QString& name, const QString& value)
    {
        tabledb::Query q(tables->dm->Database(),
                         QStringLiteral("update SystemConfig set Value=:v where Category=:c and Name=:n"));
        q.bind(QStringLiteral("v"), value).bind(QStringLiteral("c"), category).bind(QStringLiteral("n"), name);
        q.exec();
    }
};
