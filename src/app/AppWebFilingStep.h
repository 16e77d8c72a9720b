#pragma once

#include "TWebFilingHost.h"
#include "TZarnWebFilingStep.h"

#include <functional>

class TZarnEditFrame;

// The web filing step of an editing frame's submissions: the shared web
// filing window opens modally for the frame's module and, once it closes,
// runs the submitter's result query; then the form's row has changed.
class AppWebFilingStep : public TZarnWebFilingStep {
public:
    AppWebFilingStep(TZarnEditFrame& frame, TWebFilingSources sources);

    void Run(TZarnFormSubmitter& submitter, const QString& pzzlDm) override;
    void FormRecordChanged() override;

    // Told when the form's row may have changed (its filing number).
    std::function<void()> OnFormRecordChanged;

private:
    TZarnEditFrame& frame_;
    TWebFilingSources sources_;
};
