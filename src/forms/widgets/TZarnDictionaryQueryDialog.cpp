/*
 * Lays out two labelled input lines in the dialog's client area and returns their texts exactly as
 * typed, untrimmed, so a line left blank gives an empty string and the caller decides what that
 * means.
 */
#include "TZarnDictionaryQueryDialog.h"

#include <QFormLayout>
#include <QLineEdit>

TZarnDictionaryQueryDialog::TZarnDictionaryQueryDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtCode_(new QLineEdit(ClientArea())), edtName_(new QLineEdit(ClientArea()))
{
    setWindowTitle(QStringLiteral("字典查询"));
    edtCode_->setObjectName(QStringLiteral("edtCode"));
    edtName_->setObjectName(QStringLiteral("edtName"));
    auto* layout = new QFormLayout(ClientArea());
    layout->addRow(QStringLiteral("代码："), edtCode_);
    layout->addRow(QStringLiteral("名称："), edtName_);
}

QString TZarnDictionaryQueryDialog::Code() const
{
    return edtCode_->text();
}

QString TZarnDictionaryQueryDialog::Name() const
{
    return edtName_->text();
}
