#pragma once

// The exception guard around automation members: an error inside a member
// becomes its failure result with the error text, and nothing escapes into
// the caller (a plug-in or the D-Bus dispatch).

#include "EAutomationError.h"
#include "IMConstants.h"
#include "ZODIZID.h"

#include <exception>

class TJabberSession;

namespace Automation {

template <typename F>
TAutoResult Guard(F&& body)
{
    try {
        body();
        return {};
    } catch (const EAutomationError& e) {
        return TAutoResult::Fail(e.Text());
    } catch (const std::exception& e) {
        return TAutoResult::Fail(QString::fromUtf8(e.what()));
    } catch (...) {
        return TAutoResult::Fail(QStringLiteral("Unknown error"));
    }
}

// The process-wide session; throws when the client has not started.
TJabberSession& Session();
// The session while it has its connection; throws NotConnectedText when it
// has none (before login, after 注销 or a drop), so that a call which would
// talk to the server or open a conversation says why instead of opening a
// window the next send fails in.
TJabberSession& ConnectedSession();
// Throws with the text when a plug-in call failed.
void Check(const TAutoResult& result);
// Fails the member when the window it needs is not open.
void RequireWindow(bool done);
// Fails the member for a show or priority the protocol does not have.
void RequirePresenceValues(const QString& show, int priority);
// Fails the member for an address that is no Jabber ID: a user part (when
// "@" is there) and a domain, each of their own characters (RFC 6122).
void RequireAddress(const QString& jid, const QString& resource);

// The texts of automation's refusals, which reach the calling program as the
// error's message and from there the user.
inline const QString NoSessionText = QStringLiteral("即时通讯会话不存在");
inline const QString NoWindowText = QStringLiteral("即时通讯窗口没有打开");
inline const QString ContactGoneText = QStringLiteral("该联系人已不在联系人列表中");
inline const QString PresenceGoneText = QStringLiteral("该在线状态已不在状态记录中");
inline const QString NoPresenceYetText = QStringLiteral("尚未收到任何在线状态");
inline const QString EmptyAddressText = QStringLiteral("地址为空");
inline const QString BadAddressText = QStringLiteral("地址“%1”不是有效的即时通讯地址");
inline const QString BadShowText = QStringLiteral("状态值“%1”不是away、chat、dnd、xa之一");
inline const QString BadPriorityText = QStringLiteral("优先级%1超出-128到127的范围");
inline const QString NotWholeElementsText = QStringLiteral("该文本不是大小限制以内的一个或多个完整XML元素");
inline const QString& NotConnectedText = IMConst::ErrNotConnected;
inline const QString NoPluginText = QStringLiteral("没有指定插件");
inline const QString NoChatPluginText = QStringLiteral("没有指定聊天插件");
inline const QString NoAgentText = QStringLiteral("没有指定认证代理");

} // namespace Automation
