#pragma once

#include "TZarnBrowserFrame.h"

// A browser page on its module's URL (modules of open kind 6).
class TBrowserCommonFrame : public TZarnBrowserFrame {
    Q_OBJECT
public:
    using TZarnBrowserFrame::TZarnBrowserFrame;
    void Activated() override;
};
