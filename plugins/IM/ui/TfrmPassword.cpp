/*
 * Builds the dialog for changing a password: three masked fields above OK and Cancel. It does not
 * compare or apply the entries; they are read through the accessors.
 */
#include "TfrmPassword.h"

#include "OkCancelButtons.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("修改密码"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("请输入您的用户登录密码和新的\n登录密码来改变您的登录密码"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    layout->addWidget(note);
    auto* form = new QFormLayout;
    // Adds one labelled, masked row and returns its field, which the dialog owns. The buddy link
    // makes the "&" shortcut in the caption work: Alt+O, for instance, moves the focus to the old
    // password.
    auto field = [this, form](const char* name, const QString& label) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        return edit;
    };
    m_old = field("txtOldPassword", QStringLiteral("请输入旧的密码(&O):"));
    m_new = field("txtNewPassword", QStringLiteral("输入新的密码(&N):"));
    m_confirm = field("txtConfirmPassword", QStringLiteral("再次输入新密码(&R):"));
    layout->addLayout(form);
    AddOkCancelButtons(*this, *layout);
}
