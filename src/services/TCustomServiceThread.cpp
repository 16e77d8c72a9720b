/*
 * Runs one blocking service call on its own thread, using the inputs set before start.
 */
#include "TCustomServiceThread.h"

#include "TZarnServiceProxy.h"

TCustomServiceThread::TCustomServiceThread(TZarnSytemConfig& config, QObject* parent)
    : QThread(parent), config_(config)
{
}

void TCustomServiceThread::run()
{
    // An exception leaving run() would end the program, so failures become text.
    try {
        result_ = TZarnServiceProxy::Instance().CallService(config_, principal_, serviceId_, param_);
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    } catch (...) {
        error_ = QStringLiteral("unknown error");
    }
}
