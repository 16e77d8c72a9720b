#pragma once

#include "ZODIZID.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TMivoChat;
class TMivoPPDB;
class TMivoRoster;

// An entry of the message menu list: plug-ins add captions for the message
// windows' menus; no menu item is made here.
struct TMenuContainer
{
    int Index = 0;
    QString ID;
    QString Caption;
};

// The automation controller: the one object through which plug-ins (and,
// over D-Bus, other programs) read and change the session, the
// preferences, the roster, menus and windows. Made by the client's
// start-up, freed by its shut-down; a plug-in that keeps it afterwards gets
// failures, as every member reaches the session through MainSession.
//
// Ids that members hand out (menus, presence XML) are never given twice in
// a run: removing an entry by id can never hit another plug-in's entry.
class TMivoController : public IMIVOController, public std::enable_shared_from_this<TMivoController>
{
public:
    TMivoController();
    ~TMivoController() override;
    TMivoController(const TMivoController&) = delete;
    TMivoController& operator=(const TMivoController&) = delete;

    // The process-wide controller, nullptr outside a started client.
    static TMivoController* Instance();
    static void SetInstance(TMivoController* controller);
    std::shared_ptr<IMIVOController> Ref() { return shared_from_this(); }

    // The roster and presence-database objects it hands out.
    void SetAutomationObjects(std::shared_ptr<TMivoRoster> roster, std::shared_ptr<TMivoPPDB> ppdb);

    // Calls on every loaded plug-in in load order; a failure throws
    // EAutomationError and the remaining plug-ins are not called.
    void FireNewChat(const QString& jid, const std::shared_ptr<TMivoChat>& chat);
    void FireNewOutgoingIM(const QString& jid, const std::shared_ptr<TMivoChat>& chat);
    void FireNewRoom(const QString& jid, const std::shared_ptr<TMivoChat>& chat);
    // Each plug-in may change body and subject for the next; the extra XML
    // texts they return, concatenated.
    QString FireNewIM(const QString& jid, QString& body, QString& subject, const QString& xtags);
    void FireMenuClick(const QObject* item);
    void FireContactMenuClick(const QObject* item);

    const std::vector<TMenuContainer>& MessageMenus() const { return m_msgMenus; }

