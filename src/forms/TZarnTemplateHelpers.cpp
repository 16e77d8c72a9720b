#include "TZarnTemplateHelpers.h"

#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

QStringList TZarnTemplateHelpers::HiddenSheets(qint32 formType, const QDateTime& begin, const QDateTime& end)
{
    return forms_.GetHiddenSheets(formType, begin, end);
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
