#pragma once

// The messaging client's automation interfaces, for plug-ins in the process.
// Each mirrors one interface of the type library "ZODIZID" member for member
// and in the same order; its interface id is the library's GUID. Every
// member answers a TAutoResult: success, or failure with the error text
// (what an automation member reports as its failure result and error
// information). Objects handed out are shared: the receiver keeps them as
// long as it likes, as with a reference count.
//
// The same members reach other programs over D-Bus (TAutomationBus).
//
// Header only: plug-in libraries include it without linking the client.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <utility>

namespace ZODIZID {
inline constexpr const char* LibraryName = "ZODIZID";
inline constexpr const char* LibraryGUID = "8C7FAAED-5B75-447F-8174-C27DD04CB1D3";
} // namespace ZODIZID

// The outcome of a member.
class TAutoResult
{
public:
    TAutoResult() = default;
    static TAutoResult Fail(QString error)
    {
        TAutoResult result;
        result.m_failed = true;
        result.m_error = error.isEmpty() ? QStringLiteral("Unspecified error") : std::move(error);
        return result;
    }
    bool Succeeded() const { return !m_failed; }
    bool Failed() const { return m_failed; }
    const QString& Error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

// What every object handed across the boundary is, so that a receiver can
// ask it for another of its interfaces (dynamic_cast stands for
// QueryInterface).
class IMIVOObject
{
public:
    virtual ~IMIVOObject() = default;
};

// ChatParts of IMIVOChat.getMagicInt.
enum ChatParts : int { HWND_MsgInput = 0, Ptr_MsgInput = 1, HWND_MsgOutput = 2, Ptr_MsgOutput = 3 };
// Declared by the library, used by no member.
enum ActiveItem : int { RosterItem = 0, Bookmark = 1, Group = 2 };

class IMIVOPlugin;
class IMIVOChatPlugin;
class IMIVOAuth;
class IMIVORoster;
class IMIVORosterItem;
class IMIVOPPDB;
class IMIVOPresence;
class IMIVOChat;

class IMIVOPresence : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "C6121AC0-4B74-46BF-9FD6-0A73627B905E";
    virtual TAutoResult Get_PresType(QString& Value) = 0;
    virtual TAutoResult Set_PresType(const QString& value) = 0;
    virtual TAutoResult Get_Status(QString& Value) = 0;
    virtual TAutoResult Set_Status(const QString& value) = 0;
    virtual TAutoResult Get_Show(QString& Value) = 0;
    virtual TAutoResult Set_Show(const QString& value) = 0;
    virtual TAutoResult Get_Priority(int& Value) = 0;
    virtual TAutoResult Set_Priority(int value) = 0;
    virtual TAutoResult Get_ErrorString(QString& Value) = 0;
    virtual TAutoResult Set_ErrorString(const QString& value) = 0;
    virtual TAutoResult xml(QString& Value) = 0;
    virtual TAutoResult isSubscription(bool& Subscription) = 0;
    virtual TAutoResult Get_toJid(QString& Value) = 0;
    virtual TAutoResult Set_toJid(const QString& value) = 0;
    virtual TAutoResult Get_fromJid(QString& Value) = 0;
    virtual TAutoResult Set_fromJid(const QString& value) = 0;
};

class IMIVORosterItem : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "16EDAFFD-84A4-4813-9A41-076874BC9B3F";
    virtual TAutoResult Get_JabberID(QString& Value) = 0;
    virtual TAutoResult Set_JabberID(const QString& value) = 0;
    virtual TAutoResult Get_Subscription(QString& Value) = 0;
    virtual TAutoResult Set_Subscription(const QString& value) = 0;
    virtual TAutoResult Get_Ask(QString& Value) = 0;
    virtual TAutoResult Get_GroupCount(int& Value) = 0;
    virtual TAutoResult Group(int Index, QString& Value) = 0;
    virtual TAutoResult xml(QString& Value) = 0;
    virtual TAutoResult Remove() = 0;
    virtual TAutoResult Update() = 0;
    virtual TAutoResult Get_nickname(QString& Value) = 0;
    virtual TAutoResult Set_nickname(const QString& value) = 0;
    virtual TAutoResult Get_RawNickname(QString& Value) = 0;
};

