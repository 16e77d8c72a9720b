#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QTabBar;
class QTabWidget;

// The main window's page control as a place windows are dragged to and
// from: a floating window dropped on its tab strip docks, a tab dragged off
// the strip floats.

// The strip of the tab bar across the whole page control, in global
// coordinates; empty while the page control or its tab bar is hidden.
QRect TabStripArea(const QTabWidget& tabs);

// Watches the tab bar of `tabs`: a docked window's tab pressed and released
// away from the strip (farther than the drag distance) floats that window
// where it was released.
class TTabDragOut : public QObject
{
    Q_OBJECT
public:
    explicit TTabDragOut(QTabWidget* tabs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FloatAt(int index, const QPoint& global);

    QPointer<QTabWidget> m_tabs;
    QTabBar* m_bar;
    int m_pressedIndex = -1;
};
