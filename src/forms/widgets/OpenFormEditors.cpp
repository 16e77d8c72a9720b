#include "OpenFormEditors.h"

#include "TZarnEditFrame.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>

namespace OpenFormEditors {

TZarnEditFrame* FindOpenEditor(qint32 formId, const QWidget* besides)
{
    if (formId <= 0)
        return nullptr;
    // The widgets of the process are the list of editors: no register of
    // our own can fall out of step with the windows.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* frame = qobject_cast<TZarnEditFrame*>(widget);
        if (!frame || !frame->Active() || frame->FormID != formId)
            continue;
        if (besides && (frame == besides || besides->isAncestorOf(frame)))
            continue;
        return frame;
    }
    return nullptr;
}

void BringToFront(TZarnEditFrame* frame)
{
    if (!frame)
        return;
    // Each tab page on the way up becomes the current one.
    for (QWidget* child = frame; child; child = child->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget());
        if (!stack)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(child);
        else
            stack->setCurrentWidget(child);
    }
    QWidget* window = frame->window();
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

bool ShowIfOpenElsewhere(qint32 formId, const QWidget* besides)
{
    TZarnEditFrame* open = FindOpenEditor(formId, besides);
    if (!open)
        return false;
    BringToFront(open);
    return true;
}

} // namespace OpenFormEditors
