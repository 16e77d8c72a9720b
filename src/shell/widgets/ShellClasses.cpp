/*
 * Fills the shared class registry with one factory per shell class. Each factory makes a new
 * object under the owner it is given, and nothing is created until a name is asked for. The names
 * are the lookup keys, so this must run before any of these classes is requested by name.
 */
#include "ShellClasses.h"

#include "TZarnCustomDialog.h"
#include "TZarnCustomFrame.h"
#include "TZarnCustomListFrame.h"
#include "TZarnWizrdForm.h"
#include "ZarnClassRegistry.h"

void RegisterShellClasses()
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    registry.Register(QStringLiteral("TZarnCustomForm"), [](QWidget* owner) { return new TZarnCustomForm(owner); });
    registry.Register(QStringLiteral("TZarnCustomDialog"), [](QWidget* owner) { return new TZarnCustomDialog(owner); });
    registry.Register(QStringLiteral("TZarnWizrdForm"), [](QWidget* owner) { return new TZarnWizrdForm(owner); });
    registry.Register(QStringLiteral("TZarnCustomFrame"), [](QWidget* owner) { return new TZarnCustomFrame(owner); });
    registry.Register(QStringLiteral("TZarnCustomListFrame"),
                      [](QWidget* owner) { return new TZarnCustomListFrame(owner); });
}
