#pragma once

class QAction;
class QToolBar;
class QToolButton;

// Puts a button of the window's own (a menu button, or a button showing a
// default action) on a tool bar. When the bar is too narrow it hides the
// button and lists the returned action in its overflow menu instead: that
// entry carries the button's caption, picture, state and menu, and runs the
// button's action, so the command stays within reach.
QAction* AddToolBarButton(QToolBar* bar, QToolButton* button);
