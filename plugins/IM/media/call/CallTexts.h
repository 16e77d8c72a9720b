#pragma once

#include <QString>

// The words of live voice and video calls: toasts, stop requests and the
// fixed numbers of their wire formats.
namespace CallText {

inline const QString NoNetwork = QStringLiteral("网络不能连接，请检查网络设置.");
inline const QString AudioOnlineOnly = QStringLiteral("只能与联机用户进行音频对话");
inline const QString VoiceOnlineOnly = QStringLiteral("只能与联机用户进行语音对话");
inline const QString VideoOnlineOnly = QStringLiteral("只能与联机用户进行视频对话");
inline const QString AudioDeviceFailed = QStringLiteral("无法初始化音频设备!");
inline const QString AudioInputFailed = QStringLiteral("无法初始化音频输入设备!");
inline const QString AudioOutputFailed = QStringLiteral("无法初始化音频播放设备!");
inline const QString VoiceOfferFailed = QStringLiteral("无法进行语音对话");
inline const QString VideoOfferFailed = QStringLiteral("无法进行视频对话");
inline const QString OneCallOnly = QStringLiteral("同时只能与一个联系人进行音视频对话!");
inline const QString OneVideoCallOnly = QStringLiteral("同时只能与一个联系人进行视频对话!");
inline const QString CameraFailed = QStringLiteral("初始化视频设备失败，设备可能已被占用!");
inline const QString VideoCodecFailed = QStringLiteral("无法初始化视频处理库!");
inline const QString VoiceRefused = QStringLiteral("对方拒绝与您进行语音对话！");
inline const QString VoiceUnavailable = QStringLiteral("对方无法与您进行语音对话！");
inline const QString VideoRefused = QStringLiteral("对方拒绝与您进行视频对话！");
inline const QString VideoUnavailable = QStringLiteral("对方无法与您进行视频对话！");
inline const QString NoAnswer = QStringLiteral("对方超过五分钟没有响应请求，请求自动取消！");
// The contact's side ended the call: it went offline, or it closed the call.
inline const QString VoicePeerGone = QStringLiteral("对方已经脱机，语音对话结束。");
inline const QString VideoPeerGone = QStringLiteral("对方已经脱机，视频对话结束。");
inline const QString VoicePeerClosed = QStringLiteral("对方已经终止语音对话。");
inline const QString VideoPeerClosed = QStringLiteral("对方已经终止视频对话。");

inline const QString AudioStopUrl = QStringLiteral("audiostop");
inline const QString VideoStopUrl = QStringLiteral("videostop");
inline const QString AudioStopDesc = QStringLiteral("终止音频对话");
inline const QString VideoStopDesc = QStringLiteral("终止视频对话");

// Offers wait five minutes for their answer.
inline constexpr int OfferTimeoutSeconds = 300;

} // namespace CallText
