#include "LoginThread.h"

#include <QMetaObject>

LoginThread::LoginThread(QObject* owner, Work work, ResultHandler handler)
    : QThread(owner), owner_(owner), work_(std::move(work)), handler_(std::move(handler))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

LoginThread::~LoginThread()
{
    wait();
}

void LoginThread::run()
{
    // Nothing to initialise per thread here: the network stack needs no
    // apartment, and each call makes its own invoker on this thread.
    std::unique_ptr<TZarnCommonXmlBean> reply;
    try {
        if (work_)
            reply = work_();
    } catch (...) {
        reply.reset();
    }
    QObject* owner = owner_.data();
    if (!handler_ || !owner)
        return;
    // Queued to the owner's thread; dropped when the owner is gone by then.
    auto box = std::make_shared<std::unique_ptr<TZarnCommonXmlBean>>(std::move(reply));
    ResultHandler handler = handler_;
    QMetaObject::invokeMethod(owner, [handler, box] { handler(std::move(*box)); }, Qt::QueuedConnection);
}
