#pragma once

#include "TZarnCommonXmlBean.h"

#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

// The worker of an online login. It runs the login window's check (probe of
// the security service, then its login check) and hands the reply, or none,
// to the result handler on the owner's thread. An error of the check still
// ends in the handler, with no reply, so the window never stays busy.
//
// The thread deletes itself when it ends. Its owner is its Qt parent: an
// owner that goes away first waits for the check to end (the call is bounded
// by the invoker's time-out) and its handler is not called.
class LoginThread : public QThread {
    Q_OBJECT
public:
    using Work = std::function<std::unique_ptr<TZarnCommonXmlBean>()>;
    using ResultHandler = std::function<void(std::unique_ptr<TZarnCommonXmlBean> reply)>;

    // Created suspended: start() runs it.
    LoginThread(QObject* owner, Work work, ResultHandler handler);
    ~LoginThread() override;

protected:
    void run() override;

private:
    QPointer<QObject> owner_;
    Work work_;
    ResultHandler handler_;
};
