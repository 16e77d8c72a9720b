/*
 * Hosts the application's TTaxEitMainForm window inside the frame's client panel while the frame
 * is active. SetActive(true) embeds and shows the window; SetActive(false) takes it out of the
 * layout, hides it and leaves it without a parent. The destructor likewise releases a window that
 * is still inside.
 */
#include "TDivuvoEitMainFrame.h"

#include "TTaxEitMainForm.h"
#include "TZarnMainForm.h"

#include <QVBoxLayout>

TDivuvoEitMainFrame::TDivuvoEitMainFrame(QWidget* parent) : TZarnCustomFrame(parent)
{
    setObjectName(QStringLiteral("TDivuvoEitMainFrame"));
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
}

TDivuvoEitMainFrame::~TDivuvoEitMainFrame()
{
    // The window outlives the frame: it is the application's.
    if (TTaxEitMainForm* window = TTaxEitMainForm::Existing(); window && isAncestorOf(window)) {
        window->hide();
        // As a child, the window would be deleted with the frame.
        window->setParent(nullptr);
    }
}

void TDivuvoEitMainFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    if (active) {
        TTaxEitMainForm* window = TTaxEitMainForm::Instance();
        window->SetMainWindow(qobject_cast<TZarnMainForm*>(GetMainWindow()));
        window->setParent(pnlClient());
        window->setWindowFlags(Qt::Widget);
        pnlClient()->layout()->addWidget(window);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        window->show();
    } else if (TTaxEitMainForm* window = TTaxEitMainForm::Existing()) {
        pnlClient()->layout()->removeWidget(window);
        window->hide();
        window->setParent(nullptr);
    }
}

void TDivuvoEitMainFrame::QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll)
{
    TZarnCustomFrame::QueryClose(sender, action, closingAll);
    if (action == fcaKeep)
        return;
    // Asked only when the base frame is willing to close; a refusal by the window turns the answer
    // to keep.
    if (TTaxEitMainForm* window = TTaxEitMainForm::Existing(); window && !window->FormCloseQuery())
        action = fcaKeep;
}
