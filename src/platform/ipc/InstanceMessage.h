#pragma once

#include <QtGlobal>

namespace ipc {

// A window message between processes: its number and two parameters.
struct InstanceMessage {
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

// Second start -> the running login window: raise the running instance.
constexpr quint32 kActivateInstanceMessage = 26264;

} // namespace ipc
