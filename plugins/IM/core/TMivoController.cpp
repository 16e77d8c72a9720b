/*
 * Serves as the application-wide automation object: it passes program events to the loaded
 * plug-ins and carries out what plug-ins ask of the session, the windows and the responders. The
 * Fire methods go outwards, calling the plug-ins one by one and stopping at the first failure. The
 * TAutoResult members come inwards and run inside Guard, where the Require helpers, Session() and
 * ConnectedSession() check the conditions before the work starts. Menu items and presence texts
 * are remembered under ids so that they can be removed later. SetAutomationObjects must run before
 * the roster and PPDB objects can be handed out.
 */
#include "TMivoController.h"

#include "AutomationGuard.h"
#include "IMRoutines.h"
#include "MessageBus.h"
#include "TAgents.h"
#include "TJabberChatList.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoChat.h"
#include "TMivoPPDB.h"
#include "TMivoRoster.h"
#include "TPluginHost.h"
#include "TPrefController.h"
#include "TResponders.h"
#include "TXMLStream.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

using Automation::Check;
using Automation::ConnectedSession;
using Automation::Guard;
using Automation::RequirePresenceValues;
using Automation::RequireWindow;
using Automation::Session;

namespace {

// Not owned; set through SetInstance() and cleared by the destructor of the controller it points
// to.
TMivoController* g_controller = nullptr;

TMessagingWindows& Windows()
{
    return TMessagingWindows::Current();
}

// Turns missing responders into an automation failure, so the register and remove members below
// can use the result without a null test.
TResponders& RequireResponders()
{
    TResponders* responders = Responders();
    if (!responders)
        throw EAutomationError(Automation::NoSessionText);
    return *responders;
}

// Plug-ins in load order; a copy, as a call may load or unload others.
std::vector<std::shared_ptr<IMIVOPlugin>> LoadedPlugins()
{
    // Copying the shared pointers keeps a plug-in object alive until the loop over the copy ends,
    // so one that an earlier plug-in unloads is still called in the current round, and one loaded
    // meanwhile waits for the next event.
    std::vector<std::shared_ptr<IMIVOPlugin>> plugins;
    for (const auto& [id, plugin] : PluginLists().Loaded)
        plugins.push_back(plugin.Plugin);
    return plugins;
}

} // namespace

TMivoController::TMivoController()
{
    // The hook holds a plain this, so it must not outlive the controller; the destructor removes
    // it for that reason.
    SetNewIMHook([this](const QString& jid, QString& body, QString& subject, const QString& extension) {
        return FireNewIM(jid, body, subject, extension);
    });
}

TMivoController::~TMivoController()
{
    SetNewIMHook({});
    // Compared first, so that destroying an older controller does not clear a newer one that has
    // taken its place.
    if (g_controller == this)
        g_controller = nullptr;
}

TMivoController* TMivoController::Instance()
{
    return g_controller;
}

void TMivoController::SetInstance(TMivoController* controller)
{
    g_controller = controller;
}

// While one of them is null, the matching getter, Get_Roster or Get_PPDB, fails with the
// no-session text. Shared ownership lets a plug-in keep an object it was given beyond the
// controller's own life.
void TMivoController::SetAutomationObjects(std::shared_ptr<TMivoRoster> roster, std::shared_ptr<TMivoPPDB> ppdb)
{
    m_roster = std::move(roster);
    m_ppdb = std::move(ppdb);
}

// --- Calls into the plug-ins ----------------------------------------------

void TMivoController::FireNewChat(const QString& jid, const std::shared_ptr<TMivoChat>& chat)
{
    // Each plug-in receives the shared chat object and can register a chat plug-in on it during
    // this call. A failure throws, and the plug-ins after it do not hear of the chat.
    for (const auto& plugin : LoadedPlugins())
        Check(plugin->NewChat(jid, chat));
}

void TMivoController::FireNewOutgoingIM(const QString& jid, const std::shared_ptr<TMivoChat>& chat)
{
    for (const auto& plugin : LoadedPlugins())
        Check(plugin->NewOutgoingIM(jid, chat));
}

void TMivoController::FireNewRoom(const QString& jid, const std::shared_ptr<TMivoChat>& chat)
{
    for (const auto& plugin : LoadedPlugins())
        Check(plugin->NewRoom(jid, chat));
}

