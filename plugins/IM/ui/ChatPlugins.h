#pragma once

#include "EAutomationError.h"

#include <QtGlobal>
#include <utility>

// Chat plug-ins may fail; a failure is reported and the window goes on.
// Whether the call went through.
template <typename F>
bool CallChatPlugins(F&& call)
{
    try {
        std::forward<F>(call)();
        return true;
    } catch (const EAutomationError& e) {
        qWarning("chat plug-in failed: %s", qUtf8Printable(e.Text()));
        return false;
    }
}
