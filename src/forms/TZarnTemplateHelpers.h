#pragma once

#include "TZarnTemplateSources.h"

class TZarnAccountHelper;
class TZarnFormHelper;
class TZarnSytemConfig;

// The engine's sources in a running client: the form and account facades
// and the configuration cache. Account values are read for the form's own
// account, so a return of another account reads as it was filed.
class TZarnTemplateHelpers : public TZarnTemplateSources {
public:
    TZarnTemplateHelpers(TZarnFormHelper& forms, TZarnAccountHelper& accounts, TZarnSytemConfig& config)
        : forms_(forms), accounts_(accounts), config_(config)
    {
    }

    QStringList HiddenSheets(const TZarnFormMD& form) override;
    QString AccountField(const TZarnFormMD& form, const QString& column) override;
    QString AccountProp(const TZarnFormMD& form, const QString& category, const QString& subCategory,
                        const QString& name) override;
    QString GlobalValue(const QString& key) override;
    FormWriteRefusal WriteRefusal(const TZarnFormMD& form, const QString& fileName, const QObject* writer) override;

private:
    TZarnFormHelper& forms_;
    TZarnAccountHelper& accounts_;
    TZarnSytemConfig& config_;
};
