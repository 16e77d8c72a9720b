#pragma once

// Event paths and namespaces of the messaging core.

#include <QString>

namespace IMConst {

// First path segments, one signal each.
inline const QString PacketEvent = QStringLiteral("/packet");
inline const QString SessionEvent = QStringLiteral("/session");
inline const QString RosterEvent = QStringLiteral("/roster");
inline const QString PresenceEvent = QStringLiteral("/presence");
inline const QString DataEvent = QStringLiteral("/data");
inline const QString UnhandledEvent = QStringLiteral("/unhandled");
inline const QString WindowsEvent = QStringLiteral("/windows");

// The event name packet listeners receive.
inline const QString PacketListenerEvent = QStringLiteral("xml");

// Message extension namespaces.
inline const QString XDataNS = QStringLiteral("jabber:x:data");
inline const QString MucUserNS = QStringLiteral("http://jabber.org/protocol/muc#user");  // XEP-0045
inline const QString XConferenceNS = QStringLiteral("jabber:x:conference");
inline const QString XInviteNS = QStringLiteral("jabber:x:invite");
inline const QString XRosterNS = QStringLiteral("jabber:x:roster");
inline const QString XEventNS = QStringLiteral("jabber:x:event");
inline const QString XDelayNS = QStringLiteral("jabber:x:delay");
inline const QString XOobNS = QStringLiteral("jabber:x:oob");

// Preferences file and its default layers.
inline const QString PrefsFileName = QStringLiteral("ZarnIM.xml");
inline const QString PrefsRootName = QStringLiteral("Zarn");
inline const QString BrandingFileName = QStringLiteral("branding.xml");
inline const QString DefaultsRootName = QStringLiteral("brand");
inline const QString PrefsListItem = QStringLiteral("s");
inline const QString ProfileTag = QStringLiteral("profile");
inline const QString PresenceTag = QStringLiteral("presence");
// Where the preferences file is recorded for other programs of the user.
inline const QString PrefsRegistryKey = QStringLiteral("Software\\Calwyth\\Zarn");
inline const QString PrefsRegistryValue = QStringLiteral("prefs_file");

// Profile defaults the preferences do not supply.
inline const QString DefaultResource = QStringLiteral("Zarn");
inline const QString UntitledProfile = QStringLiteral("Untitled Profile");
inline const QString OtherContactsGroup = QStringLiteral("其他联系人");
inline constexpr int DefaultClientPort = 5222;

// Keyring entries of saved passwords (service name of the desktop keyring).
inline const QString KeyringService = QStringLiteral("ZarnIM");

// Stream codes the reader thread reports to its stream.
inline constexpr int StreamMessageId = 6246;
inline constexpr int CodeTagReady = 8025;
inline constexpr int CodeError = 8027;
inline constexpr int CodeReaderEnded = 8028;
inline constexpr int CodeConnected = 8030;
inline constexpr int CodeDropped = 8031;
inline constexpr int CodeLogLine = 8034;
inline constexpr int CodeTimeout = 8035;

// Stream events the listeners receive.
inline const QString StreamConnected = QStringLiteral("connected");
inline const QString StreamDisconnected = QStringLiteral("disconnected");
inline const QString StreamCommError = QStringLiteral("commerror");
inline const QString StreamCommTimeout = QStringLiteral("commtimeout");
inline const QString StreamXml = QStringLiteral("xml");

// Data callback directions.
inline constexpr int DataReceived = 0;
inline constexpr int DataSent = 1;

// The whitespace keep-alive (RFC 6120 section 4.6.1) and its interval.
inline const QString KeepAliveText = QStringLiteral("    ");
inline constexpr int KeepAliveIntervalMs = 60000;
// How long the TCP connect, the proxy negotiation and the TLS handshake may
// take together before the attempt counts as timed out.
inline constexpr int ConnectTimeoutMs = 30000;
inline constexpr int SocketReceiveBuffer = 8192;

// Reader error texts.
inline const QString ErrNotListening = QStringLiteral("Server not listening on that port.");
inline const QString ErrCouldNotConnect = QStringLiteral("Could not connect to the server.");
inline const QString ErrExceptionPrefix = QStringLiteral("Exception: ");
inline const QString ErrHttpProxySend = QStringLiteral("HTTP proxy send error");
inline const QString ErrHttpProxyRecv = QStringLiteral("HTTP proxy recv error");

// The client stream header (RFC 3920 section 4.4).
inline const QString ClientNS = QStringLiteral("jabber:client");
inline const QString StreamsNS = QStringLiteral("http://etherx.jabber.org/streams");
inline const QString StreamVersion = QStringLiteral("1.0");
inline const QString StreamFeaturesName = QStringLiteral("stream:features");
inline const QString StreamErrorName = QStringLiteral("stream:error");
inline const QString StreamErrorText = QStringLiteral("<stream:error>");

// Session events.
inline const QString EvConnected = QStringLiteral("/session/connected");
inline const QString EvAuthenticated = QStringLiteral("/session/authenticated");
inline const QString EvAuthError = QStringLiteral("/session/autherror");
inline const QString EvNoAccount = QStringLiteral("/session/noaccount");
inline const QString EvRegError = QStringLiteral("/session/regerror");
inline const QString EvCommError = QStringLiteral("/session/commerror");
inline const QString EvCommTimeout = QStringLiteral("/session/commtimeout");
inline const QString EvStreamError = QStringLiteral("/session/stream:error");
// A stanza the stream skipped for its size (the parser's "#oversized"
// element: attribute "bytes", the stanza's start tag as its child).
inline const QString EvOversized = QStringLiteral("/session/oversized");
inline const QString EvDisconnected = QStringLiteral("/session/disconnected");
// A clean disconnect is about to send the last presence: windows still
// have the stream to say goodbye on.
inline const QString EvDisconnecting = QStringLiteral("/session/disconnecting");
inline const QString EvBeforePresence = QStringLiteral("/session/before_presence");
inline const QString EvPresence = QStringLiteral("/session/presence");
inline const QString EvBlock = QStringLiteral("/session/block");
inline const QString EvUnblock = QStringLiteral("/session/unblock");
inline const QString EvDataSend = QStringLiteral("/data/send");
inline const QString EvDataRecv = QStringLiteral("/data/recv");

// Texts of the connection checks and of sending without a stream, shown as
// toasts with this image of the main window's image list.
inline constexpr int ToastImage = 22;
inline const QString ErrBadProfile = QStringLiteral("非法的配置文件");
inline const QString ErrSessionExists = QStringLiteral("会话已经建立");
inline const QString ErrNoAuthAgent = QStringLiteral("没有可用的验证服务");
inline const QString ErrBadConnectionType = QStringLiteral("非法的连接类型");
inline const QString ErrNoStream = QStringLiteral("非法的流");
// A request the user or another program makes while there is no connection.
inline const QString ErrNotConnected = QStringLiteral("会话尚未连接");
// How a connection ended, as the contact list and the conversations say it.
inline const QString ConnectionLostText = QStringLiteral("连接已断开.");
inline const QString ServerClosedText = QStringLiteral("服务器关闭了连接.");
inline const QString ProxyFailedText = QStringLiteral("无法通过代理服务器 %1 连接服务器.");
inline const QString BeyondLimitsText = QStringLiteral("服务器发来的数据超出了程序的接收限度，程序断开了连接.");
inline const QString SystemProxyName = QStringLiteral("（系统设置）");
// A message refused for its size: who sent it, its size and the limit (KB).
inline const QString OversizedMessageText = QStringLiteral("%1发来的一条消息过大（%2 KB，上限为 %3 KB），已被拒收。");
// What the sender is told, in the error sent back.
inline const QString OversizedBounceText = QStringLiteral("消息过大，对方已拒收");
// The status text of invisible mode.
inline const QString InvisibleStatus = QStringLiteral("隐身");

// Packet ids.
inline const QString PacketIdPrefix = QStringLiteral("jcl_");

// Request-reply exchanges.
inline constexpr int IQTickMs = 1000;
inline const QString IQReplyEvent = QStringLiteral("xml");
inline const QString IQTimeoutEvent = QStringLiteral("timeout");
// Reported instead of a time-out when the connection the request went out
// on is gone (or never was): no reply can come any more.
inline const QString IQDisconnectedEvent = QStringLiteral("disconnected");
inline const QString IQElapsedAttribute = QStringLiteral("iq_elapsed_time");

// Non-SASL login (XEP-0078) and in-band registration (XEP-0077).
inline const QString IqAuthNS = QStringLiteral("jabber:iq:auth");
inline const QString IqRegisterNS = QStringLiteral("jabber:iq:register");
inline constexpr int AuthTimeoutSeconds = 180;
// The server's token-authentication scheme: the namespace of the
// "tokenauth" element of its login reply.
inline const QString TokenAuthNS = QStringLiteral("urn:zarn:tokenauth");
// Stanza error conditions (RFC 6120 section 8.3.3).
inline const QString StanzasNS = QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas");

// Preference keys of the session.
inline const QString PrefBlockers = QStringLiteral("blockers");
inline const QString PrefBlockNonRoster = QStringLiteral("block_nonroster");
inline const QString PrefUnShares = QStringLiteral("UnShares");
inline const QString PrefUnShareNonRoster = QStringLiteral("UnShare_nonroster");
inline const QString PrefNotAutoLogins = QStringLiteral("notautologins");

} // namespace IMConst

