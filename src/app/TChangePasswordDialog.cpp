/*
 * Checks the old password and the new pair, then changes the password in up to two places.
 * btnOKClick reads the current user's profile; for a user with RegInServ set, modifyOnline changes
 * the service first, and only then does ChangePassword write the local record. If the local step
 * is refused or throws, a second modifyOnline with the passwords swapped asks the service to go
 * back. After a local success rememberNewPassword refreshes the saved login password. Instance()
 * hands out one shared dialog, which SetInstance can replace.
 */
#include "TChangePasswordDialog.h"

#include "AppServices.h"
#include "ModalResult.h"
#include "SystemConfigKey.h"
#include "TUserDM.h"
#include "TZarnGlobals.h"
#include "TZarnLoginForm.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

QPointer<TChangePasswordDialog> g_instance;

const QString kCaption = QStringLiteral("修改密码");
const QString kOnlineCaption = QStringLiteral("修改用户密码出错");

QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    return box;
}

// Throws when the services are not there; btnOKClick turns that into its general failure message.
TZarnUserHelper& users()
{
    AppServices* services = AppServices::Current();
    if (!services || !services->users)
        throw std::runtime_error("no user helper");
    return *services->users;
}

} // namespace

TChangePasswordDialog& TChangePasswordDialog::Instance()
{
    if (!g_instance)
        g_instance = new TChangePasswordDialog;
    return *g_instance;
}

void TChangePasswordDialog::ReleaseInstance()
{
    delete g_instance.data();
}

void TChangePasswordDialog::SetInstance(TChangePasswordDialog* dialog)
{
    // Passing the present instance again must not delete it. Null is accepted: the next Instance()
    // call then makes the default dialog.
    if (g_instance != dialog)
        ReleaseInstance();
    g_instance = dialog;
}

TChangePasswordDialog::TChangePasswordDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtOldPassword_(passwordBox(this, "edtOldPassword")),
      edtPassword1_(passwordBox(this, "edtPassword1")), edtPassword2_(passwordBox(this, "edtPassword2"))
{
    setObjectName(QStringLiteral("TChangePasswordDialog"));
    setWindowTitle(QStringLiteral("修改用户密码"));
    resize(400, 160);
    auto* form = new QFormLayout(ClientArea());
    form->addRow(QStringLiteral("输入当前用户密码"), edtOldPassword_);
    form->addRow(QStringLiteral("输入新的密码"), edtPassword1_);
    form->addRow(QStringLiteral("再输入一次新密码"), edtPassword2_);
}

void TChangePasswordDialog::showEvent(QShowEvent* event)
{
    // The dialog is reused, so what was typed last time would still be in the boxes.
    edtOldPassword_->clear();
    edtPassword1_->clear();
    edtPassword2_->clear();
    TZarnCustomDialog::showEvent(event);
}

bool TChangePasswordDialog::CanChangeLocally(const QString& /*loginName*/, const QString& /*oldPassword*/,
                                             const QString& /*confirmation*/)
{
    return true;
}

bool TChangePasswordDialog::modifyOnline(const QString& loginName, const QString& oldPassword,
                                         const QString& newPassword)
{
    const auto reply = TZarnOnlineUserHelper().ModifyPassword(loginName, TUserDM::EncryptPassword(oldPassword),
                                                              TUserDM::EncryptPassword(newPassword));
    // Only the code "0" is success. A missing reply counts as a refusal and gets the fixed text
    // instead of the service's message.
    if (reply && reply->Service.ReplyCode == QLatin1String("0"))
        return true;
    ZarnMessageBox::Show(this, reply ? reply->Service.ReplyMessage : QStringLiteral("修改用户密码出错!"),
                         kOnlineCaption, ZarnMessageBox::Icon::Error);
    return false;
}

void TChangePasswordDialog::rememberNewPassword(const QString& newPassword)
{
    try {
        TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        if (!config || !config->Flag(ConfigKey::RememberPassword))
            return;
        // The configuration and the login window keep the stored form, as
        // the login window writes it.
        const QString stored = TUserDM::EncryptPassword(newPassword);
        config->Set(ConfigKey::RememberPassword, true);
        config->Set(ConfigKey::LoginPassword, stored);
        // The list includes hidden windows, so a login window out of sight is updated too.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* login = qobject_cast<TZarnLoginForm*>(widget))
                login->TakeStoredPassword(stored);
    } catch (...) {
        // The password has changed; only the remembered copy is stale.
    }
}

void TChangePasswordDialog::btnOKClick()
{
    const QString oldPassword = edtOldPassword_->text().trimmed();
    const QString newPassword = edtPassword1_->text().trimmed();
    const QString confirmation = edtPassword2_->text().trimmed();
    // Declared outside the try so the handler can see whether the service must be taken back, and
    // for which login name.
    bool changedOnline = false;
    QString loginName;
    try {
        TZarnUserHelper& helper = users();
        const qint32 userId = TZarnGlobals::Instance().CurrentUserId;
        const auto profile = helper.GetUserProfile(userId);
        if (!profile)
            throw std::runtime_error("no current user");
        loginName = profile->userName;
        if (!helper.CheckOldPassword(userId, oldPassword)) {
            ZarnMessageBox::Show(this, helper.LastError(), kCaption, ZarnMessageBox::Icon::Error);
            edtOldPassword_->setFocus();
            return;
        }
        if (!helper.ValidatePassword(newPassword, confirmation)) {
            ZarnMessageBox::Show(this, helper.LastError(), kCaption, ZarnMessageBox::Icon::Error);
            edtPassword1_->setFocus();
            return;
        }
        if (profile->RegInServ) {
            // A refusal here leaves the local record untouched.
            if (!modifyOnline(loginName, oldPassword, newPassword)) {
                edtPassword1_->setFocus();
                return;
            }
            // From here until the local change is done, a standard exception makes the handler try
            // to restore the old password on the service.
            changedOnline = true;
        }
        if (CanChangeLocally(loginName, oldPassword, confirmation)) {
            helper.ChangePassword(userId, newPassword, false);
            // Cleared at once: an exception from the message box must not undo the service when
            // the local record already has the new password.
            changedOnline = false;
            ZarnMessageBox::Show(this, QStringLiteral("密码修改成功，请小心保管新密码！"), kCaption,
                                 ZarnMessageBox::Icon::Information);
            rememberNewPassword(newPassword);
        } else if (changedOnline) {
            // Cleared before the call, so that if it throws, the handler does not try the same
            // restore again.
            changedOnline = false;
            modifyOnline(loginName, newPassword, oldPassword);
        }
    } catch (const std::exception&) {
        // The service must not keep a password the local record refused:
        // the user could no longer log on both ways with one password.
        if (changedOnline) {
            try {
                // With old password A and new password B, the service went from A to B; this asks
                // for B to A. A standard exception here is swallowed, so the failure message below
                // still appears.
                modifyOnline(loginName, newPassword, oldPassword);
            } catch (const std::exception&) {
            }
        }
        ZarnMessageBox::Show(this, QStringLiteral("密码修改失败！"), kCaption, ZarnMessageBox::Icon::Error);
    }
    done(mrOk);
}