// Reached through the hook set in the constructor. Body and subject are passed on by reference, so
// a later plug-in sees what an earlier one changed, while xtags stays the same for all. The extra
// texts are joined in load order without a separator and returned for the message.
QString TMivoController::FireNewIM(const QString& jid, QString& body, QString& subject, const QString& xtags)
{
    QString all;
    for (const auto& plugin : LoadedPlugins()) {
        QString extra;
        Check(plugin->NewIM(jid, body, subject, xtags, extra));
        all += extra;
    }
    return all;
}

void TMivoController::FireMenu(const MenuList& list, const QObject* item)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second == item; });
    if (found == list.end())
        return;
    // Copied before the calls, because a plug-in may remove the clicked item from MenuClick and so
    // invalidate the entry found above. The id goes to every loaded plug-in, and each must
    // recognise its own.
    const QString id = found->first;
    for (const auto& plugin : LoadedPlugins())
        Check(plugin->MenuClick(id));
}

void TMivoController::FireMenuClick(const QObject* item)
{
    FireMenu(m_pluginMenus, item);
}

void TMivoController::FireContactMenuClick(const QObject* item)
{
    FireMenu(m_contactMenus, item);
}

// Serves both menus: the caller passes the list, its counter and its prefix, so prefix "ct_menu_"
// with a counter of 3 gives "ct_menu_3" and leaves the counter at 4. Any value of which other than
// Tools means the contact list's menu. The click handler holds the controller weakly, so the
// controller has to be owned by a shared pointer; otherwise the lock fails and clicks do nothing.
QString TMivoController::AddMenu(MenuList& list, int& next, const QString& prefix, int which, const QString& caption)
{
    const QString id = prefix + QString::number(next);
    const bool tools = which == int(TMessagingWindows::PluginMenu::Tools);
    QObject* item = Windows().AddPluginMenuItem(tools ? TMessagingWindows::PluginMenu::Tools : TMessagingWindows::PluginMenu::Contacts,
                                                id, caption, [self = weak_from_this(), tools](QObject* clicked) {
                                                    // The item may outlive the controller in its menu.
                                                    if (const auto controller = self.lock())
                                                        tools ? controller->FireMenuClick(clicked) : controller->FireContactMenuClick(clicked);
                                                });
    // Throws before the counter and the list change, so a failed attempt leaves no entry behind
    // and its id is used for the next item.
    RequireWindow(item != nullptr);
    ++next;
    list.emplace_back(id, item);
    return id;
}

// An id that is not in the list is ignored. The menu owns the item and may have deleted it
// already; the QPointer is then null and just the entry is dropped.
void TMivoController::RemoveMenu(MenuList& list, const QString& id)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == list.end())
        return;
    delete found->second.data();
    list.erase(found);
}

// Decides whether a text can go onto the stream without disturbing it. Two complete elements side
// by side count 2 and pass; an empty text or white space alone parses but counts 0 and is refused.
bool TMivoController::IsWholeElements(const QString& xml)
{
    // Parsed as the inside of one wrapper element: text that leaves an
    // element open or closes one it did not open breaks the wrapper, and
    // anything but white space between elements is refused.
    static const QString wrapper = QStringLiteral("zarn-automation-send");
    TXMLTagParser parser;
    parser.StartStream(wrapper);
    const QByteArray bytes = (u'<' + wrapper + u'>' + xml + QStringLiteral("</") + wrapper + u'>').toUtf8();
    // Measured in UTF-8 bytes with the wrapper included, whose two tags take 45 bytes, so the
    // caller's text has that much less than the limit. The test comes before parsing, so an
    // oversized text costs no parser work.
    if (bytes.size() > XMLConst::DefaultMaxStanzaBytes)
        return false;
    parser.PushStream(bytes);
    // Both tests are needed: an element left open need not be a parse error, but it keeps the
    // wrapper from closing.
    if (parser.StreamFailed() || !parser.StreamClosed())
        return false;
    int elements = 0;
    // The wrapper's own tag must not count, or an empty text would pass. A caller's element of the
    // same name is not counted either.
    while (auto tag = parser.PopTag())
        if (tag->GetName() != wrapper)
            ++elements;
    return elements > 0;
}

// --- IMIVOController ------------------------------------------------------

TAutoResult TMivoController::Get_Connected(bool& Value)
{
    // Uses Session() and not ConnectedSession(), since being offline is a valid answer here and
    // not a failure.
    return Guard([&] { Value = Session().Active(); });
}

TAutoResult TMivoController::Get_Username(QString& Value)
{
    return Guard([&] { Value = Session().Username(); });
}

TAutoResult TMivoController::Get_Server(QString& Value)
{
    return Guard([&] { Value = Session().Server(); });
}

