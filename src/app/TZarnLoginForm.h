#pragma once

#include "InstanceMessage.h"

#include <QWidget>

namespace ipc {
class InstanceServer;
}

// The login window. It answers a second start of the program (message 26264)
// by bringing the running instance to the front.
class TZarnLoginForm : public QWidget {
    Q_OBJECT
public:
    explicit TZarnLoginForm(QWidget* parent = nullptr);

    // Raises the running instance: the main window when it is shown, else this window.
    void WMActivateInstance();

private:
    void onInstanceMessage(ipc::InstanceMessage message);

    ipc::InstanceServer* instanceServer_;
};
