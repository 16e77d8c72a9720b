/*
 * Builds the version records of the program and the form templates and keeps them in one shared
 * instance. EnsureLoaded gathers the inputs on first need and passes them to Load, which can also
 * be called directly and then replaces all records.
 */
#include "TZarnVersionControl.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

#include <QStringList>

TZarnVersionControl& TZarnVersionControl::Instance()
{
    static TZarnVersionControl instance;
    return instance;
}

QString TZarnVersionControl::BuildOf(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.size() > 3 ? parts[3] : QString();
}

void TZarnVersionControl::Load(const QString& mainAppId, const QString& programVersion,
                               const std::map<qint32, TZarnFormType>& types)
{
    // Filled locally and assigned only once the ID has parsed, so an exception leaves the old
    // records and loaded_ as they were, and a failed first load is tried again on the next
    // EnsureLoaded.
    VersionRecord application;
    application.moduleType = QStringLiteral("APPLICATION");
    if (mainAppId.trimmed().isEmpty()) {
        application.moduleID = 88;
    } else {
        bool ok = false;
        application.moduleID = mainAppId.trimmed().toInt(&ok);
        if (!ok)
            throw TZarnException(QStringLiteral("'%1' is not a valid integer value").arg(mainAppId));
    }
    application.version = programVersion;
    application.build = BuildOf(programVersion);
    application_ = application;
    templates_.clear();
    for (const auto& [id, type] : types)
        templates_[id] = VersionRecord{QStringLiteral("TEMPLATE"), type.ID, type.Name, type.Version, type.Build};
    loaded_ = true;
}

void TZarnVersionControl::EnsureLoaded()
{
    if (loaded_)
        return;
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    AppServices* services = AppServices::Current();
    std::map<qint32, TZarnFormType> types;
    // Without form services the templates stay empty, and the records still count as loaded.
    if (services && services->forms)
        types = services->forms->Forms().GetFormTypes(QString(), QString());
    Load(config ? config->Text(ConfigKey::MainAppId) : QString(), TZarnGlobals::Instance().ProgramVersion, types);
}