// The proxy made here is not kept by the controller; the listener id is the one handle to it, and
// the plug-in must keep it for UnRegisterCallback.
TAutoResult TMivoController::RegisterCallback(const QString& xpath, std::shared_ptr<IMIVOPlugin> callback, int& ID)
{
    return Guard([&] {
        if (!callback)
            throw EAutomationError(Automation::NoPluginText);
        ID = TPluginProxy::Create(xpath, std::move(callback)).ListenerId();
    });
}

TAutoResult TMivoController::UnRegisterCallback(int ID)
{
    // Proxies are looked up by text, so the number is written in decimal: 12 becomes "12".
    return Guard([&] { FreePluginProxy(QString::number(ID)); });
}

// The connection is tested first, so an offline caller learns of that before any fault in the
// text. The text then goes out exactly as given; an unclosed element would upset the XML stream
// that the whole session shares, hence the check before sending.
TAutoResult TMivoController::Send(const QString& xml)
{
    return Guard([&] {
        TXMLStream* stream = ConnectedSession().Stream();
        if (!IsWholeElements(xml))
            throw EAutomationError(Automation::NotWholeElementsText);
        stream->Send(xml);
    });
}

TAutoResult TMivoController::isRosterJID(const QString& jid, bool& Value)
{
    return Guard([&] { Value = Session().Roster().Find(jid) != nullptr; });
}

// "to" and "both" are the states in which the user receives the contact's presence. A contact with
// "from" or "none", or one missing from the roster, gives false and no failure.
TAutoResult TMivoController::isSubscribed(const QString& jid, bool& Value)
{
    return Guard([&] {
        const TJabberRosterItem* item = Session().Roster().Find(jid);
        Value = item && (item->Subscription == QLatin1String("to") || item->Subscription == QLatin1String("both"));
    });
}

TAutoResult TMivoController::ChangePresence(const QString& Show, const QString& Status, int Priority)
{
    return Guard([&] {
        // Checked before the session is touched, so a refused value leaves the current presence
        // unchanged. The same order is kept in setPresence.
        RequirePresenceValues(Show, Priority);
        Session().SetPresence(Show, Status, Priority);
    });
}

// The checks run from the arguments to the connection to the window, and the first to fail decides
// the error; a bad address is reported even while offline.
TAutoResult TMivoController::StartChat(const QString& jid, const QString& resource, const QString& nickname)
{
    return Guard([&] {
        Automation::RequireAddress(jid, resource);
        ConnectedSession();
        RequireWindow(Windows().StartChatNamed(jid, resource, nickname));
    });
}

TAutoResult TMivoController::GetProfile(const QString&)
{
    return {};
}

TAutoResult TMivoController::CreateDockableWindow(qint64 HWND, const QString&)
{
    // A window operation answers false when it could not be done, and RequireWindow makes that a
    // failure of the automation call. The other members that wrap a window operation follow this
    // pattern.
    return Guard([&] { RequireWindow(Windows().CreateDockableWindow(HWND)); });
}

// The chat objects use the same "plugin_" prefix with counters of their own, so an id is
// meaningful just to the object that gave it.
TAutoResult TMivoController::addPluginMenu(const QString& Caption, QString& ID)
{
    return Guard([&] {
        ID = AddMenu(m_pluginMenus, m_nextPluginMenu, QStringLiteral("plugin_"), int(TMessagingWindows::PluginMenu::Tools), Caption);
    });
}

TAutoResult TMivoController::removePluginMenu(const QString& ID)
{
    return Guard([&] { RemoveMenu(m_pluginMenus, ID); });
}

TAutoResult TMivoController::monitorImplicitRegJID(const QString& JabberID, bool FullJID)
{
    return Guard([&] { RequireWindow(Windows().MonitorImplicitRegJID(JabberID, FullJID)); });
}

TAutoResult TMivoController::getAgentList(const QString& Server)
{
    return Guard([&] {
        TJabberSession& session = ConnectedSession();
        // With the list already held, nothing needs fetching, but the caller still expects the
        // event. An iq carrying the server as "from" is therefore made up and fired at once,
        // before this call returns; it lives on the stack, so a listener must not keep the
        // pointer.
        if (session.GetAgentsList(Server)) {
            TXMLTag iq(QStringLiteral("iq"));
            iq.SetAttribute(QStringLiteral("from"), Server);
            session.FireEvent(QStringLiteral("/session/agents"), &iq);
            return;
        }
        session.NewAgentsList(Server)->Fetch(Server);
    });
}

