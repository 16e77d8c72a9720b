#pragma once

#include "TZarnCustomDialog.h"

#include <QString>

class QLineEdit;

// Changes the logged-in user's password: on the security service first when
// the user is registered there, then in the local user table. One instance
// serves the process.
class TChangePasswordDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    // The instance of the process, made on first use.
    static TChangePasswordDialog& Instance();
    // Frees the instance (the program's end, tests).
    static void ReleaseInstance();
    // Tests and build variants put their own instance in place; the process
    // takes ownership of it.
    static void SetInstance(TChangePasswordDialog* dialog);

    QLineEdit* edtOldPassword() const { return edtOldPassword_; }
    QLineEdit* edtPassword1() const { return edtPassword1_; }
    QLineEdit* edtPassword2() const { return edtPassword2_; }

    void btnOKClick() override;

protected:
    explicit TChangePasswordDialog(QWidget* parent = nullptr);

    // Whether the local change may follow; a build variant may refuse, and a
    // change already made on the service is then taken back.
    virtual bool CanChangeLocally(const QString& loginName, const QString& oldPassword,
                                  const QString& confirmation);

    void showEvent(QShowEvent* event) override;

private:
    // The service's change from `oldPassword` to `newPassword`; a refusal
    // has been shown to the user.
    bool modifyOnline(const QString& loginName, const QString& oldPassword, const QString& newPassword);
    void rememberNewPassword(const QString& newPassword);

    QLineEdit* edtOldPassword_;
    QLineEdit* edtPassword1_;
    QLineEdit* edtPassword2_;
};
