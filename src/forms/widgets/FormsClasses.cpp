/*
 * Maps class names to factories that build the widgets for a given owner.
 */
#include "FormsClasses.h"

#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "ZarnClassRegistry.h"

void RegisterFormsClasses(std::function<TZarnEditFrameContext()> context)
{
    // The lambda keeps its own copy of context and calls it per frame, so registering needs no
    // facades yet.
    ZarnClassRegistry::Instance().Register(QStringLiteral("TZarnEditFrame"), [context](QWidget* owner) -> QWidget* {
        return new TZarnEditFrame(owner, context());
    });
    ZarnClassRegistry::Instance().Register(QStringLiteral("TZarnEditForm"),
                                           [](QWidget* owner) -> QWidget* { return new TZarnEditForm(owner); });
}
