#include "ServicesClasses.h"

#include "TZarnDLLFrame.h"
#include "ZarnClassRegistry.h"

void RegisterServicesClasses()
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TZarnDLLFrame"),
                                           [](QWidget* owner) { return new TZarnDLLFrame(owner); });
}
