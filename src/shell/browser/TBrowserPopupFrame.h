#pragma once

#include "TZarnBrowserFrame.h"

// The browser frame inside a popup window.
class TBrowserPopupFrame : public TZarnBrowserFrame {
    Q_OBJECT
public:
    using TZarnBrowserFrame::TZarnBrowserFrame;
};
