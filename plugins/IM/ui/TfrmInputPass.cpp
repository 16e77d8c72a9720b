/*
 * Asks for one line of text in a modal box. ShowInputBox builds the box on the stack, presets it
 * from the caller's string, runs it, and copies the edit's text back when the run ends with code
 * 1.
 */
#include "TfrmInputPass.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInputPass::TfrmInputPass(QWidget* parent) : TMivoDialog(parent)
{
    setObjectName(QStringLiteral("frmInputPass"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(QStringLiteral("请输入密码:"), this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("txtInput"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    // 1 is the code ShowInputBox tests for; any other result counts as cancelled.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Done(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { Done(2); });
    // The height comes from the layout's hint, so this must follow the adding of the widgets.
    resize(267, sizeHint().height());
}

bool ShowInputBox(const QString& caption, const QString& prompt, QString& text, bool masked)
{
    TfrmInputPass box;
    box.setWindowTitle(caption);
    box.Prompt()->setText(prompt);
    box.Edit()->setText(text);
    box.Edit()->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Masked characters show as "*".
    box.Edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    box.Edit()->setFocus();
    if (box.Run() != 1)
        return false;
    text = box.Edit()->text();
    return true;
}
