#include "AppClasses.h"
#include "AppServices.h"
#include "BrowserClasses.h"
#include "BuildVariant.h"
#include "DivuvoClasses.h"
#include "EitClasses.h"
#include "FilingClasses.h"
#include "ProgressWindowAdapter.h"
#include "Registry.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "TZarnGlobals.h"
#include "ZarnEntrySequence.h"

#if defined(ZARN_SANITIZE)
// Qt WebEngine's own code frees some objects with a mismatched size; the
// sanitizer build of the program would otherwise stop at its first page.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
// Qt WebEngine keeps its profile and threads' objects for the life of the
// process; the sanitizer build would otherwise end with an error as soon as
// a main window with web panes was shown.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\n";
}
#endif

int main(int argc, char** argv)
{
    // The build this root runs as, before anything is registered: a
    // variant's classes take over base names after the base registered them.
    const QString variant = ReadBuildVariant(registry::Registry(TZarnGlobals::Instance().EtcFolder()));
    PrepareBrowserEngine();
    RegisterShellClasses();
    RegisterBrowserClasses();
    RegisterServicesClasses();
    RegisterFilingClasses();
    RegisterAppClasses();
    if (variant == QLatin1String(kEitVariant)) {
        RegisterEitClasses();
        RegisterDivuvoClasses();
    }
    RegisterProgressWindow();
    SetProcessHooks({&AppServices::Create, &AppServices::Release, &ReleaseWebPages});
    return RunZarnClient(argc, argv);
}
