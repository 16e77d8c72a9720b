#pragma once

#include "TZarnBrowserFrame.h"

// A browser page that takes its module's URL again on every change of state.
class TServiceSiteFrame : public TZarnBrowserFrame {
    Q_OBJECT
public:
    using TZarnBrowserFrame::TZarnBrowserFrame;
    void SetActive(bool active) override;
};