class IMIVORoster : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "3F97A492-CCB2-40F3-9FBC-9BD6DAF32AB1";
    virtual TAutoResult Fetch() = 0;
    virtual TAutoResult SaveBookmarks() = 0;
    virtual TAutoResult AddItem(const QString& JabberID, const QString& nickname, const QString& Group, bool Subscribe) = 0;
    virtual TAutoResult AddBookmark(const QString& JabberID, const QString& bmType, const QString& bmName, const QString& nickname,
                                    bool AutoJoin) = 0;
    virtual TAutoResult RemoveBookmark(const QString& JabberID) = 0;
    virtual TAutoResult Find(const QString& JabberID, std::shared_ptr<IMIVORosterItem>& Item) = 0;
    virtual TAutoResult Item(int Index, std::shared_ptr<IMIVORosterItem>& Item) = 0;
    virtual TAutoResult Count(int& ItemCount) = 0;
};

class IMIVOPPDB : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "C89BC180-3B92-4C2F-B0C6-BBD86F0B0725";
    virtual TAutoResult Find(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Presence) = 0;
    virtual TAutoResult Next(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Value) = 0;
    virtual TAutoResult Get_Count(int& Value) = 0;
    virtual TAutoResult Get_LastPresence(std::shared_ptr<IMIVOPresence>& Value) = 0;
};

class IMIVOChat : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "C4D5D3F6-97DC-42A1-9CF6-EFF48BC75042";
    virtual TAutoResult Get_jid(QString& Value) = 0;
    virtual TAutoResult AddContextMenu(const QString& Caption, QString& ID) = 0;
    virtual TAutoResult Get_MsgOutText(QString& Value) = 0;
    virtual TAutoResult RegisterPlugin(std::shared_ptr<IMIVOChatPlugin> Plugin, int& ID) = 0;
    virtual TAutoResult UnRegister(int ID, bool& Success) = 0;
    virtual TAutoResult getMagicInt(int Part, qint64& Value) = 0;
    virtual TAutoResult RemoveContextMenu(const QString& ID) = 0;
    virtual TAutoResult AddMsgOut(const QString& Value) = 0;
    virtual TAutoResult AddMsgOutMenu(const QString& Caption, QString& MenuID) = 0;
    virtual TAutoResult RemoveMsgOutMenu(const QString& MenuID) = 0;
    virtual TAutoResult SendMsg(const QString& txt, const QByteArray& rtf) = 0;
};

