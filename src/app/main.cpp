#include "AppClasses.h"
#include "AppServices.h"
#include "BrowserClasses.h"
#include "FilingClasses.h"
#include "ProgressWindowAdapter.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "ZarnEntrySequence.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's own code frees some objects with a mismatched size; the
// sanitizer build of the program would otherwise stop at its first page.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv)
{
    PrepareBrowserEngine();
    RegisterShellClasses();
    RegisterBrowserClasses();
    RegisterServicesClasses();
    RegisterFilingClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    SetProcessHooks({&AppServices::Create, &AppServices::Release});
    return RunZarnClient(argc, argv);
}
