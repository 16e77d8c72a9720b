#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// Adds the buttons "确定" (default, modal result 1) and "取消" (modal
// result 2) of a picker dialog to its layout; returns the OK button.
QPushButton* AddOkCancelButtons(QDialog& dialog, QBoxLayout& layout);
