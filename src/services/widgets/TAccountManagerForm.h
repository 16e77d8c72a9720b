#pragma once

#include "TZarnCustomForm.h"

#include <QString>
#include <QStringList>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TAccountPropFrame;
class TZarnAccountHelper;
class TZarnCommonXmlBean;
class TZarnMiscHelper;
class TZarnUserHelper;
class TZarnXMLBeanServiceInvoker;

// Deletions made in the account window, wherever it was opened. Windows
// that show an account's forms listen here from their start without making
// the account window, which is costly to build and mostly never opened.
class TAccountDeletions : public QObject {
    Q_OBJECT
signals:
    void accountDeleted(const QString& accountId);
};

// The taxpayer accounts linked to the current user: a list on the left, the
// selected account's online login, user type, number, name and properties
// on the right. An account comes into being only by querying the tax
// back end with the online login; saving edits an account the query made.
// One instance serves the process.
class TAccountManagerForm : public TZarnCustomForm {
    Q_OBJECT
public:
    // The facades the window reads and writes through; they outlive it.
    struct Services {
        TZarnAccountHelper* Accounts = nullptr;
        // Removes the forms of an account (the form tables live above this library).
        TZarnUserHelper* Users = nullptr;
        TZarnMiscHelper* Misc = nullptr;
    };
    // Set once by the program before the window is first used.
    static void SetServices(const Services& services);
    // The instance of the process, made on first use with `owner` as its owner.
    static TAccountManagerForm& Instance(QWidget* owner = nullptr);
    static void ReleaseInstance();
    // What the instance deletes, also before it is made.
    static TAccountDeletions& Deletions();

    // The password editor shows this instead of a stored password.
    static inline const QString kPlaceholder = QStringLiteral("PLACEHOLDERXY");

    explicit TAccountManagerForm(QWidget* parent = nullptr);
    ~TAccountManagerForm() override;

    virtual bool ValidateOnlineLogin();
    virtual bool QueryOnline();

    void FormShow();
    void btnNewClick();
    void btnDeleteClick();
    void btnSaveClick();
    void btnQueryClick();
    void btnCloseClick();
    void gridAccountDBCardViewFocusedRecordChanged(int row);
    void gridAccountDBCardViewCellClick(int row);

    void LoadAccount();
    void SaveAccount();
    // The taxpayer number a save gives the account, normalised: the one its
    // property holds when the property row has one, else the number shown.
    QString TaxpayerIdToSave() const;
    void SetNewMode(bool on) { newMode_ = on; }
    void EnableEditing(bool on);
    QString GetStoredPassword();
    std::unique_ptr<TZarnCommonXmlBean> BuildAccountBean(const QString& serviceName);
    void ImportQueryResult();

    const QString& CurrentAccountId() const { return accountId_; }
    bool NewMode() const { return newMode_; }
    bool Changed() const { return changed_; }
    // "1" or "2"; the first item when none is checked.
    QString SelectedUserType() const;
    void SetUserType(const QString& value);

    QTableWidget* gridAccountDBCardView() const { return grid_; }
    QLineEdit* edtTPLN() const { return edtTPLN_; }
    QLineEdit* edtTPPWD() const { return edtTPPWD_; }
    QLineEdit* edtTPID() const { return edtTPID_; }
    QLineEdit* edtFullName() const { return edtFullName_; }
    QPushButton* btnNew() const { return btnNew_; }
    QPushButton* btnDelete() const { return btnDelete_; }
    QPushButton* btnQuery() const { return btnQuery_; }
    QPushButton* btnSave() const { return btnSave_; }
    QPushButton* btnClose() const { return btnClose_; }
    QWidget* pnlAccountProp() const { return pnlAccountProp_; }
    TAccountPropFrame* PropFrame() const { return propFrame_; }

    void reject() override;

    // Shown after the current account was deleted.
    static QString NoCurrentAccountAfterDeleteText();
    // What the user reads when deleting the current account left another one
    // current (a window that always works on an account took the next).
    static QString OtherAccountCurrentAfterDeleteText(const QString& fullName);

signals:
    // After each completed online query, imported or not.
    void queryFinished();
    // After an account, its properties and its forms were deleted (committed).
    void accountDeleted(const QString& accountId);

protected:
    void showEvent(QShowEvent* event) override;
    // Return outside a cell editor does nothing: as a dialog's default it
    // would press 在线查询, which downloads the account again over edits
    // not yet saved.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillGrid();
    int rowCount() const;
    QString rowId(int row) const;
    void selectRecord(int row);
    void focusRow(const QString& accountId);
    bool onlineAllowed() const;
    void warnBox(const QString& text, const QString& caption);
    void errorBox(const QString& text, const QString& caption);
    // Imports the document of the finished query in one transaction; false on any error.
    bool importDocument();
    // Makes the account the process's current one when there is none.
    void takeAsCurrentIfNone(const QString& accountId);

    Services services_;
    QTableWidget* grid_;
    QPushButton* btnNew_;
    QPushButton* btnDelete_;
    QLineEdit* edtTPLN_;
    QLineEdit* edtTPPWD_;
    QButtonGroup* rgUserType_;
    QWidget* rgUserTypeBox_;
    QLineEdit* edtTPID_;
    QLineEdit* edtFullName_;
    QPushButton* btnQuery_;
    QWidget* pnlAccountProp_;
    QPushButton* btnSave_;
    QPushButton* btnClose_;
    TAccountPropFrame* propFrame_ = nullptr;
    TZarnXMLBeanServiceInvoker* invoker_ = nullptr;

    QString accountId_ = QStringLiteral("-1");
    bool newMode_ = false;
    bool changed_ = false;
    QString storedPassword_;
    // The account whose forms go with the next successful import ("" none).
    QString formsToRemove_;
};
