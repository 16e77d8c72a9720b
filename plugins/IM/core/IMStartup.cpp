/*
 * Brings the messaging client up in a fixed order and takes it down again, keeping what it makes
 * in one process-wide state object. Setup reads the command line, opens the session on its
 * preferences file, looks for another running client, builds the controllers, reads the start file
 * and picks the profile; later steps use what earlier ones left. A start that stops early returns
 * false with its objects still held, so TeardownSession has to follow then too. Actions found in a
 * start file wait in a list until ExecuteXMPPAction runs them.
 */
#include "IMStartup.h"

#include "IMConstants.h"
#include "InstanceServer.h"
#include "MessageBus.h"
#include "JabberUtils.h"
#include "PrefDefaults.h"
#include "Registry.h"
#include "SingleInstanceLock.h"
#include "TAutomationBus.h"
#include "TGUIFactory.h"
#include "TGetOpts.h"
#include "TJabberID.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMessagingMedia.h"
#include "TMessagingWindows.h"
#include "TMivoController.h"
#include "TMivoPPDB.h"
#include "TMivoRoster.h"
#include "TPluginHost.h"
#include "TPrefController.h"
#include "TResponders.h"
#include "TStandardAuth.h"
#include "TSubController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>
#include <optional>
#include <vector>

namespace {

// Everything one start made, freed by TeardownSession in its order.
struct TStartState
{
    // MainSession is a plain pointer to this object, and several objects below are built on a
    // reference to it, so it has to outlive them.
    std::unique_ptr<TJabberSession> Session;
    std::unique_ptr<QObject> UDPController;
    std::unique_ptr<QObject> RegController;
    std::unique_ptr<QObject> FileServer;
    std::unique_ptr<TGUIFactory> GUIFactory;
    std::unique_ptr<TNotifyController> Notifier;
    std::unique_ptr<TSubController> SubController;
    // Stays null when the single_instance preference is off.
    std::unique_ptr<ipc::SingleInstanceLock> InstanceLock;
    std::unique_ptr<ipc::InstanceServer> InstanceServer;
    std::unique_ptr<QTranslator> Translator;
    // Shared pointers, because the bus receives all three and the controller also receives the
    // roster and the PPDB.
    std::shared_ptr<TMivoController> Controller;
    std::shared_ptr<TMivoRoster> Roster;
    std::shared_ptr<TMivoPPDB> PPDB;
    std::unique_ptr<TAutomationBus> Bus;
};

TStartState& State()
{
    // Built on first use, so it does not depend on the order in which globals of other files are
    // initialised. The slots below work the same way.
    static TStartState state;
    return state;
}

std::unique_ptr<TExStartParams>& StartParamsSlot()
{
    static std::unique_ptr<TExStartParams> params;
    return params;
}

std::vector<std::unique_ptr<TXMLTag>>& StartActions()
{
    static std::vector<std::unique_ptr<TXMLTag>> actions;
    return actions;
}

std::optional<QStringList>& ArgumentsSlot()
{
    // Empty until SetStartArguments is called. A list that was set but holds nothing still counts
    // as set.
    static std::optional<QStringList> arguments;
    return arguments;
}

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// A child's text moved out of the element: the start file's credentials
// do not stay behind in memory longer than needed.
std::optional<QString> TakeChildText(TXMLTag& parent, const QString& name)
{
    // A missing child gives nullopt and the caller keeps the value it has; a child that is present
    // but empty gives an empty string, which replaces that value.
    TXMLTag* child = parent.GetFirstTag(name);
    if (!child)
        return std::nullopt;
    const QString text = child->Data();
    parent.RemoveTag(child);
    return text;
}

void RegisterSoundEvents()
{
    registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    registry::IniHive& hive = registry.hive(registry::Root::CurrentUser);
    hive.write(QStringLiteral("AppEvents\\Schemes\\Apps\\ZarnIM"), QString(), QStringLiteral("Zarn"));
    static const std::pair<const char*, const char*> events[] = {
        {"notify_chatactivity", "对话活动"}, {"notify_invite", "会议邀请"},     {"notify_keyword", "会议关键词"},
        {"notify_newchat", "新对话"},        {"notify_normalmsg", "新即时消息"}, {"notify_offline", "联系人脱机"},
        {"notify_online", "联系人联机"},     {"notify_roomactivity", "会议活动"}, {"notify_s10n", "请求同意"},
        {"notify_oob", "文件传送"},          {"notify_autoresponse", "自动回应"},
    };
    for (const auto& [event, label] : events)
        RegisterSoundEvent(hive, QString::fromUtf8(event), QString::fromUtf8(label));
}

// Step 16 of the start: which profile to use, and whether to log in at once.
void ChooseProfile(TJabberSession& session, const TGetOpts& opts, std::unique_ptr<TXMLTag>& connect, const QString& connectJid,
                   TExStartParams& params)
{
    TPrefController& prefs = session.Prefs();
    const TJabberID jid(connect ? connectJid : opts.Value(u'j'));
    const bool haveJid = connect || opts.IsSet(u'j');
    QString profileName = opts.Value(u'f');
    bool temp = false;
    // A connect element gets a temporary profile, -f names one directly, and -j without -f uses
    // its address as the name. With none of them the name stays empty and the stored choice is
    // used.
    if (connect) {
        profileName = IMStart::TempProfileName.arg(jid.Jid());
        temp = true;
    } else if (!opts.IsSet(u'f') && haveJid) {
        profileName = jid.Jid();
    }

    int index = 0;
    if (!profileName.isEmpty()) {
        index = prefs.IndexOfProfile(profileName);
        // A temporary profile is made anew even when one of that name exists, so no old settings
        // are carried over.
        TJabberProfile* profile = index >= 0 && !temp ? prefs.Profile(index) : nullptr;
        if (!profile) {
            profile = prefs.CreateProfile(profileName);
            profile->Temp = temp;
            // CreateProfile returns only a pointer; taking the last index relies on new profiles
            // being appended.
            index = prefs.ProfileCount() - 1;
        }
        if (haveJid) {
            profile->Username = jid.User();
            profile->Server = jid.Domain();
        }
        if (opts.IsSet(u'r'))
            profile->Resource = opts.Value(u'r');
        // -1 stands for no priority given, and the profile then keeps its own.
        if (params.Priority != -1)
            profile->Priority = params.Priority;
        if (opts.IsSet(u'p'))
            profile->SetPassword(opts.Value(u'p'));
        // These come after the options, so a username, password or resource from the file replaces
        // what was set above.
        if (connect) {
            const QString ip = connect->GetBasicText(QStringLiteral("ip"));
            if (!ip.isEmpty())
                profile->Host = ip;
            if (connect->GetFirstTag(QStringLiteral("ssl")))
                profile->ssl = true;
            const QString port = connect->GetBasicText(QStringLiteral("port"));
            if (!port.isEmpty())
                profile->Port = SafeInt(port);
            if (TXMLTag* auth = connect->GetFirstTag(QStringLiteral("authenticate"))) {
                if (auto user = TakeChildText(*auth, QStringLiteral("username")))
                    profile->Username = *user;
                if (auto password = TakeChildText(*auth, QStringLiteral("password")))
                    profile->SetPassword(*password);
                if (auto resource = TakeChildText(*auth, QStringLiteral("resource")))
                    profile->Resource = *resource;
                // The token is copied because the connect element is freed when Setup returns. An
                // agent of another type gets no token.
                if (const TXMLTag* token = auth->GetFirstTag(QStringLiteral("tokenauth"))) {
                    if (auto* standard = dynamic_cast<TStandardAuth*>(session.AuthAgent()))
                        standard->SetTokenAuth(TXMLTag::CreateCopy(*token));
                }
            }
            // A connect element logs in without a validity check, and the temporary profile is not
            // saved here.
            prefs.SetInt(QStringLiteral("profile_active"), index);
            params.AutoLogin = true;
        } else {
            // Saved even when incomplete. Only a valid profile becomes the remembered choice and
            // logs in by itself; an invalid one is still activated below.
            prefs.SaveProfiles();
            if (profile->IsValid()) {
                prefs.SetInt(QStringLiteral("profile_active"), index);
                params.AutoLogin = true;
            }
        }
    } else {
        index = prefs.GetInt(QStringLiteral("profile_active"));
        // The stored index may be stale: 3 with two profiles left falls back to 0.
        if (index < 0 || index >= prefs.ProfileCount())
            index = 0;
        params.AutoLogin = prefs.GetBool(QStringLiteral("autologin"));
    }
    session.ActivateProfile(index);
}

bool Setup()
{
    TStartState& state = State();
    // Step 3: the presets.
    StartParamsSlot() = std::make_unique<TExStartParams>();
    // Each start replaces the parameters of the last one, so pointers taken earlier from
    // ExStartParams go stale here.
    TExStartParams& params = *StartParamsSlot();
    params.Status = IMStart::DefaultStatus;

    // Steps 4 and 5: the command line.
    TGetOpts opts(IMStart::OptionLetters, IMStart::OptionMarks, IMStart::OptionLongNames);
    // The refusals from here to the help text come before any session exists, so TeardownSession
    // then skips its session block.
    try {
        opts.Parse(StartArguments());
    } catch (const EGetOptError& e) {
        Toast(e.Text());
        return false;
    }
    if (!opts.PlainArguments().isEmpty()) {
        Toast(IMStart::InvalidCommandLine.arg(GetCommandLineText()));
        return false;
    }
    if (opts.IsSet(u'?')) {
        Toast(IMStart::HelpText());
        return false;
    }
    // Debug and Minimized are settled further down when their option is absent, because the
    // preferences are not open yet.
    params.Debug = opts.IsSet(u'd');
    params.Minimized = opts.IsSet(u'm');
    params.AutoAwayTest = opts.IsSet(u'a');
    if (opts.IsSet(u'i'))
        params.Priority = SafeInt(opts.Value(u'i'));
    if (opts.IsSet(u's'))
        params.Status = opts.Value(u's');
    if (opts.IsSet(u'w'))
        params.Show = opts.Value(u'w');

    // Step 6: the preferences file and the session.
    const QString prefsPath = opts.IsSet(u'c') ? opts.Value(u'c') : GetUserConfigPath() + IMConst::PrefsFileName;
    state.Session = std::make_unique<TJabberSession>(prefsPath);
    MainSession = state.Session.get();
    TJabberSession& session = *state.Session;
    TPrefController& prefs = session.Prefs();

    // Step 7: the peer-to-peer transport.
    state.UDPController = TMessagingMedia::Current().CreateUDPController(5224);

    // Step 8: the user's language, when a translation of it is installed.
    const QString locale = prefs.GetString(QStringLiteral("locale"));
    if (!locale.isEmpty()) {
        auto translator = std::make_unique<QTranslator>();
        // Installed only after a successful load, so a locale without a file changes nothing. The
        // locale "de" looks for zarn_de. The application does not own the translator, hence the
        // move into state.
        if (translator->load(QStringLiteral("zarn_") + locale, TMessagingWindows::Current().GetIMPluginsFolder() + QStringLiteral("locale"))) {
            QCoreApplication::installTranslator(translator.get());
            state.Translator = std::move(translator);
        }
    }

    // Step 9: the login agent.
    session.SetAuthAgent(std::make_unique<TStandardAuth>(session));

    // Step 10: one client per preferences file.
    if (prefs.GetBool(QStringLiteral("single_instance"))) {
        // A preferences file called prefs.xml gives ZarnIMprefs.xml; the folder is left out. Lock
        // and message server share the name, so a second process knows where to post.
        const QString name = IMStart::MutexPrefix + QFileInfo(prefsPath).fileName();
        state.InstanceLock = std::make_unique<ipc::SingleInstanceLock>(name);
        // Another client holds the name: tell it so and give up this start. The session made above
        // stays in state until TeardownSession.
        if (!state.InstanceLock->tryLock()) {
            ipc::InstanceMessage message;
            message.message = IMStart::MivoMessage;
            message.text = IMStart::MivoMessageName;
            ipc::PostInstanceMessage(name, message);
            return false;
        }
        state.InstanceServer = std::make_unique<ipc::InstanceServer>();
        // Connected before listen, so no message arrives without a receiver. The server is also
        // the context object, so the connection ends with it.
        QObject::connect(state.InstanceServer.get(), &ipc::InstanceServer::messageReceived, state.InstanceServer.get(),
                         [](const ipc::InstanceMessage& message) {
                             // Numbers other than these three are dropped, and so are the last two
                             // while there is no main window.
                             if (message.message == IMStart::MivoMessage) {
                                 TMessagingWindows::Current().MivoMessage();
                             } else if (message.message == IMStart::RestartMessage ||
                                        message.message == IMStart::DeleteProfileMessage) {
                                 // The two messages of the main window's interface for other processes.
                                 if (QObject* main = TMessagingWindows::Current().MainWindow())
                                     ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(main), message.message);
                             }
                         });
        state.InstanceServer->listen(name);
    }

