#pragma once

#include "TZarnCustomFrame.h"

// An empty page that module rows can name.
class TServiceOnlineFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    using TZarnCustomFrame::TZarnCustomFrame;
};
