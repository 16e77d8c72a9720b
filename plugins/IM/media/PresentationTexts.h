/*
 * Holds the presentation's fixed texts and two small functions that fill in numbers or names. The
 * variables are inline, so all sources that include the header share one copy of each.
 */
#pragma once

#include <QString>

// The presentation console's and its navigation bar's texts.
namespace PptText {

inline const QString Caption = QStringLiteral("演讲控制台");
inline const QString BtnFirst = QStringLiteral("首页");
inline const QString BtnPrev = QStringLiteral("上一页");
inline const QString BtnNext = QStringLiteral("下一页");
inline const QString BtnLast = QStringLiteral("尾页");
// A second wording for the last page, beside BtnLast; a change to one does not reach the other.
inline const QString BtnLastBar = QStringLiteral("末页");
inline const QString BtnSync = QStringLiteral("同步");
inline const QString BtnWindow = QStringLiteral("窗口显示");
inline const QString BtnFull = QStringLiteral("全屏");
inline const QString BtnEnd = QStringLiteral("结束");
inline const QString BtnGoto = QStringLiteral("转到");
inline const QString Syncing = QStringLiteral("正在同步...");
inline const QString Synced = QStringLiteral("已同步");
// "第n页/共N页".
inline QString PageEntry(int page, int count)
{
    // Page 2 of 10 gives "第2页/共10页". The page is printed as passed, so the caller counts from 1.
    return QStringLiteral("第%1页/共%2页").arg(page).arg(count);
}

// Dialogs: the file to present, the viewer's target.
inline const QString OpenFilter = QStringLiteral("PowerPoint文件 (*.ppt)");
// The pattern is in upper case, like DefaultExt below, whereas the open filter uses lower case.
inline const QString SaveFilter = QStringLiteral("PowerPoint 文件 (*.PPT)");
// Written without the leading dot.
inline const QString DefaultExt = QStringLiteral("PPT");

// Toasts.
inline const QString OnlyOnline = QStringLiteral("只能与联机用户进行Powerpoint演讲");
inline const QString NoNetwork = QStringLiteral("网络不能连接，请检查网络设置.");
// From here on, the toasts tell why a presentation ends or was turned down; the two above concern
// conditions for holding one.
inline const QString PeerOffline = QStringLiteral("对方已经脱机，演讲结束。");
inline const QString SendFailed = QStringLiteral("PowerPoint演讲中出错，将被关闭。");
inline const QString PeerError = QStringLiteral("出现错误，PowerPoint演讲将关闭");
inline const QString NoAnswer = QStringLiteral("对方没有响应，PowerPoint演讲将关闭");
inline const QString PeerClosed = QStringLiteral("对方已经关闭PowerPoint演讲。");
inline const QString PeerRefused = QStringLiteral("对方拒绝了PowerPoint演讲。");
inline const QString FollowFailed = QStringLiteral("同步过程出现错误，PowerPoint演讲被终止。");
// The presenter's deck that does not convert, refused before it is offered:
// the file's name and why.
inline QString DeckRefused(const QString& fileName, const QString& reason)
{
    // Both values go in with one arg call, so a "%2" inside a file name stays as it is. Chained
    // calls would put the reason there.
    return QStringLiteral("无法演讲“%1”：%2").arg(fileName, reason);
}

// The page-sync request.
inline const QString CommandClose = QStringLiteral("close");
inline constexpr int ReplySeconds = 15;

} // namespace PptText