    // Step 11: the controllers.
    state.RegController = TMessagingWindows::Current().CreateRegController(session);
    state.FileServer = TMessagingMedia::Current().CreateFileServer();
    state.GUIFactory = std::make_unique<TGUIFactory>(session);
    state.Notifier = std::make_unique<TNotifyController>();
    state.Notifier->SetSession(session);
    state.SubController = std::make_unique<TSubController>(session);

    // Steps 12 to 14.
    if (!opts.IsSet(u'd'))
        params.Debug = prefs.GetBool(QStringLiteral("debug"));
    if (!opts.IsSet(u'm'))
        params.Minimized = prefs.GetBool(QStringLiteral("min_start"));
    // Only the exact word yes turns this on; any other value turns it off. The result goes to the
    // preferences, not to params.
    if (opts.IsSet(u'x'))
        prefs.SetBool(QStringLiteral("expanded"), opts.Value(u'x') == QLatin1String("yes"));
    const QString icon = prefs.GetString(QStringLiteral("brand_icon"));
    // Only the file name of the preference counts: art/logo.ico is looked up as logo.ico beside
    // the program.
    if (!icon.isEmpty())
        TMessagingWindows::Current().SetApplicationIcon(QCoreApplication::applicationDirPath() + u'/' + QFileInfo(icon).fileName());

