#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TZarnCommonThread;

// The modal window shown while a worker runs; the window layer installs it
// (SetProgressWindowFactory). Without one the executor waits in a local event
// loop, which keeps the GUI thread's events flowing the same way.
class TZarnProgressWindow {
public:
    virtual ~TZarnProgressWindow() = default;
    // Returns when CloseWindow has been called.
    virtual void ShowModal() = 0;
    virtual void CloseWindow() = 0;
    // Offers 取消 while the window shows (none: no such button). The window
    // stays until the worker has ended; the action makes it end soon.
    virtual void SetCancelAction(std::function<void()> cancel) { Q_UNUSED(cancel); }
};

// Runs a method on a TZarnCommonThread, optionally behind the shared modal
// progress window, and then fires done on the GUI thread. With progress,
// Execute returns only after the worker has finished and done has run;
// without, it returns at once and done follows.
class TZarnCommonThreadExecutor : public QObject {
    Q_OBJECT
public:
    using Method = std::function<void(QObject* sender)>;

    explicit TZarnCommonThreadExecutor(QObject* parent = nullptr);
    ~TZarnCommonThreadExecutor() override;

    Method WorkerMethod;
    bool ShowProgress = true;
    // With the progress window: how the user abandons the work (GUI thread).
    std::function<void()> CancelAction;
    // Data a caller hands to its worker method, by name.
    std::vector<std::pair<QString, QVariant>> Params;
    QVariant Param(const QString& name) const;

    void Execute();
    bool Running() const;
    // The error the worker method raised, if any.
    QString WorkerError() const { return workerError_; }

    static void SetProgressWindowFactory(std::function<std::unique_ptr<TZarnProgressWindow>()> factory);

signals:
    void done(TZarnCommonThreadExecutor* sender);

private:
    void ThreadTerminated();

    std::unique_ptr<TZarnCommonThread> thread_;
    QString workerError_;
    bool waiting_ = false;
    std::function<void()> closeWaiting_;
};
