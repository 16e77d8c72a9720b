#pragma once

#include "TZarnFormSubmitter.h"

// Submission from the income-tax settlement window: the pre-submission check
// carries five more request parameters, all empty.
class TZarnEitFormSubmitter : public TZarnFormSubmitter {
    Q_OBJECT
public:
    using TZarnFormSubmitter::TZarnFormSubmitter;

    std::unique_ptr<TZarnCommonXmlBean> BuildCheckBean() override;
};
