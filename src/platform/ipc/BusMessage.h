#pragma once

#include <QVariant>
#include <QtGlobal>

namespace ipc {

// Who a message inside the process is for: the id of a registered object
// (MessageBus::IdOf), kept as the number a window handle would be.
using ReceiverId = quintptr;

// A window message inside the process: its number, its receiver and two
// parameters. lParam carries a value (a module code as text) where the
// message's sender would pass a pointer.
struct BusMessage {
    ReceiverId receiver = 0;
    quint32 message = 0;
    qint64 wParam = 0;
    QVariant lParam;
};

// Message numbers in use inside the process.
constexpr quint32 kCloseMessage = 0x0010;     // a page closes its window
constexpr quint32 kOpenModuleMessage = 7312;  // lParam: the code of the module to open
// To the contact list: open a chat. lParam: a QStringList holding the
// contact's messaging address (where a window message passes a list in wParam).
constexpr quint32 kRosterStartChatMessage = 33768;

} // namespace ipc
