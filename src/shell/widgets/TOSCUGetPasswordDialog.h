#pragma once

#include "TZarnCustomDialog.h"

class QLineEdit;

// Asks for the online-service password. OK with a blank entry does nothing.
class TOSCUGetPasswordDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    explicit TOSCUGetPasswordDialog(QWidget* parent = nullptr);

    const QString& Password() const { return password_; }
    QLineEdit* edtPassword() const { return edtPassword_; }

protected:
    void btnOKClick() override;
    void btnCancelClick() override;

private:
    QLineEdit* edtPassword_;
    QString password_;
};
