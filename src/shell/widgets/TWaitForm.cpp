/*
 * Keeps one wait window for the program and blocks input by disabling the other visible windows.
 * ShowWaitForm records the windows it disabled, and HideWaitForm enables just those and empties
 * the record, so the two calls work as a pair.
 */
#include "TWaitForm.h"

#include "ApplicationOwned.h"
#include "BusyPanel.h"

#include <QApplication>
#include <QLabel>

namespace {
QPointer<TWaitForm> g_waitForm;
QList<QPointer<QWidget>> g_disabled;
} // namespace

TWaitForm::TWaitForm(QWidget* parent)
    : TZarnCustomForm(parent), lbText_(new QLabel(QStringLiteral("系统正在处理中，请稍候..."), this))
{
    setWindowTitle(QStringLiteral("等待窗口"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(221, 88);
    lbText_->setObjectName(QStringLiteral("LbText"));
    BuildBusyPanel(this, lbText_, "aniWait");
}

TWaitForm* WaitFormInstance()
{
    return g_waitForm;
}

void ShowWaitForm(QWidget* owner)
{
    Q_UNUSED(owner);
    // Owned by the application: it lives until the program ends.
    ApplicationOwned(g_waitForm);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A window that was already disabled is not recorded, so hiding the wait window leaves it
        // disabled.
        if (w != g_waitForm && w->isEnabled() && w->isVisible()) {
            w->setEnabled(false);
            g_disabled.append(w);
        }
    }
    g_waitForm->show();
    g_waitForm->raise();
    g_waitForm->repaint();
}

void HideWaitForm()
{
    if (!g_waitForm)
        return;
    // The pointers turn null when a window is destroyed during the wait.
    for (const QPointer<QWidget>& w : std::as_const(g_disabled))
        if (w)
            w->setEnabled(true);
    g_disabled.clear();
    g_waitForm->hide();
}

void SetWaitText(const QString& text)
{
    if (!g_waitForm)
        return;
    g_waitForm->LbText()->setText(text);
    // Unlike update(), repaint() draws immediately, without needing the event loop that the work
    // is holding up.
    g_waitForm->repaint();
}
