#pragma once

#include <memory>

class AppFormServices;
class TAutoUpdateThread;
class TZarnUpdateEngine;
class TUserDM;
class TZarnDM_Exp;
class TZarnModuleHelper;
class TZarnUserHelper;

// The process-wide facades of the layers below the windows, made once the
// database and configuration are ready and released before the database
// closes.
struct AppServices {
    std::unique_ptr<TUserDM> userDM;
    std::unique_ptr<TZarnUserHelper> users;
    std::unique_ptr<TZarnModuleHelper> modules;
    std::unique_ptr<TZarnDM_Exp> exchange;
    std::unique_ptr<AppFormServices> forms;
    // The update run of the process and its periodic thread (made at the
    // login window's first show when automatic updates are on). Declared
    // last: the thread stops and is waited for before anything else goes.
    std::unique_ptr<TZarnUpdateEngine> updates;
    std::unique_ptr<TAutoUpdateThread> autoUpdate;

    AppServices();
    ~AppServices();

    // The services of the running program, else null.
    static AppServices* Current();
    static void Create();
    static void Release();
};
