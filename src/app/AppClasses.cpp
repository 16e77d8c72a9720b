#include "AppClasses.h"

#include "FormClassRegistry.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"

void RegisterAppClasses()
{
    FormClassRegistry& registry = FormClassRegistry::Instance();
    registry.Register(QStringLiteral("TZarnMainForm"), [](QWidget* parent) { return new TZarnMainForm(parent); });
    registry.Register(QStringLiteral("TZarnLoginForm"), [](QWidget* parent) { return new TZarnLoginForm(parent); });
}
