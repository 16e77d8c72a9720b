#pragma once

#include <QtGlobal>

class QWidget;

// The window-system handle that stands for a widget: the one of the
// top-level window holding it. Asking a widget inside another window (a
// docked window, a control) for a handle of its own would make it a native
// child window, which does not survive being floated out of the main window
// and closed: the main window would go on knowing a freed window.
qint64 NativeHandle(const QWidget& widget);
