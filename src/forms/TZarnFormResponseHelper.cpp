#include "TZarnFormResponseHelper.h"

#include "TFormDataDM.h"

qint32 TZarnFormResponseHelper::AddResponse(qint32 formId, qint32 state, const QDateTime& submitTime)
{
    return dm_.InsertFormResponse(formId, state, submitTime);
}
