/*
 * Small builders for the dialogs' buttons and form rows. AddOkCloseRow combines the other two
 * button helpers; the widgets get a parent, which owns them, and an object name by which they can
 * be found.
 */
#include "ButtonRow.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

QPushButton* NamedButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch takes up the spare width, pushing the buttons to the right.
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

QPushButton* AddOkCloseRow(QDialog& dialog, QBoxLayout& layout, std::function<void()> ok, const QString& cancelCaption)
{
    QPushButton* okButton = NamedButton(QStringLiteral("确定"), QStringLiteral("btnOK"), &dialog);
    QPushButton* cancel = NamedButton(cancelCaption, QStringLiteral("btnCancel"), &dialog);
    okButton->setDefault(true);
    layout.addLayout(ButtonRow({okButton, cancel}));
    // Clicking OK only runs the callback; closing the dialog afterwards is the callback's task.
    // The dialog as context ends the connection with it.
    QObject::connect(okButton, &QPushButton::clicked, &dialog, std::move(ok));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QWidget::close);
    return okButton;
}

QLineEdit* FormLine(QWidget* parent, QFormLayout& form, const QString& name, const QString& label)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    form.addRow(label, line);
    return line;
}
