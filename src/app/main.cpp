#include "AppClasses.h"
#include "AppServices.h"
#include "ProgressWindowAdapter.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "ZarnEntrySequence.h"

int main(int argc, char** argv)
{
    RegisterShellClasses();
    RegisterServicesClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    SetProcessHooks({&AppServices::Create, &AppServices::Release});
    return RunZarnClient(argc, argv);
}
