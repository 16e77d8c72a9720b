#pragma once

#include <QString>

// What the command line asks of the messaging main window's start: one
// process-wide instance, made by SetupSession and kept to the end of the
// process.
struct TExStartParams
{
    // The main window logs in at once (with a given priority) when the
    // platform user is registered on the service and not working offline.
    bool AutoLogin = false;
    int Priority = -1;  // -1: none given
    QString Show;
    QString Status;
    bool Debug = false;      // opens the XML console
    bool Minimized = false;  // starts hidden in the tray
    // The auto-away timer ticks every second and counts seconds.
    bool AutoAwayTest = false;
};
