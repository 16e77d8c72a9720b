#pragma once

#include <QString>

class TZarnFormSubmitter;

// The web filing window that follows a submission for form types that file
// through the back end's page. It is shown modally; when it closes it runs
// TZarnFormSubmitter::QuerySubmitResult of the submitter that opened it.
class TZarnWebFilingStep {
public:
    virtual ~TZarnWebFilingStep() = default;
    virtual void Run(TZarnFormSubmitter& submitter, const QString& pzzlDm) = 0;
};
