/*
 * Holds the fixed strings and limits of the whiteboard in one place, as inline constants that all
 * including sources share. Some are shown to the user, others travel to the other side or select a
 * handler, so changing those alters the protocol and not just the wording.
 */
#pragma once

#include <QString>

// Captions, toasts and wire values of the shared whiteboard.
namespace WhiteboardText {

inline const QString Caption = QStringLiteral("白板");
inline const QString CaptionWaiting = QStringLiteral("正在等待对方回应……");
inline const QString CaptionConnected = QStringLiteral("正与对方共同使用白板。。。");
inline const QString CaptionPeerGone = QStringLiteral("对方已经断开连接……");
// Same words as CaptionWaiting, but with six plain dots in place of the ellipsis characters; the
// two are not interchangeable in a comparison.
inline const QString StatePanelWaiting = QStringLiteral("正在等待对方回应......");

inline const QString OneBoardOnly = QStringLiteral("已经有一个白板在使用中，同时只能使用一个白板");
inline const QString ConnectionLost = QStringLiteral("连接中断,白板终止");
inline const QString OnlineOnly = QStringLiteral("只能与联机用户使用白板");
inline const QString ChatOnlineOnly = QStringLiteral("只能与联机用户进行白板交流");
inline const QString NoNetwork = QStringLiteral("网络不能连接，请检查网络设置.");
// The text names five minutes, which is InviteTimeoutSeconds; change both together.
inline const QString NoAnswer = QStringLiteral("对方超过五分钟没有响应请求，请求自动取消！");
inline const QString Refused = QStringLiteral("对方拒绝与您使用白板！");
inline const QString Unable = QStringLiteral("对方无法与您使用白板！");
// Sent to the other side as the text of the error element when a board is already in use here.
inline const QString BusyError = QStringLiteral("用户无法启用白板");

inline const QString Sid = QStringLiteral("whiteboard");
// The key under which the in-band controller hands over whiteboard pieces. It equals Sid in value
// but serves separately.
inline const QString TaskType = QStringLiteral("whiteboard");
inline constexpr int InviteTimeoutSeconds = 300;
// Pieces are counted per 3,072 bytes of the message and carry up to 4,096.
inline constexpr int PieceDivisor = 3072;
inline constexpr int PieceBytes = 4096;

// Tool buttons.
inline const QString ToolPen = QStringLiteral("笔");
inline const QString ToolLine = QStringLiteral("直线");
inline const QString ToolRect = QStringLiteral("矩形");
inline const QString ToolEllipse = QStringLiteral("圆");
inline const QString ToolRoundRect = QStringLiteral("圆角矩形");
inline const QString ToolFill = QStringLiteral("颜料壶");
inline const QString ToolEraser = QStringLiteral("橡皮擦");
inline const QString ToolText = QStringLiteral("正文");
inline const QString ToolFont = QStringLiteral("字体设置");
inline const QString ToolArea = QStringLiteral("选定区域");
inline const QString ToolWindow = QStringLiteral("选定窗口");
inline const QString ToolClear = QStringLiteral("清屏");

} // namespace WhiteboardText
