#include "SoapAbort.h"

#include <QMetaObject>
#include <QNetworkReply>

void SoapAbort::Abort()
{
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // Queued to the reply's own thread; a reply freed before the event runs
    // takes the event with it (Detach comes first, under the same lock).
    if (reply_)
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool SoapAbort::Aborted() const
{
    std::lock_guard lock(mutex_);
    return aborted_;
}

bool SoapAbort::Attach(QNetworkReply* reply)
{
    std::lock_guard lock(mutex_);
    if (aborted_)
        return false;
    reply_ = reply;
    return true;
}

void SoapAbort::Detach()
{
    std::lock_guard lock(mutex_);
    reply_ = nullptr;
}
