#pragma once

#include <QThread>
#include <QString>
#include <functional>

class TZarnCommonThreadExecutor;

// A worker thread that runs one method. An error the method raises is kept
// (Error()) instead of escaping the thread.
class TZarnCommonThread : public QThread {
    Q_OBJECT
public:
    using Method = std::function<void(QObject* sender)>;

    explicit TZarnCommonThread(Method method, TZarnCommonThreadExecutor* executor = nullptr);

    const QString& Error() const { return error_; }

protected:
    void run() override;

private:
    Method method_;
    TZarnCommonThreadExecutor* executor_;
    QString error_;
};
