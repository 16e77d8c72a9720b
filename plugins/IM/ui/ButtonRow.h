#pragma once

#include <QString>
#include <initializer_list>

#include <functional>

class QBoxLayout;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// A push button with its caption and object name.
QPushButton* NamedButton(const QString& caption, const QString& name, QWidget* parent);
// The buttons at the right of a row, in order.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
// "确定" (default, runs `ok`) and a cancel button that closes the dialog,
// as a row appended to the layout; returns the OK button.
QPushButton* AddOkCloseRow(QDialog& dialog, QBoxLayout& layout, std::function<void()> ok,
                           const QString& cancelCaption = QStringLiteral("取消"));
// A named line edit as a labelled row of the form.
QLineEdit* FormLine(QWidget* parent, QFormLayout& form, const QString& name, const QString& label);
