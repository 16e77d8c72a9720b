#pragma once

#include "ServerProcess.h"

#include <QString>

// A D-Bus session bus of the test's own (dbus-daemon --session), stopped
// when it goes. Export() points this process's environment at it, so that
// the children the test starts and the process's own first session-bus
// connection use it.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    bool Started() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    void Export() const;

private:
    ServerProcess process_;
    QString address_;
};
