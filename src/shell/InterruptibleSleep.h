#pragma once

#include <QMutex>
#include <QWaitCondition>

// A worker's sleep that a stop request ends at once: the worker sleeps with
// Sleep, its owner calls Stop and can then wait for the thread.
class InterruptibleSleep {
public:
    // False when a stop was requested (before or during the sleep).
    bool Sleep(int milliseconds);
    void Stop();
    bool Stopped() const;

private:
    mutable QMutex mutex_;
    QWaitCondition wake_;
    bool stop_ = false;
};
