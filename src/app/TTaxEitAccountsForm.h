#pragma once

#include "TTaxEitContext.h"
#include "TZarnCustomForm.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TAccountManagerGDNForm;
class TDIVUvoWizardNewForm;
class TEitAccountCardModel;
class TEitFormEditForm;
class TZarnEditForm;
class TZarnEditFrame;
class TZarnQueryModel;
class TexpDataFrame;
class TZarnFormMD;

// What both income-tax working-paper windows share: the banner, the account
// cards under their filter box, the form list of the focused account, the
// account-set page, the account and form commands, and the account tabs in
// which a navigator (TEitFormEditForm) edits an account's forms. The
// attestation main window and the smaller working-paper window add their own
// commands and decide what a delete removes.
class TTaxEitAccountsForm : public TZarnCustomForm {
    Q_OBJECT
public:
    ~TTaxEitAccountsForm() override;

    // Must be set before the window is first shown.
    void SetContext(const TTaxEitContext& context);
    const TTaxEitContext& Context() const { return context_; }

    // A navigator with its editor window, and the page that holds it.
    struct AccountTab {
        QWidget* Tab = nullptr;
        TEitFormEditForm* Navigator = nullptr;
        TZarnEditForm* Editor = nullptr;
    };

    void FormShow();
    void gridAccountDBCardViewFocusedRecordChanged();
    void gridAccountDBCardViewCellDblClick();
    void editFilterAccountKeyUp();
    void editFilterAccountPropertiesButtonClick();
    void gridMainDBTableViewDefaultFocusedRecordChanged();
    void gridMainDBTableViewDefaultCellDblClick();
    void actNewAccountExecute();
    void actModifyAccountExecute();
    void actDelAccountExecute();
    void actNewFormExecute() { NewForm(); }
    void actEditFormExecute() { EditForm(); }
    void actDeleteFormExecute() { DeleteForm(); }
    bool pgcMainCanClose(int index);
    void pgcMainChange(int index);
    // A double click on the tab row.
    void pgcMainMouseDown(int index);
    virtual bool FormCloseQuery();

    void NewForm();
    void EditForm();
    void DeleteForm();
    void FilterAccounts(const QString& text);
    void UpdateActions();
    void LocateAccountCard(const QString& accountId);
    // The account's tab of this window, made when it has none (standing alone).
    AccountTab GetAccountTab(const QString& accountId, qint32 formId);
    // The navigator that shows the account's forms, if any.
    virtual TEitFormEditForm* FindOpenNavigator(const QString& accountId) const;

    // After another window deleted the account: its navigators close
    // without asking (their forms are gone) and the cards are read again,
    // the focus back on the current account or else on the first card.
    void AccountDeleted(const QString& accountId);

    // A form deleted anywhere leaves the form list when the list shows it.
    void DropDeletedForm(qint32 formId);
    // A form added anywhere to the account the list shows joins it; the
    // focus stays on the form it was on.
    void ShowAddedForm(qint32 formId, const QString& accountId);

    QString FocusedAccountID() const;
    qint32 FocusedFormID() const;

    QWidget* pnlTop() const { return pnlTop_; }
    QSplitter* splTop() const { return splTop_; }
    QTabWidget* pgcMain() const { return pgcMain_; }
    QWidget* tabAccount() const { return tabAccount_; }
    QLineEdit* editFilterAccount() const { return editFilterAccount_; }
    QToolButton* btnClearFilter() const { return btnClearFilter_; }
    QListView* gridAccountDBCardView() const { return gridAccountDBCardView_; }
    QTableView* gridMainDBTableViewDefault() const { return gridMainDBTableViewDefault_; }
    TexpDataFrame* expDataFrame() const { return expDataFrame_; }
    QToolBar* barTools() const { return barTools_; }
    TEitAccountCardModel* Cards() const { return cards_; }
    TZarnQueryModel* FormList() const { return formList_.get(); }
    QAction* Action(const char* name) const;
    TAccountManagerGDNForm* AccountManager() const;
    TDIVUvoWizardNewForm* Wizard() const;

protected:
    explicit TTaxEitAccountsForm(QWidget* parent = nullptr);

    // The tool bar's account and form commands (the derived window adds its own after them).
    void AddAccountAndFormActions();
    QAction* AddToolAction(const char* name, const QString& caption, const QString& hint,
                           std::function<void()> handler);
    // A tool button with a drop-down menu of entries.
    QMenu* AddToolMenu(const char* name, const QString& caption, const QString& hint);
    QAction* AddMenuAction(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                           std::function<void()> handler);

    // After the focused account changed and the form list was reopened.
    virtual void AccountChanged() {}
    // Closes, without asking, what shows the forms of a deleted account.
    virtual void CloseAccountEditors(const QString& accountId);
    // Drops the navigator's unsaved edits: their form no longer exists.
    static void DiscardEdits(TEitFormEditForm* navigator);
    // Removes a confirmed account's data (the account list is reopened after).
    virtual void DeleteAccountData(const QString& accountId) = 0;
    // Removes a confirmed form: its file (when it exists) and row; a derived
    // window removes more.
    virtual void DeleteFormData(qint32 formId, const TZarnFormMD& form);
    // The editing frame of a new account tab.
    virtual TZarnEditFrame* CreateEditFrame(TZarnEditForm* editor);
    // Opens a form for the current account; the wizard's new form with `isNew`.
    virtual void OpenForm(qint32 formId, bool isNew);
    // After a form failed to load in a navigator that held `held`: it shows
    // that form again.
    void reopenHeld(TEitFormEditForm& navigator, qint32 held);
    // False, after "对不起, 您没有权限查看该报表!", for a form the operator may not see.
    bool CanSeeForm(qint32 formId);
    // True, after the warning, while a navigator shows the current account.
    bool RefuseWhileOpen(const QString& text, const QString& caption);
    // True, after showing it, when `ask` gives a refusal or cannot answer.
    bool Refused(const std::function<QString()>& ask, const QString& caption);
    // The account's AutoID, which keys its tab.
    QString AccountTabTag(const QString& accountId) const;
    // The navigator a tab holds, if any.
    static TEitFormEditForm* NavigatorOf(QWidget* tab);
    void ReloadForms();
    void ReloadAccounts();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildLayout();
    void makeAccountManager();
    // Reads the form list again for the account it shows, the focus back on
    // the form it was on, else on row `fallbackRow` (clamped).
    void reloadFormsKeepingFocus(int fallbackRow);
    bool askEachTab();

    TTaxEitContext context_;
    QWidget* pnlTop_;
    QSplitter* splTop_;
    QTabWidget* pgcMain_;
    QWidget* tabAccount_;
    QLineEdit* editFilterAccount_;
    QToolButton* btnClearFilter_;
    QListView* gridAccountDBCardView_;
    QLabel* lblNoAccount_;
    QToolBar* barTools_;
    QTableView* gridMainDBTableViewDefault_;
    QSplitter* cxSplitter1_;
    QSplitter* cxSplitter2_;
    TexpDataFrame* expDataFrame_ = nullptr;
    TEitAccountCardModel* cards_ = nullptr;
    std::unique_ptr<TZarnQueryModel> formList_;
    QPointer<TAccountManagerGDNForm> accountManager_;
    QPointer<TDIVUvoWizardNewForm> wizard_;
    bool built_ = false;
};
