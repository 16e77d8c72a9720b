#pragma once

#include "TWebFilingHost.h"
#include "TZarnWebFilingStep.h"

class TZarnEditFrame;

// The web filing step of an editing frame's submissions: the shared web
// filing window opens modally for the frame's module and, once it closes,
// runs the submitter's result query.
class AppWebFilingStep : public TZarnWebFilingStep {
public:
    AppWebFilingStep(TZarnEditFrame& frame, TWebFilingSources sources);

    void Run(TZarnFormSubmitter& submitter, const QString& pzzlDm) override;

private:
    TZarnEditFrame& frame_;
    TWebFilingSources sources_;
};
