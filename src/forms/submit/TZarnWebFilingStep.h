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
    // The form's row changed without the window: a filing number recorded by
    // the result query asked before a new submission. Whoever shows the row
    // refreshes it, as when the window closes.
    virtual void FormRecordChanged() {}
};
