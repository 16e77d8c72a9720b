#pragma once

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <functional>
#include <optional>

// Runs one blocking server exchange on a worker thread while the calling
// (GUI) thread keeps handling its events in a local loop, and returns the
// exchange's value. The job must not touch widgets.
template <class R>
R RunServerExchange(const std::function<R()>& job)
{
    std::optional<R> result;
    std::exception_ptr error;
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        try {
            result = job();
        } catch (...) {
            error = std::current_exception();
        }
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
