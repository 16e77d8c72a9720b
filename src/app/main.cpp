#include "AppClasses.h"
#include "ZarnEntrySequence.h"

int main(int argc, char** argv)
{
    RegisterAppClasses();
    return RunZarnClient(argc, argv);
}
