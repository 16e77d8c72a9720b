/*
 * Starts a worker and, with ShowProgress, holds the caller in a modal window or local event loop
 * until ThreadTerminated ends it. That handler arrives as a queued event on this object's thread,
 * so waiting_ and closeWaiting_ are touched by one thread only and need no lock.
 */
#include "TZarnCommonThreadExecutor.h"

#include "TZarnCommonThread.h"

#include <QEventLoop>

namespace {
std::function<std::unique_ptr<TZarnProgressWindow>()>& progressFactory()
{
    static std::function<std::unique_ptr<TZarnProgressWindow>()> factory;
    return factory;
}

// Shared by every executor, made on first use.
TZarnProgressWindow* sharedProgressWindow()
{
    static std::unique_ptr<TZarnProgressWindow> window;
    // Without a factory this stays null and is tried again on the next call; once a window exists,
    // a newly installed factory has no effect.
    if (!window && progressFactory())
        window = progressFactory()();
    return window.get();
}
} // namespace

void TZarnCommonThreadExecutor::SetProgressWindowFactory(std::function<std::unique_ptr<TZarnProgressWindow>()> factory)
{
    progressFactory() = std::move(factory);
}

TZarnCommonThreadExecutor::TZarnCommonThreadExecutor(QObject* parent) : QObject(parent) {}

TZarnCommonThreadExecutor::~TZarnCommonThreadExecutor()
{
    // The worker method holds a pointer to this object, so it must end first.
    if (thread_)
        thread_->wait();
}

QVariant TZarnCommonThreadExecutor::Param(const QString& name) const
{
    for (const auto& [n, v] : Params)
        if (n == name)
            return v;
    return {};
}

bool TZarnCommonThreadExecutor::Running() const
{
    return thread_ && thread_->isRunning();
}

void TZarnCommonThreadExecutor::Execute()
{
    // Destroying a QThread that still runs aborts the program, so the previous worker has to end
    // before it is replaced.
    if (thread_)
        thread_->wait();
    workerError_.clear();
    thread_ = std::make_unique<TZarnCommonThread>(WorkerMethod, this);
    // Delivered on this object's (the GUI) thread once the worker has ended.
    connect(thread_.get(), &QThread::finished, this, &TZarnCommonThreadExecutor::ThreadTerminated,
            Qt::QueuedConnection);
    if (!ShowProgress) {
        thread_->start();
        return;
    }
    waiting_ = true;
    thread_->start();
    if (TZarnProgressWindow* window = sharedProgressWindow()) {
        closeWaiting_ = [window] { window->CloseWindow(); };
        window->SetCancelAction(CancelAction);
        // The termination handler runs only once this modal loop runs, so a
        // worker that ends first still closes the window.
        window->ShowModal();
        window->SetCancelAction(nullptr);
    } else {
        QEventLoop loop;
        closeWaiting_ = [&loop] { loop.quit(); };
        loop.exec();
    }
    // The callback may refer to the local loop, which no longer exists here.
    closeWaiting_ = nullptr;
    // The finished signal is emitted shortly before the thread really ends.
    thread_->wait();
}

void TZarnCommonThreadExecutor::ThreadTerminated()
{
    // Copied before done is emitted, so that its receivers can read WorkerError(). Closing only
    // asks the loop to end, so done still runs before Execute returns.
    workerError_ = thread_ ? thread_->Error() : QString();
    if (waiting_) {
        waiting_ = false;
        if (closeWaiting_)
            closeWaiting_();
    }
    emit done(this);
}