    // Step 15: the start file.
    std::unique_ptr<TXMLTag> connect;
    QString connectJid;
    if (opts.IsSet(u'o')) {
        const QString path = opts.Value(u'o');
        // Reported here because ParseXMPPFile is silent about a missing file. The start goes on
        // with connect still null.
        if (!QFileInfo::exists(path))
            Toast(IMStart::FileNotFound + path);
        ParseXMPPFile(path, connect, connectJid);
    }

    // Steps 16 and 17.
    ChooseProfile(session, opts, connect, connectJid, params);
    if (opts.IsSet(u'v'))
        session.SetInvisible();

    // Steps 18 to 20.
    InitResponders();
    RegisterSoundEvents();
    state.Controller = std::make_shared<TMivoController>();
    // Registered by plain pointer; ownership stays in state, and TeardownSession takes the pointer
    // back.
    TMivoController::SetInstance(state.Controller.get());
    state.Roster = std::make_shared<TMivoRoster>();
    state.PPDB = std::make_shared<TMivoPPDB>();
    state.Controller->SetAutomationObjects(state.Roster, state.PPDB);
    state.Bus = std::make_unique<TAutomationBus>(state.Controller, state.Roster, state.PPDB);
    state.Bus->Start();
    return true;
}

} // namespace

QString IMStart::HelpText()
{
    static const std::pair<const char*, const char*> lines[] = {
        {" -d \t\t", "Debug mode on"},      {" -m \t\t", "Start minimized"},   {" -v \t\t", "invisible mode"},
        {" -? \t\t", "Show Help"},          {" -x [yes|no] \t", "Expanded Mode"}, {" -j [jid] \t\t", "Jid"},
        {" -p [pass] \t", "Password"},      {" -r [res] \t", "Resource"},        {" -i [pri] \t", "Priority"},
        {" -f [prof] \t", "Profile name"}, {" -c [file] \t", "Config path name"},
    };
    QString text = QStringLiteral("The following command line parameters are available in Mivo: \r\n\r\n");
    for (const auto& [option, label] : lines)
        text += QString::fromLatin1(option) + QStringLiteral(" : ") + QString::fromLatin1(label) + QStringLiteral("\r\n");
    return text;
}

