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
    // Once the login and main windows are gone, while the application
    // object still lives (what has to go before it: web pages).
    std::function<void()> afterWindowsClosed;
};
void SetProcessHooks(ProcessHooks hooks);

// Asks for a new start of the client once this one has ended normally: after
// the message loop, the single-instance lock and the database are released,
// bin/ZarnLoader.exe is started when it exists (it starts the client in
// turn), else this program. Used after the data folder has been restored.
void RestartAfterExit();
bool RestartRequested();
// What RestartAfterExit starts for the installation's bin/ folder.
QString RestartProgram(const QString& binFolder);
