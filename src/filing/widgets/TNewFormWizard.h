#pragma once

#include <QString>
#include <functional>

class QWidget;

// The hooks a forms list gives the new-form wizard, each bound to the list.
struct TNewFormWizardHooks {
    // Before the form is created; false stops the finish.
    std::function<bool(QWidget* wizard)> OnBeforeCreate;
    // A check whose answer goes back to the wizard.
    std::function<bool(QWidget* wizard, int value)> OnRowCheck;
    std::function<bool(QWidget* wizard)> OnFormTypeChosen;
    std::function<bool(int pageIndex)> OnPageEntering;
    std::function<bool(QWidget* wizard)> OnPeriodChosen;
};

// What a forms list needs of the new-form wizard beyond the page wizard
// (TZarnWizrdForm): the module it creates a form for, its hooks, and after a
// finished run the new form.
class TNewFormWizard {
public:
    virtual ~TNewFormWizard() = default;
    // The module's business category.
    virtual void SetSection(const QString& category) = 0;
    // The module whose form types are offered.
    virtual void SetModuleName(const QString& moduleName) = 0;
    virtual void SetHooks(const TNewFormWizardHooks& hooks) = 0;
    // After a finished run: the new form's ID (1 or more) and its type's ID.
    virtual qint32 NewFormID() const = 0;
    virtual qint32 FormTypeID() const = 0;
};
