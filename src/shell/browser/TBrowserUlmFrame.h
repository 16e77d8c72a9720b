#pragma once

#include "TZarnBrowserFrame.h"

#include <QPair>
#include <functional>

// A portal page that logs the current user in: on activation its module's URL
// gets the user's name and password as form fields.
class TBrowserUlmFrame : public TZarnBrowserFrame {
    Q_OBJECT
public:
    using TZarnBrowserFrame::TZarnBrowserFrame;
    void Activated() override;

    // The current user's name and password. The owner of the user table
    // installs the reader; without it both are empty.
    using CurrentUserReader = std::function<QPair<QString, QString>()>;
    static void SetCurrentUserReader(CurrentUserReader reader);
};