    TAutoResult Get_Connected(bool& Value) override;
    TAutoResult Get_Username(QString& Value) override;
    TAutoResult Get_Server(QString& Value) override;
    TAutoResult RegisterCallback(const QString& xpath, std::shared_ptr<IMIVOPlugin> callback, int& ID) override;
    TAutoResult UnRegisterCallback(int ID) override;
    TAutoResult Send(const QString& xml) override;
    TAutoResult isRosterJID(const QString& jid, bool& Value) override;
    TAutoResult isSubscribed(const QString& jid, bool& Value) override;
    TAutoResult ChangePresence(const QString& Show, const QString& Status, int Priority) override;
    TAutoResult StartChat(const QString& jid, const QString& resource, const QString& nickname) override;
    TAutoResult GetProfile(const QString& jid) override;
    TAutoResult CreateDockableWindow(qint64 HWND, const QString& Caption) override;
    TAutoResult addPluginMenu(const QString& Caption, QString& ID) override;
    TAutoResult removePluginMenu(const QString& ID) override;
    TAutoResult monitorImplicitRegJID(const QString& JabberID, bool FullJID) override;
    TAutoResult getAgentList(const QString& Server) override;
    TAutoResult getAgentService(const QString& Server, const QString& Service, QString& JabberID) override;
    TAutoResult generateID(QString& ID) override;
    TAutoResult isBlocked(const QString& JabberID, bool& Blocked) override;
    TAutoResult Block(const QString& JabberID) override;
    TAutoResult UnBlock(const QString& JabberID) override;
    TAutoResult Get_resource(QString& Value) override;
    TAutoResult Get_Port(int& Value) override;
    TAutoResult Get_Priority(int& Value) override;
    TAutoResult Get_PresenceStatus(QString& Value) override;
    TAutoResult Get_PresenceShow(QString& Value) override;
    TAutoResult Get_IsPaused(bool& Value) override;
    TAutoResult Get_IsInvisible(bool& Value) override;
    TAutoResult Connect() override;
    TAutoResult Disconnect() override;
    TAutoResult getPrefAsString(const QString& Key, QString& Value) override;
    TAutoResult getPrefAsInt(const QString& Key, int& Value) override;
    TAutoResult getPrefAsBool(const QString& Key, bool& Value) override;
    TAutoResult setPrefAsString(const QString& Key, const QString& Value) override;
    TAutoResult setPrefAsInt(const QString& Key, int Value) override;
    TAutoResult setPrefAsBool(const QString& Key, bool Value) override;
    TAutoResult findChat(const QString& JabberID, const QString& resource, qint64& Handle) override;
    TAutoResult startSearch(const QString& SearchJID) override;
    TAutoResult startRoom(const QString& RoomJID, const QString& nickname, const QString& Password) override;
    TAutoResult startInstantMsg(const QString& JabberID) override;
    TAutoResult startBrowser(const QString& BrowseJID) override;
    TAutoResult showJoinRoom(const QString& RoomJID, const QString& nickname, const QString& Password) override;
    TAutoResult showPrefs() override;
    TAutoResult showCustomPresDialog() override;
    TAutoResult showDebug() override;
    TAutoResult showLogin() override;
    TAutoResult showToast(const QString& Message, qint64 wndHandle, int imageIndex) override;
    TAutoResult setPresence(const QString& Show, const QString& Status, int Priority) override;
    TAutoResult Get_Roster(std::shared_ptr<IMIVORoster>& Value) override;
    TAutoResult Get_PPDB(std::shared_ptr<IMIVOPPDB>& Value) override;
    TAutoResult registerBrowseNS(const QString& Namespace, QString& ID) override;
    TAutoResult registerDiscoItem(const QString& JabberID, const QString& Name, QString& ID) override;
    TAutoResult registerDiscoFeature(const QString& Feature, QString& ID) override;
    TAutoResult removeBrowseNS(const QString& ID) override;
    TAutoResult removeDiscoItem(const QString& ID) override;
    TAutoResult removeDiscoFeature(const QString& ID) override;
    TAutoResult registerPresenceXML(const QString& xml, QString& ID) override;
    TAutoResult removePresenceXML(const QString& ID) override;
    TAutoResult trackWindowsMsg(int Message) override;
    TAutoResult addContactMenu(const QString& Caption, QString& ID) override;
    TAutoResult removeContactMenu(const QString& ID) override;
    TAutoResult getActiveContact(QString& jid) override;
    TAutoResult getActiveGroup(QString& Name) override;
    TAutoResult getActiveContacts(bool Online, QString& JIDS) override;
    TAutoResult Get_LocalIP(QString& Value) override;
    TAutoResult setPluginAuth(std::shared_ptr<IMIVOAuth> AuthAgent) override;
    TAutoResult setAuthenticated(bool Authed, const QString& xml) override;
    TAutoResult setAuthJID(const QString& Username, const QString& Host, const QString& resource) override;
    TAutoResult addMessageMenu(const QString& Caption, QString& ID) override;
    TAutoResult SkinForm(qint64 aHandle) override;

    // True when the text is one or more whole XML elements within the
    // stanza size limit: what Send and registerPresenceXML accept.
    static bool IsWholeElements(const QString& xml);

    // The message number of showLogin: the main window logs in.
    static constexpr quint32 LoginMessage = 6297;

private:
    using MenuList = std::vector<std::pair<QString, QPointer<QObject>>>;
    QString AddMenu(MenuList& list, int& next, const QString& prefix, int which, const QString& caption);
    static void RemoveMenu(MenuList& list, const QString& id);
    static void FireMenu(const MenuList& list, const QObject* item);

    MenuList m_pluginMenus;
    MenuList m_contactMenus;
    std::vector<TMenuContainer> m_msgMenus;
    int m_nextPluginMenu = 0;
    int m_nextContactMenu = 0;
    int m_nextMsgMenu = 0;
    // Ids of the session's extra presence XML texts, position for position.
    QStringList m_presenceXmlIds;
    int m_nextPresenceXml = 0;
    std::shared_ptr<TMivoRoster> m_roster;
    std::shared_ptr<TMivoPPDB> m_ppdb;
};
