#pragma once

#include <QDateTime>

class TFormDataDM;

// What is known of a submission's outcome: the State of its FormResponse row.
enum FormResponseState : qint32 {
    // Sent; the back end's answer never came back, so it may hold the form.
    frsSent = 0,
    // The back end confirmed the filing.
    frsFiled = 1,
    // Refused, or the back end says it holds no such filing.
    frsNotTaken = 2,
    // Taken by the back end, for a form type that files without a result query.
    frsAccepted = 3,
};

// Records the submissions of forms and what became of them.
class TZarnFormResponseHelper {
public:
    explicit TZarnFormResponseHelper(TFormDataDM& dm) : dm_(dm) {}

    // Returns the new response's ID.
    qint32 AddResponse(qint32 formId, qint32 state, const QDateTime& submitTime);
    // Records the outcome of the response, handled now.
    void SetResponseState(qint32 responseId, qint32 state);
    // The form's latest submission when its outcome is still unknown
    // (frsSent); -1 when there is none.
    qint32 UnansweredResponse(qint32 formId);

private:
    TFormDataDM& dm_;
};