// Looks in the agent list the session already holds and fetches nothing, so getAgentList has to
// have brought the list in first. The service name is put in lower case for the search:
// "Conference" is looked up as "conference". No list or no match leaves JabberID empty, and the
// call still succeeds.
TAutoResult TMivoController::getAgentService(const QString& Server, const QString& Service, QString& JabberID)
{
    return Guard([&] {
        JabberID.clear();
        const TAgents* agents = Session().GetAgentsList(Server);
        const TAgentItem* agent = agents ? agents->FindService(Service.toLower()) : nullptr;
        if (agent)
            JabberID = agent->JID;
    });
}

TAutoResult TMivoController::generateID(QString& ID)
{
    return Guard([&] { ID = Session().GenerateID(); });
}

TAutoResult TMivoController::isBlocked(const QString& JabberID, bool& Blocked)
{
    return Guard([&] { Blocked = Session().IsBlocked(JabberID); });
}

TAutoResult TMivoController::Block(const QString& JabberID)
{
    return Guard([&] { Session().Block(TJabberID(JabberID)); });
}

TAutoResult TMivoController::UnBlock(const QString& JabberID)
{
    return Guard([&] { Session().UnBlock(TJabberID(JabberID)); });
}

TAutoResult TMivoController::Get_resource(QString& Value)
{
    return Guard([&] { Value = Session().Resource(); });
}

TAutoResult TMivoController::Get_Port(int& Value)
{
    return Guard([&] { Value = Session().Port(); });
}

TAutoResult TMivoController::Get_Priority(int& Value)
{
    return Guard([&] { Value = Session().Priority(); });
}

TAutoResult TMivoController::Get_PresenceStatus(QString& Value)
{
    return Guard([&] { Value = Session().Status(); });
}

TAutoResult TMivoController::Get_PresenceShow(QString& Value)
{
    return Guard([&] { Value = Session().Show(); });
}

TAutoResult TMivoController::Get_IsPaused(bool& Value)
{
    return Guard([&] { Value = Session().Paused(); });
}

TAutoResult TMivoController::Get_IsInvisible(bool& Value)
{
    return Guard([&] { Value = Session().Invisible(); });
}

// On a session that is already active this succeeds without doing anything, so a plug-in may call
// it without asking Get_Connected first. Disconnect treats an inactive session the same way.
TAutoResult TMivoController::Connect()
{
    return Guard([&] {
        TJabberSession& session = Session();
        if (!session.Active())
            session.Connect();
    });
}

TAutoResult TMivoController::Disconnect()
{
    return Guard([&] {
        TJabberSession& session = Session();
        if (session.Active())
            session.Disconnect();
    });
}

TAutoResult TMivoController::getPrefAsString(const QString& Key, QString& Value)
{
    return Guard([&] { Value = Session().Prefs().GetString(Key); });
}

TAutoResult TMivoController::getPrefAsInt(const QString& Key, int& Value)
{
    return Guard([&] { Value = Session().Prefs().GetInt(Key); });
}

TAutoResult TMivoController::getPrefAsBool(const QString& Key, bool& Value)
{
    return Guard([&] { Value = Session().Prefs().GetBool(Key); });
}

TAutoResult TMivoController::setPrefAsString(const QString& Key, const QString& Value)
{
    return Guard([&] { Session().Prefs().SetString(Key, Value); });
}

TAutoResult TMivoController::setPrefAsInt(const QString& Key, int Value)
{
    return Guard([&] { Session().Prefs().SetInt(Key, Value); });
}

TAutoResult TMivoController::setPrefAsBool(const QString& Key, bool Value)
{
    return Guard([&] { Session().Prefs().SetBool(Key, Value); });
}

// Handle is 0 both when there is no such chat and when its controller has no window yet; neither
// is a failure, so the caller must test the handle.
TAutoResult TMivoController::findChat(const QString& JabberID, const QString& resource, qint64& Handle)
{
    return Guard([&] {
        const TChatController* chat = Session().ChatList().FindChat(JabberID, resource);
        Handle = chat && chat->Window() ? Windows().WindowHandle(chat->Window()) : 0;
    });
}

TAutoResult TMivoController::startSearch(const QString& SearchJID)
{
    return Guard([&] {
        // Called just for its check: without a connection it ends the call before any window
        // opens. The members below that discard its result do so for the same reason.
        ConnectedSession();
        RequireWindow(Windows().StartContactSearch(SearchJID));
    });
}

