/*
 * Holds the display texts and wire names of instant mail as shared constants, so that the window
 * and the entry points that open it use the same wording. Being inline, each constant is one
 * object for the whole program, however many sources include it.
 */
#pragma once

#include <QString>

// The instant-mail window's own strings and wire names.
namespace InstantText {

inline const QString CaptionSend = QStringLiteral("发送即时邮件");
inline const QString CaptionRead = QStringLiteral("收到即时邮件");
inline const QString To = QStringLiteral("发往:");
inline const QString From = QStringLiteral("来自:");
inline const QString Send = QStringLiteral("发送");
inline const QString Cancel = QStringLiteral("取消");
inline const QString AttachLabel = QStringLiteral("附件:");
inline const QString DeleteAttachment = QStringLiteral("删除附件");
// The ampersand makes the following letter the keyboard mnemonic in Qt menus and buttons; a dialog
// title would not interpret it.
inline const QString OpenAttachment = QStringLiteral("打开附件(&O)");
inline const QString SaveAttachment = QStringLiteral("保存附件(&S)");
// Titles of the save dialogs: a window's title carries no menu marker.
inline const QString SaveAttachmentTitle = QStringLiteral("保存附件");
inline const QString SaveMailTitle = QStringLiteral("保存即时邮件");

// StartInstantMail shows this in an error box, with ErrorCaption as its title, when the contact
// has no presence to take a full address from.
inline const QString OfflineBox = QStringLiteral("只能给连机用户发送即时文件!");
inline const QString ErrorCaption = QStringLiteral("错误");
inline const QString OfflineToast = QStringLiteral("只能给联机用户发送即时邮件！");
inline const QString TooLarge = QStringLiteral("即时文件大小不能超过2M!");
inline const QString SendDone = QStringLiteral("即时邮件传送完毕！");
inline const QString SendFailed = QStringLiteral("由于网络连接原因，发送即时邮件失败!");
inline const QString Received = QStringLiteral("接收到一封即时邮件！");
// Also the toast when an accepted offer's target file cannot be opened.
inline const QString ReceiveFailed = QStringLiteral("接收即时邮件失败!");
inline const QString Refused = QStringLiteral("用户拒绝请求");
inline const QString ReceiveLost = QStringLiteral("由于网络连接原因，接收即时邮件失败!");
inline const QString PeerCancelledReceive = QStringLiteral("对方已取消文件接收!");
inline const QString PeerCancelledSend = QStringLiteral("对方已取消文件发送!");
inline const QString Overwrite = QStringLiteral("文件已经存在，要覆盖吗？");
inline const QString ExistsCaption = QStringLiteral("文件已存在");

// These are protocol values, not display texts: they must stay untranslated and keep their exact
// spelling.
inline const QString TaskTypeOffer = QStringLiteral("sendinstantmail");
inline const QString UdpTaskType = QStringLiteral("instantmail");

} // namespace InstantText
