#pragma once

#include "InstanceMessage.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace ipc {

// Receives window messages that other processes of the same user send to a
// named window (the running login window). The socket is reachable by the
// user alone.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Only the process that holds the instance lock may listen: it removes a
    // socket left by a process that died.
    bool listen(const QString& name);
    void close();
    bool isListening() const;

signals:
    void messageReceived(ipc::InstanceMessage message);

private:
    void acceptConnection();

    QLocalServer* server_;
};

// Sends a message to the process listening under `name`; false when nobody
// listens or it does not take the message within the time-out.
bool PostInstanceMessage(const QString& name, const InstanceMessage& message, int timeoutMs = 3000);

} // namespace ipc
