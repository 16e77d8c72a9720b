#pragma once

#include <QString>
#include <functional>

// The client's whole life on the GUI thread: from masking floating-point
// faults to the end of the message loop. Window classes must be registered
// before it runs. Returns the process's exit code.
int RunZarnClient(int& argc, char** argv);

// A second start: asks the running instance (its login window) to come to the
// front; when no login window answers, tells the user that the program is
// running. True when the running instance took the request.
bool ActivateRunningInstance(const QString& singleInstanceName, const QString& applicationTitle);

// What the layers above the shell create once the database and configuration
// are ready (their process-wide objects) and release before the database
// closes. Set by main() before RunZarnClient.
struct ProcessHooks {
    std::function<void()> afterConfiguration;
    std::function<void()> beforeDatabaseCloses;
};
void SetProcessHooks(ProcessHooks hooks);