namespace IMConst {

// Message stanzas and the program's message extensions.
inline const QString XmppDelayNS = QStringLiteral("urn:xmpp:delay");  // XEP-0203, what servers stamp now
inline const QString RtfTag = QStringLiteral("rtf");
inline const QString IsZipAttribute = QStringLiteral("IsZip");
inline const QString BroadcastTag = QStringLiteral("broadcast");
inline const QString ActionPrefix = QStringLiteral("/me ");
// Rich text from this size on (more than 100 KB) is compressed.
inline constexpr qsizetype RtfCompressFrom = 102401;
inline constexpr int InflateChunk = 16384;
// A compressed rich text never inflates beyond this: a small packet must
// not make the client allocate without bound.
inline constexpr qsizetype InflateLimit = 16 * 1024 * 1024;
inline const QString ErrBase64Length = QStringLiteral("Invalid Base64 length");
inline const QString ErrBase64Char = QStringLiteral("#%1: Invalid char in Base64");
inline const QString ErrInflateTooLarge = QStringLiteral("Decompressed text larger than 16 MiB");

} // namespace IMConst

namespace IMConst {

// Presence events.
inline const QString EvPresOffline = QStringLiteral("/presence/offline");
inline const QString EvPresOnline = QStringLiteral("/presence/online");
inline const QString EvPresAvailable = QStringLiteral("/presence/available");
inline const QString EvPresSubscription = QStringLiteral("/presence/subscription");
inline const QString EvPresErrorEvent = QStringLiteral("/presence/error");
inline const QString EvPresError = QStringLiteral("/session/gui/pres-error");
// The status of the visible presence sent when the server refuses the invisible one.
inline const QString AvailableStatus = QStringLiteral("Available");

} // namespace IMConst

