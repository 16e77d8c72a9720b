#include "TMessageThread.h"

#include "TZarnGlobals.h"

#include <QDeadlineTimer>

TMessageThread::TMessageThread(QObject* parent) : QThread(parent) {}

TMessageThread::~TMessageThread()
{
    Stop();
    wait();
}

void TMessageThread::Stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

bool TMessageThread::sleepInterruptibly(int milliseconds)
{
    QMutexLocker lock(&mutex_);
    QDeadlineTimer deadline(milliseconds);
    while (!stop_ && !deadline.hasExpired())
        wake_.wait(&mutex_, deadline);
    return !stop_;
}

void TMessageThread::FetchMessages()
{
    const std::vector<MessageEntity> messages = source_ ? source_() : std::vector<MessageEntity>{};
    for (const MessageEntity& entity : messages) {
        emit ShowCurrentMessage(entity.message, entity.action, entity.actionType);
        if (!sleepInterruptibly(BetweenMessagesMs))
            return;
    }
}

void TMessageThread::run()
{
    if (!sleepInterruptibly(InitialDelayMs))
        return;
    for (;;) {
        if (TZarnGlobals::Instance().LoggedIn)
            FetchMessages();
        if (!sleepInterruptibly(PeriodMs))
            return;
    }
}