class IMIVOController : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "0E631E43-210C-41B6-A5DF-65018187189D";
    virtual TAutoResult Get_Connected(bool& Value) = 0;
    virtual TAutoResult Get_Username(QString& Value) = 0;
    virtual TAutoResult Get_Server(QString& Value) = 0;
    virtual TAutoResult RegisterCallback(const QString& xpath, std::shared_ptr<IMIVOPlugin> callback, int& ID) = 0;
    virtual TAutoResult UnRegisterCallback(int ID) = 0;
    virtual TAutoResult Send(const QString& xml) = 0;
    virtual TAutoResult isRosterJID(const QString& jid, bool& Value) = 0;
    virtual TAutoResult isSubscribed(const QString& jid, bool& Value) = 0;
    virtual TAutoResult ChangePresence(const QString& Show, const QString& Status, int Priority) = 0;
    virtual TAutoResult StartChat(const QString& jid, const QString& resource, const QString& nickname) = 0;
    virtual TAutoResult GetProfile(const QString& jid) = 0;
    virtual TAutoResult CreateDockableWindow(qint64 HWND, const QString& Caption) = 0;
    virtual TAutoResult addPluginMenu(const QString& Caption, QString& ID) = 0;
    virtual TAutoResult removePluginMenu(const QString& ID) = 0;
    virtual TAutoResult monitorImplicitRegJID(const QString& JabberID, bool FullJID) = 0;
    virtual TAutoResult getAgentList(const QString& Server) = 0;
    virtual TAutoResult getAgentService(const QString& Server, const QString& Service, QString& JabberID) = 0;
    virtual TAutoResult generateID(QString& ID) = 0;
    virtual TAutoResult isBlocked(const QString& JabberID, bool& Blocked) = 0;
    virtual TAutoResult Block(const QString& JabberID) = 0;
    virtual TAutoResult UnBlock(const QString& JabberID) = 0;
    virtual TAutoResult Get_resource(QString& Value) = 0;
    virtual TAutoResult Get_Port(int& Value) = 0;
    virtual TAutoResult Get_Priority(int& Value) = 0;
    virtual TAutoResult Get_PresenceStatus(QString& Value) = 0;
    virtual TAutoResult Get_PresenceShow(QString& Value) = 0;
    virtual TAutoResult Get_IsPaused(bool& Value) = 0;
    virtual TAutoResult Get_IsInvisible(bool& Value) = 0;
    virtual TAutoResult Connect() = 0;
    virtual TAutoResult Disconnect() = 0;
    virtual TAutoResult getPrefAsString(const QString& Key, QString& Value) = 0;
    virtual TAutoResult getPrefAsInt(const QString& Key, int& Value) = 0;
    virtual TAutoResult getPrefAsBool(const QString& Key, bool& Value) = 0;
    virtual TAutoResult setPrefAsString(const QString& Key, const QString& Value) = 0;
    virtual TAutoResult setPrefAsInt(const QString& Key, int Value) = 0;
    virtual TAutoResult setPrefAsBool(const QString& Key, bool Value) = 0;
    virtual TAutoResult findChat(const QString& JabberID, const QString& resource, qint64& Handle) = 0;
    virtual TAutoResult startSearch(const QString& SearchJID) = 0;
    virtual TAutoResult startRoom(const QString& RoomJID, const QString& nickname, const QString& Password) = 0;
    virtual TAutoResult startInstantMsg(const QString& JabberID) = 0;
    virtual TAutoResult startBrowser(const QString& BrowseJID) = 0;
    virtual TAutoResult showJoinRoom(const QString& RoomJID, const QString& nickname, const QString& Password) = 0;
    virtual TAutoResult showPrefs() = 0;
    virtual TAutoResult showCustomPresDialog() = 0;
    virtual TAutoResult showDebug() = 0;
    virtual TAutoResult showLogin() = 0;
    virtual TAutoResult showToast(const QString& Message, qint64 wndHandle, int imageIndex) = 0;
    virtual TAutoResult setPresence(const QString& Show, const QString& Status, int Priority) = 0;
    virtual TAutoResult Get_Roster(std::shared_ptr<IMIVORoster>& Value) = 0;
    virtual TAutoResult Get_PPDB(std::shared_ptr<IMIVOPPDB>& Value) = 0;
    virtual TAutoResult registerBrowseNS(const QString& Namespace, QString& ID) = 0;
    virtual TAutoResult registerDiscoItem(const QString& JabberID, const QString& Name, QString& ID) = 0;
    virtual TAutoResult registerDiscoFeature(const QString& Feature, QString& ID) = 0;
    virtual TAutoResult removeBrowseNS(const QString& ID) = 0;
    virtual TAutoResult removeDiscoItem(const QString& ID) = 0;
    virtual TAutoResult removeDiscoFeature(const QString& ID) = 0;
    virtual TAutoResult registerPresenceXML(const QString& xml, QString& ID) = 0;
    virtual TAutoResult removePresenceXML(const QString& ID) = 0;
    virtual TAutoResult trackWindowsMsg(int Message) = 0;
    virtual TAutoResult addContactMenu(const QString& Caption, QString& ID) = 0;
    virtual TAutoResult removeContactMenu(const QString& ID) = 0;
    virtual TAutoResult getActiveContact(QString& jid) = 0;
    virtual TAutoResult getActiveGroup(QString& Name) = 0;
    virtual TAutoResult getActiveContacts(bool Online, QString& JIDS) = 0;
    virtual TAutoResult Get_LocalIP(QString& Value) = 0;
    virtual TAutoResult setPluginAuth(std::shared_ptr<IMIVOAuth> AuthAgent) = 0;
    virtual TAutoResult setAuthenticated(bool Authed, const QString& xml) = 0;
    virtual TAutoResult setAuthJID(const QString& Username, const QString& Host, const QString& resource) = 0;
    virtual TAutoResult addMessageMenu(const QString& Caption, QString& ID) = 0;
    virtual TAutoResult SkinForm(qint64 aHandle) = 0;
};

