/*
 * Provides the client panel and the default answers to a host's calls: activation triggers
 * Activated, refreshing calls the virtual Refresh, and closing frees the frame unless a subclass
 * chooses otherwise.
 */
#include "TZarnCustomFrame.h"

#include "ZarnClassRegistry.h"

#include <QVBoxLayout>

TZarnCustomFrame::TZarnCustomFrame(QWidget* parent) : QFrame(parent), pnlClient_(new QWidget(this))
{
    pnlClient_->setObjectName(QStringLiteral("pnlClient"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlClient_, 1);
    OnRefresh = [](TZarnCustomFrame* frame) { frame->Refresh(); };
}

void TZarnCustomFrame::SetActive(bool active)
{
    // Activated runs only on a change from inactive to active; activating an active frame again
    // does nothing.
    if (active == active_)
        return;
    active_ = active;
    if (active_)
        Activated();
}

void TZarnCustomFrame::SetModule(TZarnModule* module)
{
    module_ = module;
}

void TZarnCustomFrame::QueryClose(QObject* /*sender*/, FrameCloseAction& action, bool /*closingAll*/)
{
    action = fcaFree;
}

QWidget* TZarnCustomFrame::GetMainWindow() const
{
    // mainWindow_ turns null when that window is destroyed, which also leads to the fallback.
    return mainWindow_ ? mainWindow_.data() : ApplicationMainWindow();
}
