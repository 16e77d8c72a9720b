#include "TabDragDock.h"

#include "TfrmDockable.h"
#include "TfrmMivo.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

QRect TabStripArea(const QTabWidget& tabs)
{
    const QTabBar* bar = tabs.tabBar();
    if (!tabs.isVisible() || !bar->isVisible())
        return {};
    const QPoint origin = tabs.mapToGlobal(QPoint(0, bar->geometry().top()));
    return QRect(origin, QSize(tabs.width(), bar->height()));
}

TTabDragOut::TTabDragOut(QTabWidget* tabs) : QObject(tabs->tabBar()), m_tabs(tabs), m_bar(tabs->tabBar())
{
    setObjectName(QStringLiteral("TabDragOut"));
    m_bar->installEventFilter(this);
}

bool TTabDragOut::eventFilter(QObject* watched, QEvent* event)
{
    // The bar also sees events while its page control goes away.
    if (watched != m_bar || !m_tabs)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressedIndex = -1;
        const int index = m_bar->tabAt(mouse->position().toPoint());
        // The first page holds the contact list: it stays.
        if (mouse->button() == Qt::LeftButton && index > 0 &&
            qobject_cast<TfrmDockable*>(TfrmMivo::GetDockedForm(m_tabs->widget(index))))
            m_pressedIndex = index;
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = m_pressedIndex;
        m_pressedIndex = -1;
        if (mouse->button() != Qt::LeftButton || index < 0)
            break;
        const QPoint global = mouse->globalPosition().toPoint();
        const int slack = QApplication::startDragDistance();
        if (TabStripArea(*m_tabs).adjusted(-slack, -slack, slack, slack).contains(global))
            break;
        // After the tab bar has finished with the release of its tab.
        QTimer::singleShot(0, this, [this, index, global] { FloatAt(index, global); });
        break;
    }
    default:
        break;
    }
    return false;
}

void TTabDragOut::FloatAt(int index, const QPoint& global)
{
    QPointer<TfrmDockable> form = qobject_cast<TfrmDockable*>(TfrmMivo::GetDockedForm(m_tabs->widget(index)));
    if (!form || !form->Docked())
        return;
    form->FloatForm();
    if (!form)
        return;
    // The user lets go of the tab: the window hangs from the pointer by
    // the middle of its top edge.
    form->move(global.x() - form->width() / 2, global.y());
}
