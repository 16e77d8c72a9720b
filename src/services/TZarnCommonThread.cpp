/*
 * Runs one stored method on its own thread and keeps the text of anything it throws, because an
 * exception leaving run would end the program.
 */
#include "TZarnCommonThread.h"

#include "TZarnCommonThreadExecutor.h"

#include <exception>

TZarnCommonThread::TZarnCommonThread(Method method, TZarnCommonThreadExecutor* executor)
    : method_(std::move(method)), executor_(executor)
{
}

void TZarnCommonThread::run()
{
    if (!method_)
        return;
    try {
        // Without an executor the method gets this thread object as sender.
        method_(executor_ ? static_cast<QObject*>(executor_) : static_cast<QObject*>(this));
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    } catch (...) {
        error_ = QStringLiteral("unknown error");
    }
}