TAutoResult TMivoController::startRoom(const QString& RoomJID, const QString& nickname, const QString& Password)
{
    return Guard([&] {
        ConnectedSession();
        RequireWindow(Windows().StartRoom(RoomJID, nickname, Password));
    });
}

TAutoResult TMivoController::startInstantMsg(const QString& JabberID)
{
    return Guard([&] {
        ConnectedSession();
        RequireWindow(Windows().StartMsg(JabberID));
    });
}

TAutoResult TMivoController::startBrowser(const QString& BrowseJID)
{
    return Guard([&] {
        ConnectedSession();
        RequireWindow(Windows().StartBrowser(BrowseJID));
    });
}

TAutoResult TMivoController::showJoinRoom(const QString& RoomJID, const QString& nickname, const QString& Password)
{
    return Guard([&] {
        ConnectedSession();
        RequireWindow(Windows().ShowJoinRoom(RoomJID, nickname, Password));
    });
}

TAutoResult TMivoController::showPrefs()
{
    return Guard([&] { RequireWindow(Windows().ShowPrefs(0)); });
}

TAutoResult TMivoController::showCustomPresDialog()
{
    return Guard([&] { RequireWindow(Windows().ShowCustomPresDialog()); });
}

TAutoResult TMivoController::showDebug()
{
    return Guard([&] { RequireWindow(Windows().ShowDebug()); });
}

// The login is requested by a message posted to the main window, so success here means the request
// was handed over and says nothing about the login itself.
TAutoResult TMivoController::showLogin()
{
    return Guard([&] {
        QObject* mainWindow = Windows().MainWindow();
        RequireWindow(mainWindow != nullptr);
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(mainWindow), LoginMessage);
    });
}

// Succeeds even without real windows, as the plain implementation logs the toast and answers true.
TAutoResult TMivoController::showToast(const QString& Message, qint64 wndHandle, int imageIndex)
{
    return Guard([&] { RequireWindow(Windows().ShowToastHwnd(Message, wndHandle, imageIndex)); });
}

TAutoResult TMivoController::setPresence(const QString& Show, const QString& Status, int Priority)
{
    return Guard([&] {
        RequirePresenceValues(Show, Priority);
        Session().SetPresence(Show, Status, Priority);
    });
}

TAutoResult TMivoController::Get_Roster(std::shared_ptr<IMIVORoster>& Value)
{
    return Guard([&] {
        // Called for its check alone: the roster object may already be set while there is no
        // session for it to work on. Get_PPDB does the same.
        Session();
        if (!m_roster)
            throw EAutomationError(Automation::NoSessionText);
        Value = m_roster;
    });
}

TAutoResult TMivoController::Get_PPDB(std::shared_ptr<IMIVOPPDB>& Value)
{
    return Guard([&] {
        Session();
        if (!m_ppdb)
            throw EAutomationError(Automation::NoSessionText);
        Value = m_ppdb;
    });
}

// The id comes from the responder's own list and has to be given back to removeBrowseNS; the disco
// members pair up in the same way, each with its own list.
TAutoResult TMivoController::registerBrowseNS(const QString& Namespace, QString& ID)
{
    return Guard([&] { ID = RequireResponders().Browse->Namespaces.Add(Namespace); });
}

TAutoResult TMivoController::registerDiscoItem(const QString& JabberID, const QString& Name, QString& ID)
{
    // AddItem takes the name first and the JID second, the reverse of this member's parameters;
    // both are strings, so the compiler would not notice a swap.
    return Guard([&] { ID = RequireResponders().DiscoItems->AddItem(Name, JabberID); });
}

TAutoResult TMivoController::registerDiscoFeature(const QString& Feature, QString& ID)
{
    return Guard([&] { ID = RequireResponders().DiscoInfo->Features.Add(Feature); });
}

TAutoResult TMivoController::removeBrowseNS(const QString& ID)
{
    return Guard([&] { RequireResponders().Browse->Namespaces.Remove(ID); });
}

TAutoResult TMivoController::removeDiscoItem(const QString& ID)
{
    return Guard([&] { RequireResponders().DiscoItems->RemoveItem(ID); });
}

TAutoResult TMivoController::removeDiscoFeature(const QString& ID)
{
    return Guard([&] { RequireResponders().DiscoInfo->Features.Remove(ID); });
}

