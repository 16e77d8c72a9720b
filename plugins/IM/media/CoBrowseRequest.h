#pragma once

#include <QString>

class QUrl;
#include <optional>

class TXMLTag;

// Wire names and texts of co-browsing ("Mivo:iq:browseweb").
namespace CoBrowse {

inline const QString WebId = QStringLiteral("webid");
inline const QString Open = QStringLiteral("open");
inline const QString Url = QStringLiteral("url");
inline const QString Scroll = QStringLiteral("scroll");
inline const QString Draw = QStringLiteral("draw");
inline const QString Clear = QStringLiteral("clear");
inline const QString Close = QStringLiteral("close");

// Seconds a command waits for its answer.
inline constexpr int ReplySeconds = 30;

inline const QString Caption = QStringLiteral("共同浏览");
inline const QString ToastOffline = QStringLiteral("对方已经脱机，网页将被关闭。");
inline const QString ToastNoAnswer = QStringLiteral("对方没有响应，页面将关闭");
inline const QString ToastErrorAnswer = QStringLiteral("出现错误，页面将关闭");
inline const QString ToastSendFailed = QStringLiteral("共同浏览中出错，页面将被关闭。");
inline const QString ToastPeerClosed = QStringLiteral("对方已经终止共同浏览。");
inline const QString ToastBadAddress = QStringLiteral("同步过程出现错误，共同浏览网页终止。");
inline const QString ToastChatOffline = QStringLiteral("只能与联机用户共同浏览网页");
inline const QString ToastNotShared = QStringLiteral("共同浏览只能打开http或https网页，对方无法打开此地址。");

// The typed-address list in the user hive: values "Url1" to "Url25".
inline const QString TypedUrlsKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\TypedURLs");
inline constexpr int TypedUrlCount = 25;

} // namespace CoBrowse

// A co-browsing request as the receiving side reads it. A window that knows
// the `webid` acts on `Command`: the first of close, draw, clear, scroll and
// url the query holds (None when it holds none of them); when no window
// knows it, only `HasOpen` counts.
struct TCoBrowseRequest
{
    enum class Command { None, Close, Draw, Clear, Scroll, Url };

    QString Id;
    QString From;
    QString WebId;
    bool HasOpen = false;
    Command Cmd = Command::None;
    // The command element's text.
    QString Value;
};

// Nothing unless the packet is an iq of type "set" whose query in the
// co-browsing namespace has a `webid` child.
std::optional<TCoBrowseRequest> ParseCoBrowseRequest(const TXMLTag& packet);

// True for a session id in the 38-character braced GUID form.
bool IsCoBrowseId(const QString& webid);

// An address a received `url` may take the viewer to: http and https only,
// as a peer could otherwise open local files or run script in the viewer's
// window.
bool IsSharedAddress(const QString& address);
bool IsSharedUrl(const QUrl& url);
// The address as it goes to the contact: encoded, as a browser sends it.
QString SharedAddressText(const QUrl& url);
