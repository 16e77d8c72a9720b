/*
 * Maps class-name strings to factories that make the page for a given owner, so code that holds
 * only the name can create it.
 */
#include "ServicesClasses.h"

#include "TAccountPropFrame.h"
#include "TZarnDLLFrame.h"
#include "ZarnClassRegistry.h"

void RegisterServicesClasses()
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TZarnDLLFrame"),
                                           [](QWidget* owner) { return new TZarnDLLFrame(owner); });
    ZarnClassRegistry::Instance().Register(QStringLiteral("TAccountPropFrame"),
                                           [](QWidget* owner) { return new TAccountPropFrame(owner); });
}
