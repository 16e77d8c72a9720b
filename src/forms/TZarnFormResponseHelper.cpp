/*
 * Keeps submission records through the data module, and stamps an outcome with the time it is
 * recorded.
 */
#include "TZarnFormResponseHelper.h"

#include "TFormDataDM.h"

qint32 TZarnFormResponseHelper::AddResponse(qint32 formId, qint32 state, const QDateTime& submitTime)
{
    return dm_.InsertFormResponse(formId, state, submitTime);
}

void TZarnFormResponseHelper::SetResponseState(qint32 responseId, qint32 state)
{
    dm_.UpdateFormResponseState(responseId, state, QDateTime::currentDateTime());
}

qint32 TZarnFormResponseHelper::UnansweredResponse(qint32 formId)
{
    const auto [id, state] = dm_.GetLatestFormResponse(formId);
    // Only the latest submission counts; an older unanswered one is not reported.
    return id >= 0 && state == frsSent ? id : -1;
}