void SetStartArguments(const QStringList& arguments)
{
    ArgumentsSlot() = arguments;
}

QStringList StartArguments()
{
    if (ArgumentsSlot())
        return *ArgumentsSlot();
    // The first argument is the program itself and is dropped.
    return QCoreApplication::arguments().mid(1);
}

QString GetCommandLineText()
{
    // Each part gets a space in front, and the first one also separates the path from the colon in
    // InvalidCommandLine. Arguments are not quoted.
    QString text = u' ' + QCoreApplication::applicationFilePath();
    for (const QString& arg : StartArguments())
        text += u' ' + arg;
    return text;
}

TExStartParams* ExStartParams()
{
    // The slot keeps ownership. TeardownSession leaves the parameters alone, so they can still be
    // read after it.
    return StartParamsSlot().get();
}

int StartActionCount()
{
    return int(StartActions().size());
}

void FreeStartFiles()
{
    StartActions().clear();
}

bool SetupSession()
{
    return Setup();
}

void TeardownSession()
{
    TStartState& state = State();
    // Quitting: peers still there hear that their boards and shows end.
    if (state.Session && state.Session->Active())
        TMessagingMedia::Current().EndSessionMedia();
    // Called even when the start ended before InitResponders ran.
    FreeResponders();
    state.Translator.reset();
    // Without a session none of the objects in this block was made, since Setup creates them after
    // it.
    if (state.Session) {
        state.FileServer.reset();
        state.Notifier.reset();
        state.GUIFactory.reset();
        state.RegController.reset();
        state.SubController.reset();
        state.UDPController.reset();
        // Subscriptions of plug-ins still listening go before their session:
        // their listener ids mean nothing to the next one.
        state.Bus.reset();
        PluginLists().Proxies.clear();
        // Cleared first, so code that runs while the session is destroyed finds none instead of
        // one half gone.
        MainSession = nullptr;
        state.Session.reset();
    }
    // The server goes before the lock, so a process that obtains the lock does not find this one
    // still listening under the name.
    state.InstanceServer.reset();
    state.InstanceLock.reset();
    state.Bus.reset();
    state.Roster.reset();
    state.PPDB.reset();
    // Only this start's own controller is unregistered, and before it is freed, so the plain
    // pointer does not dangle.
    if (TMivoController::Instance() == state.Controller.get())
        TMivoController::SetInstance(nullptr);
    state.Controller.reset();
}

