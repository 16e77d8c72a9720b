#pragma once

#include <QMainWindow>

// The main window: the hub of every module. Its navigation, menus, tool bar
// and tray come with the module registry.
class TZarnMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TZarnMainForm(QWidget* parent = nullptr);
};
