/*
 * Fills the class registry with factories that make a window from its class name, and installs the
 * hooks for pop-up messages, module links and editing frames. The factories and hooks are only
 * stored here and run later. Those that need the running services ask AppServices::Current() at
 * that moment, so they follow a later Create or Release without being registered again.
 */
#include "AppClasses.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "FormsClasses.h"
#include "TZarnEditFrameContext.h"
#include "TZarnListFrame.h"
#include "TTaxListFrame.h"
#include "ZarnClassRegistry.h"
#include "TTaxLoginForm.h"
#include "TZarnLoginForm.h"
#include "TZarnPrincipal.h"
#include "TZarnMainForm.h"
#include "PopupMessageNotifier.h"
#include "TMessageForm.h"
#include "TSystemModuleFrame.h"
#include "TUlmMainForm.h"
#include "TSystemUserFrame.h"
#include "TZarnSchedulerFrame.h"
#include "TZarnSchedulerTodoFrame.h"
#include "TSystemBackupFrame.h"
#include "TSystemUpdateFrame.h"
#include "TSystemPrefsFrame.h"
#include "TSystemPrefsIMExtFrame.h"
#include "TZarnIMFrame.h"

#include <QApplication>
#include <QSystemTrayIcon>

// Besides registering, this makes the first call here to TZarnPrincipal::Instance(), so the choice
// of principal is settled by the time this returns.
void RegisterAppClasses()
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    // The string is the lookup key and is not derived from the type. Renaming a class does not
    // change it, and changing it breaks whoever asks for the window by the old name.
    registry.Register(QStringLiteral("TZarnMainForm"), [](QWidget* parent) { return new TZarnMainForm(parent); });
    registry.Register(QStringLiteral("TUlmMainForm"), [](QWidget* parent) { return new TUlmMainForm(parent); });
    registry.Register(QStringLiteral("TZarnLoginForm"), [](QWidget* parent) { return new TZarnLoginForm(parent); });
    registry.Register(QStringLiteral("TTaxLoginForm"), [](QWidget* parent) { return new TTaxLoginForm(parent); });
    registry.Register(QStringLiteral("TBrowserTaxFrame"), [](QWidget* owner) { return new TBrowserTaxFrame(owner); });
    // The principal of the process: a build variant's when one registered.
    TZarnPrincipal::Instance();
    // Gives null while there are no services or no forms facade, so whoever asks for this class
    // must cope with getting no widget. The context holds raw pointers into the services, so a
    // frame that keeps it must not be used after AppServices::Release.
    registry.Register(QStringLiteral("TZarnListFrame"), [](QWidget* owner) -> QWidget* {
        AppServices* services = AppServices::Current();
        return services && services->forms ? new TZarnListFrame(owner, services->forms->ListContext()) : nullptr;
    });
    // Takes the same context under the same null rule as TZarnListFrame; only the frame class
    // differs.
    registry.Register(QStringLiteral("TTaxListFrame"), [](QWidget* owner) -> QWidget* {
        AppServices* services = AppServices::Current();
        return services && services->forms ? new TTaxListFrame(owner, services->forms->ListContext()) : nullptr;
    });
    // Needs nothing but its owner, so unlike the list frames it is made whether or not the
    // services exist.
    registry.Register(QStringLiteral("TSystemUserFrame"), [](QWidget* owner) { return new TSystemUserFrame(owner); });
    registry.Register(QStringLiteral("TSystemModuleFrame"), [](QWidget* owner) { return new TSystemModuleFrame(owner); });
    registry.Register(QStringLiteral("TZarnSchedulerTodoFrame"),
                      [](QWidget* owner) { return new TZarnSchedulerTodoFrame(owner); });
    registry.Register(QStringLiteral("TZarnSchedulerFrame"), [](QWidget* owner) { return new TZarnSchedulerFrame(owner); });
    // Announcements slide in at the panel edge; a "MODULE" link opens its
    // module in the main window.
    SetPopupMessageNotifier(
        [](QWidget* owner, const QString& text, int iconIndex) { ShowPopupMessage(owner, text, iconIndex); });
    // The main window is looked up when a link is opened, not captured now. When there is none, or
    // it is not a TZarnMainForm, the cast gives null and the link does nothing.
    TMessageForm::SetModuleOpener([](const QString& code) {
        if (auto* main = qobject_cast<TZarnMainForm*>(ApplicationMainWindow())) {
            // Brings back a hidden main window before the module opens in it; a visible one is
            // left as it is.
            main->show();
            main->OpenModuleByCode(code);
        }
    });
    registry.Register(QStringLiteral("TSystemPrefsFrame"), [](QWidget* owner) { return new TSystemPrefsFrame(owner); });
    registry.Register(QStringLiteral("TSystemPrefsIMExtFrame"),
                      [](QWidget* owner) { return new TSystemPrefsIMExtFrame(owner); });
    registry.Register(QStringLiteral("TSystemBackupFrame"), [](QWidget* owner) { return new TSystemBackupFrame(owner); });
    registry.Register(QStringLiteral("TSystemUpdateFrame"), [](QWidget* owner) { return new TSystemUpdateFrame(owner); });
    registry.Register(QStringLiteral("TZarnIMFrame"), [](QWidget* owner) { return new TZarnIMFrame(owner); });
    // Editing frames named by a module get the running program's facades.
    RegisterFormsClasses([] {
        AppServices* services = AppServices::Current();
        // Without services the frame gets an empty context instead of pointers to objects that are
        // gone.
        return services && services->forms ? services->forms->EditContext() : TZarnEditFrameContext{};
    });
}
