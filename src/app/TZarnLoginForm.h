#pragma once

#include "InstanceMessage.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
namespace ipc {
class InstanceServer;
}

// The login window. It checks a user offline against the local user table
// and sets the main window up for that user. It also answers a second start
// of the program (message 26264) by bringing the running instance forward.
class TZarnLoginForm : public QWidget {
    Q_OBJECT
public:
    explicit TZarnLoginForm(QWidget* parent = nullptr);

    // Raises the running instance: the main window when it is shown, else this window.
    void WMActivateInstance();
    // True when the user logged in.
    bool Login(const QString& userName, const QString& password);

    QLineEdit* edtUserName() const { return edtUserName_; }
    QLineEdit* edtPassword() const { return edtPassword_; }
    QPushButton* btnLogin() const { return btnLogin_; }

private:
    void onInstanceMessage(ipc::InstanceMessage message);

    ipc::InstanceServer* instanceServer_;
    QLineEdit* edtUserName_;
    QLineEdit* edtPassword_;
    QPushButton* btnLogin_;
};
