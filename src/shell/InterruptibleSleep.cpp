#include "InterruptibleSleep.h"

#include <QDeadlineTimer>

bool InterruptibleSleep::Sleep(int milliseconds)
{
    QMutexLocker lock(&mutex_);
    QDeadlineTimer deadline(milliseconds);
    while (!stop_ && !deadline.hasExpired())
        wake_.wait(&mutex_, deadline);
    return !stop_;
}

void InterruptibleSleep::Stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

bool InterruptibleSleep::Stopped() const
{
    QMutexLocker lock(&mutex_);
    return stop_;
}