void RegisterSoundEvent(registry::IniHive& hive, const QString& event, const QString& label)
{
    // For notify_online the two keys end in Mivo\Mivo_notify_online and
    // EventLabels\Mivo_notify_online; only the second carries the label.
    hive.write(QStringLiteral("AppEvents\\Schemes\\Apps\\Mivo\\Mivo_") + event, QString(), QString());
    hive.write(QStringLiteral("AppEvents\\EventLabels\\Mivo_") + event, QString(), label);
}

void ParseXMPPFile(const QString& path, std::unique_ptr<TXMLTag>& connect, QString& jid)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (file.size() > IMStart::MaxStartFileBytes || !file.open(QIODevice::ReadOnly)) {
        Toast(IMStart::BadStartFile + path);
        return;
    }
    // Reads at most one byte past the limit, so a file that grows after the size check still
    // cannot fill memory.
    const QByteArray bytes = file.read(IMStart::MaxStartFileBytes + 1);
    // Closed before the loop, because a delete element removes the file and Windows may refuse
    // that while it is open.
    file.close();
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(bytes), QString());
    std::unique_ptr<TXMLTag> root = parser.PopTag();
    if (!root || !parser.ErrorCondition().isEmpty()) {
        Toast(IMStart::BadStartFile + path);
        return;
    }
    // Reached only by a file that parsed: a bad one leaves the waiting actions as they were, a
    // good one replaces them.
    FreeStartFiles();
    for (const TXMLTag* child : root->ChildTags()) {
        if (child->GetName() == QLatin1String("delete")) {
            // The tree is already in memory, so the elements after this one are still handled.
            QFile::remove(path);
        } else if (child->GetName() == QLatin1String("connect")) {
            // Copied because the tree dies with root on return. With several connect elements the
            // last one wins.
            connect = TXMLTag::CreateCopy(*child);
            jid = child->GetBasicText(QStringLiteral("host"));
        } else {
            StartActions().push_back(TXMLTag::CreateCopy(*child));
        }
    }
}

void ExecuteXMPPAction()
{
    TMessagingWindows& windows = TMessagingWindows::Current();
    // Taken over before the first action runs, so an action that leads back here does not run the
    // same ones again, and actions added meanwhile wait for the next call.
    std::vector<std::unique_ptr<TXMLTag>> actions = std::move(StartActions());
    StartActions().clear();
    for (std::unique_ptr<TXMLTag>& action : actions) {
        const QString jid = action->GetAttribute(QStringLiteral("jid"));
        const QString name = action->GetName();
        // An action without a jid is freed without being run, and so is one whose name is not
        // known below.
        if (!jid.isEmpty()) {
            if (name == QLatin1String("chat"))
                windows.StartChatNamed(jid, QString(), QString());
            else if (name == QLatin1String("groupchat"))
                windows.StartRoom(jid, MainSession ? MainSession->Username() : QString(), QString());
            else if (name == QLatin1String("subscribe"))
                windows.ShowAddContact(jid);
            else if (name == QLatin1String("message"))
                windows.StartMsg(jid);
            else if (name == QLatin1String("vcard"))
                windows.ShowProfile(jid);
            else if (name == QLatin1String("register"))
                windows.StartRegistration(jid);
        }
        action.reset();
    }
}
