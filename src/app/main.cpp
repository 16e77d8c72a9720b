#include "AppClasses.h"
#include "ShellClasses.h"
#include "ZarnEntrySequence.h"

int main(int argc, char** argv)
{
    RegisterShellClasses();
    RegisterAppClasses();
    return RunZarnClient(argc, argv);
}
