/*
 * Holds the string constants that the transfer window, the share serving and the out-of-band
 * requests have in common. One part is text the user reads, in the status line, on buttons and in
 * toasts; the other is values that go into or are matched against packets. The first can be
 * reworded freely, but a changed wire value no longer matches what the peer's program sends or
 * expects. Being inline, each constant is one object for the whole program.
 */
#pragma once

#include <QString>

// Texts and wire values of the single-file transfer window, the serving of
// shares and the out-of-band requests.
namespace TransferText {

inline const QString CaptionReceive = QStringLiteral("接收文件");
inline const QString CaptionSend = QStringLiteral("发送文件");
inline const QString DefaultNote = QStringLiteral("发给您一个文件.");

// Status line.
inline const QString StReadyReceive = QStringLiteral("准备接收");
inline const QString StReadySend = QStringLiteral("准备发送");
inline const QString StRequest = QStringLiteral("发送请求");
// Set on both roads once the request is out, so a send that falls back from UDP to in-band shows
// it a second time.
inline const QString StWaiting = QStringLiteral("等待回应");
inline const QString StReceiving = QStringLiteral("正在接收");
inline const QString StReceived = QStringLiteral("接收完毕");
inline const QString StSending = QStringLiteral("正在发送");
inline const QString StSent = QStringLiteral("发送完毕");
// Shown on either side when an in-band transfer fails before it has finished.
inline const QString StCancelled = QStringLiteral("已取消");

// Buttons.
inline const QString BtnOK = QStringLiteral("确定");
inline const QString BtnCancel = QStringLiteral("取消");
inline const QString BtnSend = QStringLiteral("发送");
// Replaces the text of the OK button once a send is over, after success as well as after a
// refusal.
inline const QString BtnClose = QStringLiteral("关闭");
inline const QString BtnOpen = QStringLiteral("打开");
inline const QString BtnSaveAs = QStringLiteral("另存为");
inline const QString BtnBrowse = QStringLiteral("浏览");

// Questions, toasts and notices.
inline const QString Overwrite = QStringLiteral("文件已经存在，要覆盖吗？");
inline const QString ExistsCaption = QStringLiteral("文件已存在");
inline const QString OnlyOnline = QStringLiteral("只能给联机用户发送文件.");
inline const QString CannotReceive = QStringLiteral("无法接收文件");
inline const QString ReceiveFailed = QStringLiteral("接收文件失败");
// Used as toast and status line when a UDP send breaks after connecting; the window then returns
// to its send mode, so the user can try again.
inline const QString TransferFailed = QStringLiteral("传送文件失败");
inline const QString SendLost = QStringLiteral("由于网络连接原因，发送文件失败!");
inline const QString ReceiveLost = QStringLiteral("由于网络连接原因，接收文件失败!");
inline const QString SendDone = QStringLiteral("文件传送完毕！");
inline const QString ReceiveDone = QStringLiteral("文件接收完毕！");
inline const QString PeerCancelled = QStringLiteral("对方取消了文件传输!");
inline const QString PeerRefused = QStringLiteral("对方拒绝了文件传输!");
inline const QString PeerCancelledReceive = QStringLiteral("对方已取消文件接收!");
inline const QString PeerCancelledSend = QStringLiteral("对方已取消文件发送!");
inline const QString FileFrom = QStringLiteral("文件来自 ");
inline const QString HttpFileFrom = QStringLiteral("File from ");
inline const QString NotifyOob = QStringLiteral("notify_oob");
inline constexpr int NotifyImage = 31;

// In-band task types.
inline const QString TaskSendFile = QStringLiteral("sendfile");

// Out-of-band requests.
inline const QString UrlAudio = QStringLiteral("audioto:");
inline const QString UrlVideo = QStringLiteral("videoto:");
inline const QString UrlWhiteboard = QStringLiteral("whiteboard:");
// The two stop values carry no colon, unlike the prefixes around them, so they stand as whole
// words with nothing to follow.
inline const QString UrlVideoStop = QStringLiteral("videostop");
inline const QString UrlAudioStop = QStringLiteral("audiostop");
inline const QString UrlInstantMail = QStringLiteral("instantmailto:");
inline const QString UrlHttp = QStringLiteral("http:");
inline const QString TaskGetShareList = QStringLiteral("getsharelist");
inline const QString TaskGetShareFile = QStringLiteral("getsharefile");
inline const QString TaskSendShareList = QStringLiteral("sendsharelist");
inline const QString TaskSendShareFile = QStringLiteral("sendsharefile");
inline const QString PrefXferIP = QStringLiteral("xfer_ip");
inline const QString PrefXferPort = QStringLiteral("xfer_port");

} // namespace TransferText
