#include "FormsClasses.h"

#include "TZarnEditFrame.h"
#include "ZarnClassRegistry.h"

void RegisterFormsClasses(std::function<TZarnEditFrameContext()> context)
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TZarnEditFrame"), [context](QWidget* owner) -> QWidget* {
        return new TZarnEditFrame(owner, context());
    });
}
