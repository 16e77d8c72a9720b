/*
 * Polls a message source on a thread of its own and emits each message as a signal. The pauses in
 * run and FetchMessages double as the exit test: when Sleep returns false, the method returns.
 */
#include "TMessageThread.h"

#include "TZarnGlobals.h"


TMessageThread::TMessageThread(QObject* parent) : QThread(parent) {}

TMessageThread::~TMessageThread()
{
    // The thread uses source_ and sleep_, so it has to finish before they are destroyed.
    Stop();
    wait();
}

void TMessageThread::Stop()
{
    sleep_.Stop();
}

void TMessageThread::FetchMessages()
{
    const std::vector<MessageEntity> messages = source_ ? source_() : std::vector<MessageEntity>{};
    for (const MessageEntity& entity : messages) {
        emit ShowCurrentMessage(entity.message, entity.action, entity.actionType);
        if (!sleep_.Sleep(BetweenMessagesMs))
            return;
    }
}

void TMessageThread::run()
{
    if (!sleep_.Sleep(InitialDelayMs))
        return;
    for (;;) {
        if (TZarnGlobals::Instance().LoggedIn)
            FetchMessages();
        if (!sleep_.Sleep(PeriodMs))
            return;
    }
}
