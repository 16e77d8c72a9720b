#pragma once

#include <QDateTime>

class TFormDataDM;

// Records the submissions of forms through the data service.
class TZarnFormResponseHelper {
public:
    explicit TZarnFormResponseHelper(TFormDataDM& dm) : dm_(dm) {}

    // Returns the new response's ID.
    qint32 AddResponse(qint32 formId, qint32 state, const QDateTime& submitTime);

private:
    TFormDataDM& dm_;
};
