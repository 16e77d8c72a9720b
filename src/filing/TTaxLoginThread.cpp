/*
 * Runs the caller's Worker on its own thread and turns its outcome, an exception included, into
 * one OnDone signal; with no Worker set, the outcome is a failure.
 */
#include "TTaxLoginThread.h"

#include <exception>

TTaxLoginThread::TTaxLoginThread(QObject* parent) : QThread(parent)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TTaxLoginThread::run()
{
    Result = false;
    if (Worker) {
        try {
            Result = Worker(ErrorText);
        } catch (const std::exception& error) {
            Result = false;
            // A text the worker has already set wins over the exception's.
            if (ErrorText.isEmpty())
                ErrorText = QString::fromUtf8(error.what());
        } catch (...) {
            Result = false;
        }
    }
    emit OnDone(Result, ErrorText);
}
