#pragma once

#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

// The worker of a taxpayer login. It runs `Worker` and always ends with
// OnDone(Result, ErrorText), which reaches a receiver on another thread
// through its event loop (connect with a receiver). An exception of the
// worker counts as a failure and stops here. The worker must touch no
// widget: what it needs is read before the thread starts.
//
// Created suspended: the caller sets Worker and Tag, connects OnDone, then
// calls start(). The thread deletes itself once it has finished.
class TTaxLoginThread : public QThread {
    Q_OBJECT
public:
    using WorkerFunction = std::function<bool(QString& errorText)>;

    explicit TTaxLoginThread(QObject* parent = nullptr);

    bool Result = false;
    WorkerFunction Worker;
    QString ErrorText;
    // The control that started the login.
    QPointer<QObject> Tag;

signals:
    void OnDone(bool success, const QString& errorText);

protected:
    void run() override;
};