namespace IMConst {

// The roster (RFC 6121), bookmarks (XEP-0048 in XEP-0049 private storage)
// and the program's own lists of rooms and recent contacts.
inline const QString RosterNS = QStringLiteral("jabber:iq:roster");
inline const QString PrivateNS = QStringLiteral("jabber:iq:private");
inline const QString BookmarksNS = QStringLiteral("storage:bookmarks");
inline const QString RoomNS = QStringLiteral("zarn:iq:room");
inline const QString RecentRosterNS = QStringLiteral("zarn:iq:recentroster");
inline constexpr int RosterTimeoutSeconds = 180;
inline constexpr int AddItemTimeoutSeconds = 15;
inline const QString AddItemRefusedText = QStringLiteral("服务器拒绝了该联系人：%1");
inline const QString AddItemNoAnswerText = QStringLiteral("服务器没有答复添加联系人的请求");
// A roster fetch that times out or is refused with 404 is asked again at
// most this often, after 1, 2, 4 ... seconds.
inline constexpr int RosterFetchRetries = 3;
inline const QString EvRosterStart = QStringLiteral("/roster/start");
inline const QString EvRosterItem = QStringLiteral("/roster/item");
inline const QString EvRosterEnd = QStringLiteral("/roster/end");
inline const QString EvRosterRoom = QStringLiteral("/roster/room");
inline const QString EvRosterBookmark = QStringLiteral("/roster/bookmark");
inline const QString EvDelBookmark = QStringLiteral("/session/del-bookmark");
inline const QString DefaultBookmarkKind = QStringLiteral("conference");
inline const QString RoomMemberOffline = QStringLiteral("offline");

} // namespace IMConst

namespace IMConst {

inline const QString PrefRosterTransportGroup = QStringLiteral("roster_transport_grp");

} // namespace IMConst

namespace IMConst {

// Chats, messages and the events the windows open.
inline const QString PrefMsgTreatment = QStringLiteral("msg_treatment");
inline const QString EvGuiChat = QStringLiteral("/session/gui/chat");
inline const QString EvGuiHeadline = QStringLiteral("/session/gui/headline");
inline const QString EvGuiMsgEvent = QStringLiteral("/session/gui/msgevent");
inline const QString EvGuiSubscribe = QStringLiteral("/session/gui/subscribe");
// Messages that wait in a chat controller for a window that never takes
// them (no windows, or a window that fails) are not kept without bound:
// beyond this many the oldest go.
inline constexpr int ChatQueueLimit = 1000;

} // namespace IMConst

