#include "AppClasses.h"
#include "AppServices.h"
#include "ProgressWindowAdapter.h"
#include "ShellClasses.h"
#include "ZarnEntrySequence.h"

int main(int argc, char** argv)
{
    RegisterShellClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    SetProcessHooks({&AppServices::Create, &AppServices::Release});
    return RunZarnClient(argc, argv);
}
