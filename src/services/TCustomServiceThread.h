#pragma once

#include "RemotableTypes.h"

#include <QString>
#include <QThread>
#include <optional>

class TZarnSytemConfig;

// One call of the custom service on a worker thread. After it has finished
// the owner reads Result(), or Error() when the call failed.
class TCustomServiceThread : public QThread {
    Q_OBJECT
public:
    explicit TCustomServiceThread(TZarnSytemConfig& config, QObject* parent = nullptr);

    void SetServiceID(const QString& id) { serviceId_ = id; }
    void SetParam(const CustomEntity& param) { param_ = param; }
    void SetPrincipal(const Principal& principal) { principal_ = principal; }

    const std::optional<CustomEntity>& Result() const { return result_; }
    const QString& Error() const { return error_; }

protected:
    void run() override;

private:
    TZarnSytemConfig& config_;
    QString serviceId_;
    CustomEntity param_;
    Principal principal_;
    std::optional<CustomEntity> result_;
    QString error_;
};