// Implemented by plug-ins.
class IMIVOPlugin : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "BA532FC0-B027-44E1-80D8-13E7CB1D853E";
    virtual TAutoResult Startup(std::shared_ptr<IMIVOController> Controller) = 0;
    virtual TAutoResult Shutdown() = 0;
    // Plugin is receiving a packet.
    virtual TAutoResult Process(const QString& xpath, const QString& event, const QString& xml) = 0;
    // A new chat window is starting.
    virtual TAutoResult NewChat(const QString& jid, std::shared_ptr<IMIVOChat> Chat) = 0;
    // A new room is starting.
    virtual TAutoResult NewRoom(const QString& jid, std::shared_ptr<IMIVOChat> Room) = 0;
    // A New IM is about to go out.
    virtual TAutoResult NewIM(const QString& jid, QString& Body, QString& Subject, const QString& XTags, QString& AddXML) = 0;
    // The plugin should configure itself.
    virtual TAutoResult Configure() = 0;
    virtual TAutoResult MenuClick(const QString& ID) = 0;
    virtual TAutoResult MsgMenuClick(const QString& ID, const QString& jid, QString& Body, QString& Subject) = 0;
    virtual TAutoResult NewOutgoingIM(const QString& jid, std::shared_ptr<IMIVOChat> InstantMsg) = 0;
};

class IMIVOChatPlugin : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "4388C621-18C8-4E4D-9DC2-D8DBA81757C8";
    virtual TAutoResult onBeforeMessage(QString& Body) = 0;
    virtual TAutoResult onAfterMessage(QString& Body, QString& Additional_XML) = 0;
    virtual TAutoResult onKeyPress(const QString& Key) = 0;
    virtual TAutoResult onContextMenu(const QString& ID) = 0;
    virtual TAutoResult onRecvMessage(const QString& Body, const QString& xml) = 0;
    virtual TAutoResult onClose() = 0;
    virtual TAutoResult onMenu(const QString& ID) = 0;
    virtual TAutoResult onNewWindow(qint64 HWND) = 0;
    virtual TAutoResult onAfterRecvMessage(const QString& Body, const QString& xml) = 0;
};

class IMIVOAuth : public virtual IMIVOObject
{
public:
    static constexpr const char* IID = "CCD663D9-D2F6-491D-B728-FA6645E359C7";
    virtual TAutoResult StartAuth() = 0;
    virtual TAutoResult CancelAuth() = 0;
    virtual TAutoResult StartRegistration(bool& RegSupported) = 0;
    virtual TAutoResult CancelRegistration() = 0;
};

// What a plug-in library exports through Qt's plug-in mechanism: it makes
// the classes its metadata lists. The metadata (read without running the
// library's code) is
//   { "ZODIZID": { "Library": "<name>",
//                  "Classes": [ { "Name": "<class>", "Implements": ["<IID>", ...] } ] } }
// and a class that implements IMIVOPlugin is known to the host as
// "<library name>.<class name>".
class IMIVOPluginFactory
{
public:
    virtual ~IMIVOPluginFactory() = default;
    // nullptr when the library does not make that class.
    virtual std::shared_ptr<IMIVOObject> CreateObject(const QString& className) = 0;
};

#define IMIVOPluginFactory_iid "org.zarn.Mivo.IMIVOPluginFactory/1.0"
#include <QObject>
Q_DECLARE_INTERFACE(IMIVOPluginFactory, IMIVOPluginFactory_iid)
