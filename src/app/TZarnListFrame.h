#pragma once

#include "TWebFilingHost.h"
#include "TZarnCustomListFrame.h"
#include "TZarnEditFrameContext.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TFormDataDM;
class TZarnEditForm;
class TZarnEditFrame;
class TZarnListModel;
class TZarnQueryModel;
class TWizardNewForm;
class TZarnAccountHelper;
class TZarnMainForm;
class TZarnMiscHelper;
class TZarnSytemConfig;
struct TPropRow;

// The facades the forms list works with; they outlive the frame.
struct TZarnListFrameContext {
    TZarnGlobals* Globals = nullptr;
    TFormDataDM* FormData = nullptr;
    TZarnFormHelper* Forms = nullptr;
    // Handed to the new-form wizard; Config null means the process's, Misc
    // null leaves the category out of the wizard's caption.
    TZarnSytemConfig* Config = nullptr;
    TZarnAccountHelper* Accounts = nullptr;
    TZarnMiscHelper* Misc = nullptr;
    // The facades of an editing frame, asked when one is made.
    std::function<TZarnEditFrameContext()> EditContext;
    // Where the web filing window takes its token from; none: submissions
    // end without the web filing step.
    std::function<TWebFilingSources()> WebFiling;

    bool IsComplete() const { return Globals && FormData && Forms && Accounts && EditContext; }
};

// The module page of saved forms: the forms of the current taxpayer account
// in the module's category, with new (through the new-form wizard), edit
// (the form docked as a main-window tab, one at a time) and delete.
// The module's ExtProps: entry 0 the wizard's page flags as digits, entry 1
// the editing frame's class, entry 2 the editor window's class.
class TZarnListFrame : public TZarnCustomListFrame {
    Q_OBJECT
public:
    // What 编辑报表 and 删除报表 say with no form row chosen, in every list.
    static inline const QString kNoFormChosen = QStringLiteral("请先在报表列表中选择一个报表。");

    TZarnListFrame(QWidget* parent, const TZarnListFrameContext& context);
    ~TZarnListFrame() override;

    void AddItem() override;
    void EditItem() override;
    void DeleteItem() override;
    void Activated() override;
    void Refresh() override;

    // Hooks of a build variant. The wizard's hooks: before the form is
    // created (false stops the finish), the property row the user left (the
    // answer goes back to the wizard), and three notices whose answers are
    // not used.
    virtual bool CanOpenEditor() { return true; }
    virtual bool WizardBeforeCreate(TWizardNewForm* /*wizard*/) { return true; }
    virtual bool WizardCheck(TWizardNewForm* /*wizard*/, const TPropRow* /*row*/) { return true; }
    virtual bool WizardFormTypeChosen(TWizardNewForm* /*wizard*/) { return true; }
    // The wizard by its registered name (a variant registered under it
    // included); null (after saying so) when there is none.
    virtual TWizardNewForm* CreateNewFormWizard();
    // The editing frame of ExtProps entry 1 when that names a registered
    // editing frame class, else a TZarnEditFrame.
    virtual TZarnEditFrame* CreateEditFrame();
    // The editor window of ExtProps entry 2 when that names a registered
    // window class (kept by this frame), else the one shared TZarnEditForm.
    virtual TZarnEditForm* CreateEditForm();
    virtual bool WizardPageEntering(int /*pageIndex*/) { return true; }
    virtual bool WizardPeriodChosen(TWizardNewForm* /*wizard*/) { return true; }

    // ExtProps entry 0, one flag per character; throws TZarnException on a
    // character that is not a decimal digit.
    std::vector<int> GetWizardPageFlags() const;
    // True when no form editor is docked any more (after asking to close it).
    bool CloseOpenEditor();
    // This frame's editor window; null before the first form was opened.
    TZarnEditForm* EditForm() const;

    TZarnListModel* ListModel() const { return model_; }
    // The form ID of the focused row; 0 without one.
    qint32 FocusedFormID() const;
    // Opens the form in the docked editor; false when that did not happen.
    bool OpenEditor(qint32 formId, bool isNewForm);
    // Reads the forms again, the form's row (after a save its modification
    // time, after filing its number too) kept current.
    void RefreshForm(qint32 formId);
    // A form added anywhere to the account this list shows: the rows are
    // read again (the module's filter keeps another module's forms out),
    // the focus kept on the row the user was on.
    void ShowAddedForm(qint32 formId, const QString& accountId);

    static QString EditorTabCaption(const QString& moduleDisplayName);
    // True when a current account exists; otherwise says so and offers the
    // account chooser, true when it chose one.
    bool EnsureCurrentAccount();
    static QString NoCurrentAccountText();

protected:
    const TZarnListFrameContext& Context() const { return context_; }

private:
    TZarnMainForm* mainForm() const;
    // The focused row's form, or 0 after saying that none is chosen.
    qint32 chosenFormId(const QString& caption);
    // True when the rows shown are the current account's; otherwise the
    // list reads the current account's forms, says so under `caption` and
    // gives false, so that no command acts on a row the user chose among
    // another account's forms.
    bool rowsOfCurrentAccount(const QString& caption);
    // Reads the module's forms of `account` into the rows; false after
    // saying why it could not.
    bool readRows(const QString& account);
    // The row showing the form, or -1.
    int rowOfForm(qint32 formId) const;
    // Reads the rows of the account they show again, the focus kept on the
    // form it was on (else the first row).
    void reloadKeepingFocus();
    // The account folder's file of the form, or empty when the row names a
    // file that is not inside it.
    QString formFileInAccountFolder(qint32 formId) const;

    TZarnListFrameContext context_;
    // The list's own rows: another list or editor reading its forms never
    // changes what this one shows.
    std::unique_ptr<TZarnQueryModel> rows_;
    // The account whose forms rows_ holds.
    QString rowsAccount_;
    TZarnListModel* model_;
    QPointer<TWizardNewForm> wizard_;
    QPointer<TZarnEditForm> editForm_;
    // Set when editForm_ is of the module's own class, which this frame keeps.
    bool ownsEditForm_ = false;
};
