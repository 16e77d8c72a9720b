#include "OpenFormEditors.h"

#include "OpenFormRecord.h"
#include "TZarnEditFrame.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>

namespace OpenFormEditors {

TZarnEditFrame* FindOpenEditor(qint32 formId, const QWidget* besides)
{
    // The process's record of open forms: the frames claim their form at
    // load and let go at close, so no window can be missed.
    return qobject_cast<TZarnEditFrame*>(OpenFormRecord::Instance().HolderOfForm(formId, besides));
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
