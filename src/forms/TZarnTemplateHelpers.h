#pragma once

#include "TZarnTemplateSources.h"

class TZarnAccountHelper;
class TZarnFormHelper;
class TZarnGlobals;
class TZarnSytemConfig;

// The engine's sources in a running client: the form and account facades,
// the configuration cache and the current account of the globals.
class TZarnTemplateHelpers : public TZarnTemplateSources {
public:
    TZarnTemplateHelpers(TZarnFormHelper& forms, TZarnAccountHelper& accounts, TZarnSytemConfig& config,
                         const TZarnGlobals& globals)
        : forms_(forms), accounts_(accounts), config_(config), globals_(globals)
    {
    }

    QStringList HiddenSheets(const TZarnFormMD& form) override;
    QString AccountField(const QString& column) override;
    QString AccountProp(const QString& category, const QString& subCategory, const QString& name) override;
    QString GlobalValue(const QString& key) override;

private:
    TZarnFormHelper& forms_;
    TZarnAccountHelper& accounts_;
    TZarnSytemConfig& config_;
    const TZarnGlobals& globals_;
};
