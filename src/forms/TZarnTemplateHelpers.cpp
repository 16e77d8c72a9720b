#include "TZarnTemplateHelpers.h"

#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

QStringList TZarnTemplateHelpers::HiddenSheets(const TZarnFormMD& form)
{
    return forms_.GetHiddenSheets(form);
}

QString TZarnTemplateHelpers::AccountField(const QString& column)
{
    return accounts_.GetAccountField(globals_.CurrentAccountId, column);
}

QString TZarnTemplateHelpers::AccountProp(const QString& category, const QString& subCategory, const QString& name)
{
    return accounts_.GetAccountProp(globals_.CurrentAccountId, category, subCategory, name);
}

QString TZarnTemplateHelpers::GlobalValue(const QString& key)
{
    return config_.GetGlobalValue(key);
}
