/*
 * Fills the shared class registry with factories that each take a parent and return a new window,
 * so that windows can be made by name.
 */
#include "DivuvoClasses.h"

#include "TDivuvoEitMainFrame.h"
#include "TDivuvoLoginForm.h"
#include "TDivuvoMainForm.h"
#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"
#include "ZarnClassRegistry.h"

void RegisterDivuvoClasses()
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    registry.Register(QStringLiteral("TTaxEitForm"), [](QWidget* parent) -> QWidget* {
        auto* form = new TTaxEitForm(parent);
        // The context is fetched inside the factory, when a form is made, and not at registration.
        form->SetContext(TTaxEitContext::FromApp());
        return form;
    });
    registry.Register(QStringLiteral("TTaxEitMainForm"), [](QWidget* parent) -> QWidget* {
        auto* form = new TTaxEitMainForm(parent);
        form->SetContext(TTaxEitContext::FromApp());
        return form;
    });
    registry.Register(QStringLiteral("TDivuvoMainForm"), [](QWidget* parent) { return new TDivuvoMainForm(parent); });
    registry.Register(QStringLiteral("TDivuvoEitMainFrame"),
                      [](QWidget* owner) { return new TDivuvoEitMainFrame(owner); });
    const auto login = [](QWidget* parent) -> QWidget* { return new TDivuvoLoginForm(parent); };
    // The earlier TZarnLoginForm entry is removed before the name is registered anew; both
    // remaining login names then lead to the same factory.
    registry.Unregister(QStringLiteral("TTaxLoginForm"));
    registry.Unregister(QStringLiteral("TZarnLoginForm"));
    registry.Register(QStringLiteral("TZarnLoginForm"), login);
    registry.Register(QStringLiteral("TDivuvoLoginForm"), login);
}
