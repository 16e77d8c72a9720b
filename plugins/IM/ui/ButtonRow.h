#pragma once

#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

// A push button with its caption and object name.
QPushButton* NamedButton(const QString& caption, const QString& name, QWidget* parent);
// The buttons at the right of a row, in order.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
