#pragma once

#include <QString>

#include <functional>

class QWidget;

// The question of a receiving window whose target exists: `question` (Yes
// keeps the name, the file is overwritten), and after No the save dialog
// for another name, asked again, until the name is free or taken. Both
// boxes are the window's own (TModalGuard): empty when the user gives up,
// or when `over` says that the window's road ended while it asked.
QString AskFreeTarget(QWidget* window, QString path, const QString& question, const QString& caption,
                      const QString& saveCaption, const std::function<bool()>& over);
