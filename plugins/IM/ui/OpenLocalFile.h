#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Hands a received or saved file (or a folder) to the desktop's opener.
// Where the system has none for it (no desktop session, no program for the
// file's type) the user is told so, with where the file lies, instead of a
// click that does nothing. False when it could not be opened.
bool OpenLocalFile(QWidget* parent, const QString& path);

// What the user reads then.
QString CannotOpenText(const QString& path);

// Tests: what stands for the desktop's opener (null: the desktop's own),
// so that a machine that has one and one that has none are both tried.
void SetDesktopOpenerForTests(std::function<bool(const QUrl&)> opener);