namespace IMConst {

// Events the windows show, and the preferences that decide how.
inline const QString PrefNotifyNormalMsg = QStringLiteral("notify_normalmsg");
inline const QString PrefNotifyInvite = QStringLiteral("notify_invite");
inline const QString PrefNotifyNewChat = QStringLiteral("notify_newchat");
inline const QString PrefNotifyS10n = QStringLiteral("notify_s10n");
inline const QString PrefLog = QStringLiteral("log");
inline const QString PrefExpanded = QStringLiteral("expanded");
inline const QString PrefInviteTreatment = QStringLiteral("invite_treatment");
inline const QString PrefMsgQueue = QStringLiteral("msg_queue");
inline const QString PrefRosterPresErrors = QStringLiteral("roster_pres_errors");
inline const QString TextMessageFrom = QStringLiteral("消息来自 ");
inline const QString TextInviteFrom = QStringLiteral("邀请来自 ");
inline const QString TextChatFrom = QStringLiteral(" 对话来自 ");
inline const QString TextAsksAuthorisation = QStringLiteral("请求您的认证");
inline const QString SubscribeCaption = QStringLiteral("请求同意");
inline constexpr int ImageMessage = 18;
inline constexpr int ImageError = 42;
inline constexpr int ImageInvite = 21;
inline constexpr int ImageContacts = 26;
inline constexpr int ImageReply = 12;
inline constexpr int ImageNewChat = 29;
inline constexpr int ImageHeadline = 32;
inline constexpr int ImageSubscribe = 26;
inline const QString IqTimeNS = QStringLiteral("jabber:iq:time");
inline const QString IqVersionNS = QStringLiteral("jabber:iq:version");
inline const QString IqLastNS = QStringLiteral("jabber:iq:last");

} // namespace IMConst

namespace IMConst {

// Automatic answers, subscriptions, notices, cards, agents and logs.
inline const QString IqBrowseNS = QStringLiteral("jabber:iq:browse");
inline const QString IqSearchNS = QStringLiteral("jabber:iq:search");
inline const QString IqAgentsNS = QStringLiteral("jabber:iq:agents");
inline const QString IqOobNS = QStringLiteral("jabber:iq:oob");
inline const QString IqUdpNS = QStringLiteral("Mivo:iq:udp");
inline const QString IqPptNS = QStringLiteral("Mivo:iq:ppt");
inline const QString IqBrowseWebNS = QStringLiteral("Mivo:iq:browseweb");
inline const QString DiscoItemsNS = QStringLiteral("http://jabber.org/protocol/disco#items");  // XEP-0030
inline const QString DiscoInfoNS = QStringLiteral("http://jabber.org/protocol/disco#info");
inline const QString IbbNS = QStringLiteral("http://jabber.org/protocol/ibb");  // XEP-0047
inline const QString MucNS = QStringLiteral("http://jabber.org/protocol/muc");
inline const QString MucOwnerNS = QStringLiteral("http://jabber.org/protocol/muc#owner");
inline const QString VCardNS = QStringLiteral("vcard-temp");
inline const QString ClientName = QStringLiteral("Mivo");
inline const QString TextQueryFrom = QStringLiteral("%1 查询来自: %2");
inline const QString PrefNotifyAutoResponse = QStringLiteral("notify_autoresponse");
inline const QString PrefNotifyOnline = QStringLiteral("notify_online");
inline const QString PrefNotifyOffline = QStringLiteral("notify_offline");
inline const QString PrefNotifyActive = QStringLiteral("notify_active");
inline const QString PrefNotifyActiveWin = QStringLiteral("notify_active_win");
inline const QString PrefNotifySounds = QStringLiteral("notify_sounds");
inline const QString PrefS10nAutoAccept = QStringLiteral("s10n_auto_accept");
inline const QString PrefLogPath = QStringLiteral("log_path");
inline const QString PrefXferPath = QStringLiteral("xfer_path");
inline constexpr int ImageAutoResponse = 22;
inline constexpr int ImageOnline = 1;
inline constexpr int ImageOffline = 0;
inline const QString EvSessionTransport = QStringLiteral("/session/transport");
inline const QString EvSessionAgents = QStringLiteral("/session/agents");
inline constexpr int ServiceTimeoutSeconds = 15;

} // namespace IMConst
