#pragma once

#include <QtGlobal>

// The messaging main window's private messages, under the numbers the other
// windows and the automation controller post them with (ipc::MessageBus).
namespace MivoMsg {
inline constexpr quint32 WM_IMLOGIN = 0x1899;
inline constexpr quint32 WM_IMCLOSE = 0x189A;
inline constexpr quint32 WM_IMRECONNECT = 0x18B4;
inline constexpr quint32 WM_IMRESTART = 0x18E6;
inline constexpr quint32 WM_IMDISCONNECT = 0x18E8;
inline constexpr quint32 WM_IMDELETEPROFILE = 0x18E9;
inline constexpr quint32 WM_ROSTERSTARTCHAT = 33768;
} // namespace MivoMsg
