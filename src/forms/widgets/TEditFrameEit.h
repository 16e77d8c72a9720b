#pragma once

#include "TZarnEditFrame.h"

// The editing frame of the income-tax settlement window, which creates it
// directly for each account tab. It files through the income-tax pipeline,
// whose pre-submission check carries the five empty parameters.
class TEditFrameEit : public TZarnEditFrame {
    Q_OBJECT
public:
    using TZarnEditFrame::TZarnEditFrame;

protected:
    std::unique_ptr<TZarnFormSubmitter> CreateSubmitter() override;
};
