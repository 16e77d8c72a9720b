#pragma once

#include "ZarnModuleRows.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

class TZarnCustomFrame;

// One navigation entry: its row, its run-time state (visible, enabled) and the
// items and page of the main window that shows it. The items follow the
// state: each is shown exactly when the module is active and visible.
class TZarnModule : public ZarnModuleRow {
public:
    bool Enabled = true;
    bool Visible = true;

    qint32 TabIndex = -1;
    QPointer<TZarnCustomFrame> Frame;
    QPointer<QWidget> Form;
    QPointer<QWidget> NavItem;
    QPointer<QAction> MenuButton;
    QPointer<QAction> ToolButton;
    QPointer<QWidget> CategoryPage;
    quint8 DisplayState = 0;  // 0 not placed, 1 main window, 2 sub main window, 3 both
    qint32 ArrayIndex = -1;
    bool UseLargeImages = false;

    // URL as the module row holds it, with its placeholders ("<GC:...>")
    // expanded from the configuration as it stands now: an address changed
    // in the settings, or another user's values, count from the next use.
    QString CurrentURL() const;

    void SetActive(bool value);
    void SetVisible(bool value);
    void SetEnabled(bool value);
    void SetDisplayName(const QString& text);

private:
    void showItems();
};

// One navigation category with its run-time state and its group and sub-menu.
class TZarnCategory : public ZarnCategoryRow {
public:
    bool Enabled = true;
    bool Visible = true;

    qint32 PageIndex = -1;
    QPointer<QWidget> NavBar;
    QPointer<QWidget> NavGroup;
    QPointer<QAction> MenuItem;  // its sub-menu's action
    TZarnModule* PageModule = nullptr;
    quint8 DisplayState = 0;
    qint32 ArrayIndex = -1;

    void SetVisible(bool value);
    void SetEnabled(bool value);
};
