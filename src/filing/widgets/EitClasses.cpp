/*
 * Registers factories that create the income-tax windows by class name. Each factory makes a new
 * widget under the owner it is given.
 */
#include "EitClasses.h"

#include "TAccountManagerGDNForm.h"
#include "TDIVUvoWizardNewForm.h"
#include "TEitAccountPropFrame.h"
#include "ZarnClassRegistry.h"

void RegisterEitClasses()
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    const auto frame = [](QWidget* owner) -> QWidget* { return new TEitAccountPropFrame(owner); };
    // The name is freed first, then bound to the new factory, so code that asks for
    // TAccountPropFrame gets a TEitAccountPropFrame.
    registry.Unregister(QStringLiteral("TAccountPropFrame"));
    registry.Register(QStringLiteral("TAccountPropFrame"), frame);
    registry.Register(QStringLiteral("TEitAccountPropFrame"), frame);
    registry.Register(QStringLiteral("TDIVUvoWizardNewForm"),
                      [](QWidget* owner) -> QWidget* { return new TDIVUvoWizardNewForm(owner); });
    registry.Register(QStringLiteral("TAccountManagerGDNForm"),
                      [](QWidget* owner) -> QWidget* { return new TAccountManagerGDNForm(owner); });
}
