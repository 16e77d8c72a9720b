#pragma once

#include <QString>
#include <QtGlobal>

namespace ipc {

// A window message between processes: its number, two parameters and, for a
// copy-data message, a text (at most kMaxInstanceText bytes in UTF-8).
struct InstanceMessage {
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    QString text;
};

constexpr qsizetype kMaxInstanceText = 4096;

// Second start -> the running login window: raise the running instance.
constexpr quint32 kActivateInstanceMessage = 26264;
// Another process hands the running instance a text (a contact's messaging
// address to chat with), as WM_COPYDATA does.
constexpr quint32 kCopyDataMessage = 0x004A;

} // namespace ipc