// Adds a text to the session's extra presence XML and gives it an id. Nothing is sent from here.
// The text is checked before either list changes, so a refused one leaves no trace.
TAutoResult TMivoController::registerPresenceXML(const QString& xml, QString& ID)
{
    return Guard([&] {
        QStringList& extra = Session().ExtraPresenceXML();
        if (!IsWholeElements(xml))
            throw EAutomationError(Automation::NotWholeElementsText);
        // Texts someone else added keep their places without an id.
        while (m_presenceXmlIds.size() < extra.size())
            m_presenceXmlIds.prepend(QString());
        extra.append(xml);
        ID = QString::number(m_nextPresenceXml++);
        m_presenceXmlIds.append(ID);
    });
}

TAutoResult TMivoController::removePresenceXML(const QString& ID)
{
    return Guard([&] {
        QStringList& extra = Session().ExtraPresenceXML();
        // Texts without an owner here are listed under an empty id, so an empty ID must not be
        // searched for: it would match one of them and remove somebody else's text.
        const qsizetype index = ID.isEmpty() ? -1 : m_presenceXmlIds.indexOf(ID);
        // The session's list can be changed elsewhere and may have become shorter than the id
        // list, so the index is checked against it too. An unknown id is ignored without a
        // failure.
        if (index < 0 || index >= extra.size())
            return;
        m_presenceXmlIds.removeAt(index);
        extra.removeAt(index);
    });
}

TAutoResult TMivoController::trackWindowsMsg(int Message)
{
    return Guard([&] { RequireWindow(Windows().TrackWindowsMsg(Message)); });
}

// Has its own list, counter and prefix, so these ids cannot be mistaken for those of
// addPluginMenu: the first items are "ct_menu_0" and "plugin_0".
TAutoResult TMivoController::addContactMenu(const QString& Caption, QString& ID)
{
    return Guard([&] {
        ID = AddMenu(m_contactMenus, m_nextContactMenu, QStringLiteral("ct_menu_"), int(TMessagingWindows::PluginMenu::Contacts),
                     Caption);
    });
}

TAutoResult TMivoController::removeContactMenu(const QString& ID)
{
    return Guard([&] { RemoveMenu(m_contactMenus, ID); });
}

TAutoResult TMivoController::getActiveContact(QString& jid)
{
    return Guard([&] { RequireWindow(Windows().ActiveContact(jid)); });
}

TAutoResult TMivoController::getActiveGroup(QString& Name)
{
    return Guard([&] { RequireWindow(Windows().ActiveGroup(Name)); });
}

TAutoResult TMivoController::getActiveContacts(bool Online, QString& JIDS)
{
    return Guard([&] {
        QStringList jids;
        RequireWindow(Windows().ActiveContacts(Online, jids));
        // The list is returned as a single string: "one" and "two" become "one | two", and an
        // empty selection gives an empty string.
        JIDS = jids.join(QStringLiteral(" | "));
    });
}

// The address is read from the live stream, so the call needs a connection.
TAutoResult TMivoController::Get_LocalIP(QString& Value)
{
    return Guard([&] {
        Value = ConnectedSession().Stream()->LocalAddress();
    });
}

// The plug-in's agent is wrapped in an adapter that the session then owns. A null agent is refused
// before the session's present agent is replaced.
TAutoResult TMivoController::setPluginAuth(std::shared_ptr<IMIVOAuth> AuthAgent)
{
    return Guard([&] {
        if (!AuthAgent)
            throw EAutomationError(Automation::NoAgentText);
        Session().SetAuthAgent(std::make_unique<TExPluginAuth>(std::move(AuthAgent)));
    });
}

TAutoResult TMivoController::setAuthenticated(bool Authed, const QString&)
{
    return Guard([&] { Session().SetAuthenticated(Authed, nullptr); });
}

TAutoResult TMivoController::setAuthJID(const QString& Username, const QString& Host, const QString& resource)
{
    return Guard([&] { Session().SetAuthJID(Username, Host, resource); });
}

// Records the entry in m_msgMenus and creates no menu item at this point. Index is the position in
// that list, while the id comes from a separate counter: the first entry gets index 0 and
// "msg_menu_0".
TAutoResult TMivoController::addMessageMenu(const QString& Caption, QString& ID)
{
    return Guard([&] {
        TMenuContainer entry;
        entry.Index = int(m_msgMenus.size());
        entry.ID = QStringLiteral("msg_menu_") + QString::number(m_nextMsgMenu++);
        entry.Caption = Caption;
        ID = entry.ID;
        m_msgMenus.push_back(std::move(entry));
    });
}

TAutoResult TMivoController::SkinForm(qint64 aHandle)
{
    return Guard([&] { RequireWindow(Windows().SkinForm(aHandle)); });
}
