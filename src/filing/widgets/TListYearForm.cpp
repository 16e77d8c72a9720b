/*
 * Asks for a year, picked from a list or typed, and closes with OK only when the text has four
 * characters. The validator limits what can be typed, btnConfirmClick checks the length, and the
 * caller reads the answer through Year after the dialog was accepted.
 */
#include "TListYearForm.h"

#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TListYearForm::TListYearForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListYearForm"));
    setWindowTitle(QStringLiteral("所属年度"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("年度："), this));
    edtYear_ = new QComboBox(this);
    edtYear_->setObjectName(QStringLiteral("edtYear"));
    edtYear_->setEditable(true);
    // Typed years are used as they are and do not become list entries.
    edtYear_->setInsertPolicy(QComboBox::NoInsert);
    // Shorter texts must pass here so that the user can type digit by digit; the full length is
    // checked on confirming.
    edtYear_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edtYear_));
    const int now = QDate::currentDate().year();
    // Fourteen entries: in 2024 the list runs from 2021 to 2034. Other years can still be typed.
    for (int year = now - 3; year <= now + 10; ++year)
        edtYear_->addItem(QString::number(year));
    // The first addItem selects its entry, so the selection and text are cleared to make the user
    // choose a year.
    edtYear_->setCurrentIndex(-1);
    edtYear_->setEditText(QString());
    row->addWidget(edtYear_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* confirm = new QPushButton(QStringLiteral("确定"), this);
    confirm->setObjectName(QStringLiteral("btnConfirm"));
    confirm->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    connect(confirm, &QPushButton::clicked, this, &TListYearForm::btnConfirmClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

// Reads the edit text, which covers picked and typed years alike.
QString TListYearForm::Year() const
{
    return edtYear_->currentText().trimmed();
}

void TListYearForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    edtYear_->setFocus();
}

void TListYearForm::btnConfirmClick()
{
    // The box admits digits only; a year must have all four.
    if (Year().size() != 4) {
        ZarnMessageBox::Show(this, QStringLiteral("请输入年度"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    accept();
}
