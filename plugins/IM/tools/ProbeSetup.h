#pragma once

#include <QStringList>

// zarn-im-probe --setup ARGS...: starts the messaging client as its host
// frame does (SetupSession with ARGS as its command line), loads the
// selected plug-ins, logs in when the start asks for it and runs the start
// actions once logged in; prints one line per toast, window call, session
// event and message. Runs until ZARN_PROBE_DEADLINE_MS (default 60000)
// passes or it is stopped. Exit status 3 when SetupSession answered false.
int RunSetup(const QStringList& arguments);
