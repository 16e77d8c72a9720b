// Plug-ins for the plug-in host's tests: a recorder of every call, a chat
// plug-in it hands to new chats, and an authentication agent that logs the
// user in with its own request.
#include "TestPluginProbe.h"

#include <QObject>
#include <QtPlugin>

namespace {

// Chat plug-in that writes each call, with its text argument if it has one, into the shared record
// and changes nothing: onBeforeMessage and onAfterMessage get the body by reference but leave it
// as it is.
class ChatRecorder : public IMIVOChatPlugin
{
public:
    explicit ChatRecorder(std::shared_ptr<TestPluginProbe> probe) : m_probe(std::move(probe)) {}
    TAutoResult onBeforeMessage(QString& Body) override { return Record(QStringLiteral("onBeforeMessage ") + Body); }
    TAutoResult onAfterMessage(QString& Body, QString&) override { return Record(QStringLiteral("onAfterMessage ") + Body); }
    TAutoResult onKeyPress(const QString& Key) override { return Record(QStringLiteral("onKeyPress ") + Key); }
    TAutoResult onContextMenu(const QString& ID) override { return Record(QStringLiteral("onContextMenu ") + ID); }
    TAutoResult onRecvMessage(const QString& Body, const QString&) override { return Record(QStringLiteral("onRecvMessage ") + Body); }
    TAutoResult onClose() override { return Record(QStringLiteral("onClose")); }
    TAutoResult onMenu(const QString& ID) override { return Record(QStringLiteral("onMenu ") + ID); }
    TAutoResult onNewWindow(qint64) override { return Record(QStringLiteral("onNewWindow")); }
    TAutoResult onAfterRecvMessage(const QString& Body, const QString&) override
    {
        return Record(QStringLiteral("onAfterRecvMessage ") + Body);
    }

private:
    TAutoResult Record(const QString& call)
    {
        m_probe->Calls << call;
        return {};
    }
    // Shared ownership keeps the record alive as long as this plug-in lives, even when its maker
    // has been released elsewhere.
    std::shared_ptr<TestPluginProbe> m_probe;
};

// shared_from_this() works only on an object held by a shared_ptr, so a Recorder must be made with
// make_shared, as the factory does, and not on the stack.
class Recorder : public IMIVOPlugin, public TestPluginProbe, public std::enable_shared_from_this<Recorder>
{
public:
    TAutoResult Startup(std::shared_ptr<IMIVOController> controller) override
    {
        Controller = std::move(controller);
        Calls << QStringLiteral("Startup");
        return {};
    }
    TAutoResult Shutdown() override
    {
        Calls << QStringLiteral("Shutdown");
        // Gives the controller back; the pointer is null from here on, so no call may go through
        // it after Shutdown.
        Controller.reset();
        return {};
    }
    TAutoResult Process(const QString& xpath, const QString& event, const QString& xml) override
    {
        // The three-argument arg() fills the places in one pass, so a %1 inside the xml is not
        // replaced again.
        Calls << QStringLiteral("Process %1 %2 %3").arg(xpath, event, xml);
        return {};
    }
    TAutoResult NewChat(const QString& jid, std::shared_ptr<IMIVOChat> chat) override
    {
        Calls << QStringLiteral("NewChat ") + jid;
        // Filled by RegisterPlugin; the id is not kept, so this plug-in does not unregister from
        // the chat.
        int id = -1;
        // The chat plug-in shares this object's record.
        return chat->RegisterPlugin(std::make_shared<ChatRecorder>(std::dynamic_pointer_cast<TestPluginProbe>(shared_from_this())), id);
    }
    TAutoResult NewRoom(const QString& jid, std::shared_ptr<IMIVOChat>) override
    {
        Calls << QStringLiteral("NewRoom ") + jid;
        return {};
    }
    TAutoResult NewIM(const QString& jid, QString& Body, QString& Subject, const QString&, QString& AddXML) override
    {
        Calls << QStringLiteral("NewIM %1 %2").arg(jid, Body);
        // Body is recorded before it is changed, so for 'hi' the record holds 'hi', while the
        // caller gets back 'hi (rewritten)'.
        Body += QStringLiteral(" (rewritten)");
        Subject = QStringLiteral("plug-in subject");
        AddXML = QStringLiteral("<x xmlns='zarn:test:plugin'/>");
        return {};
    }
    TAutoResult Configure() override
    {
        Calls << QStringLiteral("Configure");
        return {};
    }
    TAutoResult MenuClick(const QString& ID) override
    {
        Calls << QStringLiteral("MenuClick ") + ID;
        return {};
    }
    TAutoResult MsgMenuClick(const QString&, const QString&, QString&, QString&) override { return {}; }
    TAutoResult NewOutgoingIM(const QString& jid, std::shared_ptr<IMIVOChat>) override
    {
        Calls << QStringLiteral("NewOutgoingIM ") + jid;
        return {};
    }
};

// Logs in with a plain-text non-SASL request of its own (XEP-0078),
// reading the password from the preference "test_plugin_password".
class Auth : public Recorder, public IMIVOAuth
{
public:
    TAutoResult Startup(std::shared_ptr<IMIVOController> controller) override
    {
        // Stores the controller first, which the next line uses. The agent is handed over with a
        // cast at run time, because Recorder itself does not derive from IMIVOAuth.
        Recorder::Startup(controller);
        return Controller->setPluginAuth(std::dynamic_pointer_cast<IMIVOAuth>(shared_from_this()));
    }
    TAutoResult StartAuth() override
    {
        Calls << QStringLiteral("StartAuth");
        QString user;
        QString password;
        if (auto r = Controller->Get_Username(user); r.Failed())
            return r;
        if (auto r = Controller->getPrefAsString(QStringLiteral("test_plugin_password"), password); r.Failed())
            return r;
        // The listener is registered before the request is sent, so the answer cannot slip past
        // it. Its id goes to m_listener for Process() to remove.
        if (auto r = Controller->RegisterCallback(QStringLiteral("/packet/iq"), std::dynamic_pointer_cast<IMIVOPlugin>(shared_from_this()), m_listener);
            r.Failed())
            return r;
        return Controller->Send(QStringLiteral("<iq type='set' id='plugin_auth_1'><query xmlns='jabber:iq:auth'><username>%1</username>"
                                               "<password>%2</password><resource>Plug</resource></query></iq>")
                                    .arg(user, password));
    }
    // Gets iq packets while the listener is registered. The id plugin_auth_1 picks out the answer
    // to StartAuth(), and other packets are just recorded.
    TAutoResult Process(const QString& xpath, const QString& event, const QString& xml) override
    {
        Recorder::Process(xpath, event, xml);
        if (!xml.contains(QStringLiteral("plugin_auth_1")))
            return {};
        // One answer is enough; a later packet with the same id would otherwise report the login a
        // second time.
        Controller->UnRegisterCallback(m_listener);
        // The packet arrives as text, so both quote styles are looked for. An error answer leaves
        // ok false, and its xml is passed on.
        const bool ok = xml.contains(QStringLiteral("type=\"result\"")) || xml.contains(QStringLiteral("type='result'"));
        QString user;
        QString server;
        Controller->Get_Username(user);
        Controller->Get_Server(server);
        // The JID is set before success is reported, so that it is in place when the login goes
        // on.
        if (ok)
            Controller->setAuthJID(user, server, QStringLiteral("Plug"));
        return Controller->setAuthenticated(ok, xml);
    }
    TAutoResult CancelAuth() override
    {
        Calls << QStringLiteral("CancelAuth");
        return {};
    }
    TAutoResult StartRegistration(bool& RegSupported) override
    {
        RegSupported = false;
        return {};
    }
    TAutoResult CancelRegistration() override { return {}; }

private:
    // -1 until StartAuth() has registered the listener.
    int m_listener = -1;
};

// A class that implements only the chat plug-in interface.
class NotAPlugin : public ChatRecorder
{
public:
    // The record is its own and shared with no Recorder. A cast of this object to IMIVOPlugin
    // gives null.
    NotAPlugin() : ChatRecorder(std::make_shared<TestPluginProbe>()) {}
};

} // namespace

class TestPluginsFactory : public QObject, public IMIVOPluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IMIVOPluginFactory_iid FILE "TestPlugins.json")
    Q_INTERFACES(IMIVOPluginFactory)
public:
    // Makes a new object for each call. Recorder and Unselected give the same class under two
    // names, names are matched with their letter case, and an unknown name gives null.
    std::shared_ptr<IMIVOObject> CreateObject(const QString& className) override
    {
        if (className == QLatin1String("Recorder") || className == QLatin1String("Unselected"))
            return std::make_shared<Recorder>();
        if (className == QLatin1String("Auth"))
            return std::make_shared<Auth>();
        if (className == QLatin1String("NotAPlugin"))
            return std::make_shared<NotAPlugin>();
        return nullptr;
    }
};

#include "TestPlugins.moc"
