#pragma once

#include <QString>

// Wire values and texts of the peer-to-peer transport and its negotiation.
namespace MediaConst {

inline constexpr int HeaderSize = 27;
inline constexpr int MaxDatagram = 1440;
inline constexpr int MaxPayload = MaxDatagram - HeaderSize;
// Engine packets of the multi-file transfer, told apart by size.
inline constexpr int FileSendPacketSize = 4136;
inline constexpr int FileReplyPacketSize = 40;
inline constexpr int FilePacketGuidOffset = 11;
// A message this long is never a mail, a frame or a share list; longer
// announcements are dropped before a buffer grows for them.
inline constexpr quint32 MaxMessageBytes = 64u * 1024u * 1024u;

inline constexpr int DefaultUDPPort = 5224;
inline constexpr quint16 ProbePort = 5225;
inline constexpr int ProbeIntervalMs = 30000;
inline constexpr int RetryIntervalMs = 1000;
inline constexpr quint32 ResendAfterMs = 5000;
inline constexpr quint32 StallMs = 15000;
inline constexpr quint32 MediaStallMs = 60000;
inline constexpr int MaxResends = 3;
// A task that watches its peer asks it after this long without a word
// whether it is still there; the question is resent and given up on like
// any datagram, so a peer gone quiet is noticed within about half a minute.
inline constexpr quint32 KeepAliveMs = 10000;
// Rounds over the offerer's candidates, after the first one handed ours
// over, before an accepting side counts the offerer as gone: each round of
// the offerer over ours ends with its fallback when it cannot connect either.
inline constexpr int OffererRounds = 3;
inline constexpr int StartGapMs = 2;
inline const QByteArray ProbeText = QByteArrayLiteral("Kemb GET UDP INFO");

// Datagram kinds.
inline constexpr quint8 KindData = 0;
inline constexpr quint8 KindAck = 1;
inline constexpr quint8 KindDisconnect = 2;

// Task statuses.
inline const QString StConnecting = QStringLiteral("connecting");
inline const QString StConnected = QStringLiteral("connected");
inline const QString StSending = QStringLiteral("sending");
inline const QString StSended = QStringLiteral("sended");
inline const QString StEnding = QStringLiteral("ending");
inline const QString StReceiving = QStringLiteral("receiving");
inline const QString StReceived = QStringLiteral("received");
inline const QString StDisconnect = QStringLiteral("disconnect");

// Offer types of the negotiation.
inline const QString TypeFile = QStringLiteral("file");
inline const QString TypeMultiFile = QStringLiteral("mutifile");
inline const QString TypeInstantMail = QStringLiteral("instantmail");
inline const QString TypePowerPoint = QStringLiteral("powerpoint");
inline const QString TypeShareList = QStringLiteral("sharelist");
inline const QString TypeShareFile = QStringLiteral("sharefile");
inline const QString TypeAudio = QStringLiteral("audio");
inline const QString TypeVideo = QStringLiteral("video");
inline const QString TypeWhiteboard = QStringLiteral("whiteboard");

inline const QString RequestCaption = QStringLiteral("请求");
inline const QString ShareFileCaption = QStringLiteral("请求同意");
inline const QString AskPowerPoint = QStringLiteral("请求与您进行PowerPoint演讲，接受吗？");
inline const QString AskAudio = QStringLiteral("请求与您进行语音对话，接受吗？");
inline const QString AskVideo = QStringLiteral("请求与您进行视频对话，接受吗？");
inline const QString AskWhiteboard = QStringLiteral("请求与您进行白板交流，接受吗？");
inline const QString AskShareFileHead = QStringLiteral("请求下载您共享的“");
inline const QString AskShareFileTail = QStringLiteral("”文件，同意吗？");
inline const QString RefusedText = QStringLiteral("用户拒绝请求");
// An offer accepted after its offerer went offline.
inline const QString PeerOfflineText = QStringLiteral("对方已经脱机");
// An offer accepted after its offerer took it back.
inline const QString PeerCancelledText = QStringLiteral("对方已经取消");
inline const QString DeniedShareText = QStringLiteral("您没有获取该用户共享文件的权限");

} // namespace MediaConst
