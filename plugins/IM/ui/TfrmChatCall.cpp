// The chat window's side of live calls: its buttons and the call panel's
// place. The calls themselves live in the media part, reached through the
// media hooks.
#include "TfrmChat.h"

#include "TMivoWindows.h"

#include <QAction>
#include <QBoxLayout>
#include <algorithm>

void TfrmChat::BindCallButtons()
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    const std::pair<QAction*, bool> buttons[] = {{AudioButton(), bool(hooks.AudioButtonClick)},
                                                 {VideoButton(), bool(hooks.VideoButtonClick)}};
    for (auto [button, available] : buttons) {
        button->setCheckable(true);
        if (!available) {
            button->setEnabled(false);
            button->setProperty("zarnDisabled", true);
        }
    }
    connect(AudioButton(), &QAction::triggered, this, [this](bool down) {
        if (const auto& click = TMivoWindows::Install().MediaHooks().AudioButtonClick)
            click(this, down);
    });
    connect(VideoButton(), &QAction::triggered, this, [this](bool down) {
        if (const auto& click = TMivoWindows::Install().MediaHooks().VideoButtonClick)
            click(this, down);
    });
}

void TfrmChat::SetCallPanel(QWidget* panel)
{
    if (m_pnlRight == panel)
        return;
    m_pnlRight = panel;
    panel->hide();
    // Between the file panel and the profile panel, at the right.
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
        row->insertWidget(row->indexOf(m_pnShow), panel);
}

bool TfrmChat::CallPanelShown() const
{
    return m_pnlRight && m_pnlRight->isVisibleTo(this);
}

void TfrmChat::mnuViewRightClick()
{
    if (!m_pnlRight) {
        if (const auto& ensure = TMivoWindows::Install().MediaHooks().EnsureCallPanel)
            ensure(this);
        if (!m_pnlRight)
            return;
    }
    const bool visible = !CallPanelShown();
    if (visible)
        SidePanelOpening();
    m_pnlRight->setVisible(visible);
    m_pnShow->setVisible(!visible && !m_pnFile->isVisibleTo(this));
    for (QAction* item : findChildren<QAction*>())
        if (item->objectName().startsWith(u"mnuViewRight"))
            item->setChecked(visible);
    // A docked window keeps the tab's size; a floating one grows and shrinks.
    const int width = std::max(m_pnlRight->minimumWidth(), m_pnlRight->sizeHint().width());
    if (!visible)
        SidePanelClosed(width);
    else
        WidenForSidePanel(width, height());
}

void TfrmChat::CallPanelLayoutChanged(int width, int height)
{
    if (!m_pnlRight)
        return;
    const int old = m_pnlRight->width();
    m_pnlRight->setFixedWidth(width);
    if (!CallPanelShown() || !isWindow())
        return;
    // The window grows when the panel is lower than it needs.
    const int grow = std::max(0, height - m_pnlRight->height());
    WidenForSidePanel(width - old, this->height() + grow);
}
