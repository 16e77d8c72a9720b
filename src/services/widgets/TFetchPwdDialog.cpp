/*
 * Sends a request for a new password from the mobile number and e-mail address typed in, and
 * closes with mrOk only when the service reports success. Showing the dialog blanks both fields,
 * OK sends them through TZarnOnlineUserHelper, and the answer stays in reply_, where LastReply
 * reads it.
 */
#include "TFetchPwdDialog.h"

#include "ModalResult.h"
#include "TZarnOnlineUserHelper.h"
#include "ZarnMessageBox.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
const QString kCaption = QStringLiteral("取回密码");
} // namespace

TFetchPwdDialog::TFetchPwdDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtMobile_(new QLineEdit(ClientArea())), edtEmail_(new QLineEdit(ClientArea()))
{
    setWindowTitle(kCaption);
    setObjectName(QStringLiteral("TFetchPwdDialog"));
    edtMobile_->setObjectName(QStringLiteral("edtMobile"));
    // The pattern also matches an empty text, so the number can be left out; anything but digits
    // is refused while typing.
    edtMobile_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtMobile_));
    edtEmail_->setObjectName(QStringLiteral("edtEmail"));
    auto* note = new QLabel(QStringLiteral("系统将生成一个新的随机密码，连同您的服务号码一起发送到您注册时填写的电子邮箱。"),
                            ClientArea());
    note->setWordWrap(true);
    auto* form = new QFormLayout(ClientArea());
    form->addRow(note);
    form->addRow(QStringLiteral("手机号码"), edtMobile_);
    form->addRow(QStringLiteral("电子邮箱地址"), edtEmail_);
}

void TFetchPwdDialog::showEvent(QShowEvent* event)
{
    TZarnCustomDialog::showEvent(event);
    edtMobile_->clear();
    edtEmail_->clear();
    edtEmail_->setFocus();
}

void TFetchPwdDialog::btnOKClick()
{
    const QString mobile = edtMobile_->text().trimmed();
    const QString email = edtEmail_->text().trimmed();
    // One filled field is enough to send the request; blanks alone count as nothing, since both
    // texts are trimmed first.
    if (mobile.isEmpty() && email.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("电子邮箱地址不能为空，请填写。"), kCaption,
                             ZarnMessageBox::Icon::Warning);
        edtEmail_->setFocus();
        return;
    }
    try {
        reply_ = TZarnOnlineUserHelper().FetchPassword(email, mobile);
    } catch (...) {
        // An exception becomes a missing reply, which takes the failure path below. The reset also
        // drops the reply of an earlier try, so LastReply never shows a stale one.
        reply_.reset();
    }
    // Any other code leaves the dialog open with the entries in place for another try.
    if (reply_ && reply_->Service.ReplyCode == QLatin1String("0")) {
        ZarnMessageBox::Show(this, QStringLiteral("新的密码已经发送到您的电子邮箱，请注意查收邮件。"), kCaption,
                             ZarnMessageBox::Icon::Information);
        done(mrOk);
        return;
    }
    // A refusal without a message still says that it failed.
    const QString text = reply_ && !reply_->Service.ReplyMessage.trimmed().isEmpty() ? reply_->Service.ReplyMessage
                                                                                     : QStringLiteral("取回密码失败！");
    ZarnMessageBox::Show(this, text, kCaption, ZarnMessageBox::Icon::Error);
}
