#pragma once

#include <QDialog>

class QLineEdit;

// "修改密码": the old password and the new one twice, masked.
class TfrmPassword : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr);

    QLineEdit* txtOldPassword() const { return m_old; }
    QLineEdit* txtNewPassword() const { return m_new; }
    QLineEdit* txtConfirmPassword() const { return m_confirm; }

private:
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
};
