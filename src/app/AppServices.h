#pragma once

#include <memory>

class AppFormServices;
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

    AppServices();
    ~AppServices();

    // The services of the running program, else null.
    static AppServices* Current();
    static void Create();
    static void Release();
};
