/*
 * Counts the modal boxes open over a window and holds back whatever would end that window until
 * the count is zero again. Ask's Scope raises m_depth before the box and calls Leave after it; in
 * between, the event filter turns Close and DeferredDelete into flags, and End and After store
 * their callables. Leave then queues a Settle, which empties those members and acts on them in a
 * fixed order: ending, followers, close, deletion.
 */
#include "TModalGuard.h"

#include "TMivoBaseForm.h"

#include <QCloseEvent>
#include <QWidget>

namespace {

const QString kGuardName = QStringLiteral("TModalGuard");

} // namespace

TModalGuard::TModalGuard(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(kGuardName);
    window->installEventFilter(this);
}

QWidget* TModalGuard::WindowOf(const QWidget* from)
{
    // A docked messaging window is no top-level window, yet it is the one
    // that closes: the nearest messaging form counts first.
    auto* widget = const_cast<QWidget*>(from);
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<TMivoBaseForm*>(w) || w->isWindow())
            return w;
    return widget;
}

TModalGuard* TModalGuard::Find(const QWidget* from)
{
    QWidget* window = from ? WindowOf(from) : nullptr;
    // Direct children only: a messaging form docked inside this window can own a guard of the same
    // name, which must not answer for the outer window.
    return window ? window->findChild<TModalGuard*>(kGuardName, Qt::FindDirectChildrenOnly) : nullptr;
}

TModalGuard& TModalGuard::For(QWidget* from)
{
    if (TModalGuard* guard = Find(from))
        return *guard;
    return *new TModalGuard(WindowOf(from));
}

bool TModalGuard::Asking(const QWidget* from)
{
    const TModalGuard* guard = Find(from);
    return guard && guard->m_depth > 0;
}

bool TModalGuard::Closing(const QWidget* from)
{
    const TModalGuard* guard = Find(from);
    return guard && (guard->m_closeWaiting || guard->m_deleteWaiting || guard->m_end);
}

void TModalGuard::End(QWidget* from, std::function<void()> end)
{
    TModalGuard* guard = Find(from);
    if (!guard || guard->m_depth == 0) {
        end();
        return;
    }
    if (!guard->m_end)
        guard->m_end = std::move(end);
}

void TModalGuard::After(QWidget* from, std::function<void()> then)
{
    TModalGuard* guard = Find(from);
    if (!guard || guard->m_depth == 0) {
        then();
        return;
    }
    guard->m_after.push_back(std::move(then));
}

bool TModalGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || m_depth == 0)
        return false;
    if (event->type() == QEvent::Close) {
        m_closeWaiting = true;
        // The ignored event makes QWidget::close() return false, so its caller learns that the
        // window is still open.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::DeferredDelete) {
        m_deleteWaiting = true;
        // QObject deletes itself on handling this event, so filtering it out is what keeps the
        // window alive.
        return true;
    }
    return false;
}

void TModalGuard::Leave()
{
    // With two nested boxes the inner return takes the depth from 2 to 1 and stops here; only the
    // outer one, reaching 0, can queue Settle.
    if (--m_depth > 0 || m_settleQueued || !(m_closeWaiting || m_deleteWaiting || m_end || !m_after.empty()))
        return;
    // Queued: the code that asked returns first, and with it every frame
    // that still uses the window.
    m_settleQueued = true;
    QMetaObject::invokeMethod(this, &TModalGuard::Settle, Qt::QueuedConnection);
}

void TModalGuard::Settle()
{
    // Cleared before the depth check, or the return of the newer box could not queue Settle again.
    m_settleQueued = false;
    // Another question opened meanwhile: its return settles.
    if (m_depth > 0)
        return;
    // Everything moves into locals before a callback runs: a callback may open a new box that
    // stores fresh requests, or delete the window and this guard with it. From the first callback
    // on, no member is touched.
    const std::function<void()> end = std::exchange(m_end, nullptr);
    const std::vector<std::function<void()>> after = std::exchange(m_after, {});
    const bool close = std::exchange(m_closeWaiting, false);
    const bool remove = std::exchange(m_deleteWaiting, false);
    QPointer<QWidget> window(m_window);
    if (end)
        end();
    for (const std::function<void()>& then : after)
        then();
    if (close && window)
        window->close();
    // The swallowed deletion is asked for again; Qt 6.4 posts it anew.
    if (remove && window)
        window->deleteLater();
}
