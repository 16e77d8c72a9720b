#include "AppClasses.h"

#include "ZarnClassRegistry.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"

void RegisterAppClasses()
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    registry.Register(QStringLiteral("TZarnMainForm"), [](QWidget* parent) { return new TZarnMainForm(parent); });
    registry.Register(QStringLiteral("TZarnLoginForm"), [](QWidget* parent) { return new TZarnLoginForm(parent); });
}
