/*
 * Adds five empty parameters to the base class's check bean, leaving the login and region text as
 * set there.
 */
#include "TZarnEitFormSubmitter.h"

#include "TZarnCommonXmlBean.h"

std::unique_ptr<TZarnCommonXmlBean> TZarnEitFormSubmitter::BuildCheckBean()
{
    std::unique_ptr<TZarnCommonXmlBean> bean = TZarnFormSubmitter::BuildCheckBean();
    for (const char* name : {"pzzl_dm", "nsrsbh", "sssqq", "sjynsdse", "bqytbsdse"})
        bean->Request.SetParam(QString::fromLatin1(name), QString());
    return bean;
}
