#include "AppClasses.h"
#include "ProgressWindowAdapter.h"
#include "ShellClasses.h"
#include "ZarnEntrySequence.h"

int main(int argc, char** argv)
{
    RegisterShellClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    return RunZarnClient(argc, argv);
}
