/*
 * A modal password prompt built on the base dialog's client area: OK stores the entry and ends
 * with mrOk, while Cancel, Escape and the close box empty the stored password and end with
 * mrCancel.
 */
#include "TOSCUGetPasswordDialog.h"

#include "ModalResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TOSCUGetPasswordDialog::TOSCUGetPasswordDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtPassword_(new QLineEdit(ClientArea()))
{
    setWindowTitle(QStringLiteral("服务密码"));
    resize(346, 95);
    edtPassword_->setObjectName(QStringLiteral("edtPassword"));
    edtPassword_->setEchoMode(QLineEdit::Password);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->addWidget(new QLabel(QStringLiteral("请输入您的在线服务密码："), ClientArea()));
    layout->addWidget(edtPassword_);
    layout->addStretch();
}

void TOSCUGetPasswordDialog::btnOKClick()
{
    // Trimming serves this test alone; the text is stored as typed, outer spaces included.
    if (edtPassword_->text().trimmed().isEmpty())
        return;
    password_ = edtPassword_->text();
    done(mrOk);
}

void TOSCUGetPasswordDialog::btnCancelClick()
{
    password_.clear();
    done(mrCancel);
}
