#pragma once

#include "TZarnCustomDialog.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class TZarnMainForm;
class TZarnModule;

// Adds a user module that opens a program, a document or a web address, or
// edits one. One instance serves the process.
class TAddNewModuleDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    static TAddNewModuleDialog& Instance();
    static void ReleaseInstance();

    // Prepares the dialog without showing it (tests drive it from here).
    // A new module joins `mainForm`'s navigation (by default the
    // application's main window).
    void PrepareAdd(int categoryIndex, TZarnMainForm* mainForm = nullptr);
    void PrepareEdit(TZarnModule* module);

    QLineEdit* edtName() const { return edtName_; }
    QLineEdit* beURL() const { return beURL_; }
    QToolButton* beURLButton() const { return beURLButton_; }
    QCheckBox* cbEmbed() const { return cbEmbed_; }

    void btnOKClick() override;
    void BrowseClick();

private:
    explicit TAddNewModuleDialog(QWidget* parent = nullptr);
    void targetChanged();
    // False when the registry refused; the user has been told.
    bool applyEdit(TZarnModule& module, const QString& name, const QString& target);
    bool applyAdd(const QString& name, const QString& target);

    QLineEdit* edtName_;
    QLineEdit* beURL_;
    QToolButton* beURLButton_;
    QCheckBox* cbEmbed_;
    int categoryIndex_ = -1;
    TZarnMainForm* mainForm_ = nullptr;
    TZarnModule* module_ = nullptr;
};

// The dialog for a new module of the category (array index); its modal result.
int ShowAddModuleDialog(int categoryIndex, TZarnMainForm* mainForm = nullptr);
// The dialog for an existing module; afterwards it forgets the module.
int ShowEditModuleDialog(TZarnModule* module);
