/*
 * Forwards each question of the template engine to one of three helpers held by reference, adding
 * no check or cache of its own, so the helpers must outlive this object.
 */
#include "TZarnTemplateHelpers.h"

#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnSytemConfig.h"

QStringList TZarnTemplateHelpers::HiddenSheets(const TZarnFormMD& form)
{
    return forms_.GetHiddenSheets(form);
}

QString TZarnTemplateHelpers::AccountField(const TZarnFormMD& form, const QString& column)
{
    // Only the form's AccountID is passed on, so forms of one account share the same lookup.
    return accounts_.GetAccountField(form.AccountID, column);
}

QString TZarnTemplateHelpers::AccountProp(const TZarnFormMD& form, const QString& category,
                                          const QString& subCategory, const QString& name)
{
    return accounts_.GetAccountProp(form.AccountID, category, subCategory, name);
}

QString TZarnTemplateHelpers::GlobalValue(const QString& key)
{
    // No form takes part: the key alone selects the value.
    return config_.GetGlobalValue(key);
}

FormWriteRefusal TZarnTemplateHelpers::WriteRefusal(const TZarnFormMD& form, const QString& fileName,
                                                    const QObject* writer)
{
    return forms_.WriteRefusal(form, fileName, writer);
}
