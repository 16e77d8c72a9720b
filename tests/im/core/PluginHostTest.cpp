// The plug-in host with the test plug-in library in the program's folder,
// the client started through SetupSession and logged into Prosody as alice,
// bob as a second session.
#include "IMRoutines.h"
#include "IMStartup.h"
#include "ProsodyTestSupport.h"
#include "TJabberChatList.h"
#include "TJabberProfile.h"
#include "TMivoChat.h"
#include "TMivoController.h"
#include "TPluginHost.h"
#include "TPrefController.h"
#include "testplugin/TestPluginProbe.h"

#include <QFile>
#include <gtest/gtest.h>

#ifndef ZARN_TEST_PLUGINS
#error ZARN_TEST_PLUGINS must name the test plug-in library
#endif

namespace {

// Prosody is shared by the tests, while each test gets its own program folder with a copy of the
// library. The client itself lives in globals such as MainSession, so a test calls Start before
// LogIn, and TearDown has to undo everything Start set up.
class PluginHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without this variable, libraries in this process and programs started from it don't pick
        // up the desktop's session bus from the environment.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("pw")}, {QStringLiteral("bob"), QStringLiteral("pw")}});
    }
    static void TearDownTestSuite() { delete prosody; }

    void SetUp() override
    {
        ASSERT_TRUE(prosody->Started());
        // QFile::copy doesn't create folders, so the target folder has to exist first.
        QDir().mkpath(im.root.path() + QStringLiteral("bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZARN_TEST_PLUGINS), im.root.path() + QStringLiteral("bin/libTestPlugins.so")));
        // Files that are no plug-in libraries are passed over.
        im.root.writeFile(QStringLiteral("bin/libbroken.so"), "not a library");
        im.root.writeFile(QStringLiteral("bin/readme.txt"), "text");
    }
    void TearDown() override
    {
        // The plug-ins go first, while the session they are attached to still exists. After a test
        // that already unloaded them this finds empty lists.
        UnloadPlugins();
        // There may be no session: the metadata test never calls Start.
        if (MainSession && MainSession->Active()) {
            MainSession->Disconnect();
            WaitUntil([] { return !MainSession->Active(); }, 5000);
        }
        TeardownSession();
        // The arguments are global and would otherwise carry over into the next test.
        SetStartArguments({});
        // Objects handed to deleteLater are freed here, since no event loop may run between this
        // test and the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts the client with alice's profile and these plug-ins selected.
    void Start(const QStringList& selected, bool withPassword = true)
    {
        const QString file = im.File(QStringLiteral("ZarnIM.xml"));
        SavePlainProfile(file, QStringLiteral("A"), QStringLiteral("alice"), *prosody);
        {
            // The inner block closes these preferences before SetupSession opens the same file.
            TPrefController prefs(file);
            prefs.SetStringList(IMPlugin::SelectedPref, selected);
            prefs.SetString(QStringLiteral("test_plugin_password"), QStringLiteral("pw"));
        }
        QStringList args{QStringLiteral("-c"), file, QStringLiteral("-f"), QStringLiteral("A")};
        // The authentication test leaves the password out, so that the plug-in has to do the
        // login.
        if (withPassword)
            args << QStringLiteral("-p") << QStringLiteral("pw");
        SetStartArguments(args);
        ASSERT_TRUE(SetupSession());
        // The session exists only after SetupSession, and the recorder must be listening before
        // LogIn connects, or early events would be lost.
        events = std::make_unique<SessionEvents>(*MainSession);
        LoadSelectedPlugins();
    }
    void LogIn()
    {
        ASSERT_TRUE(MainSession->Connect());
        ASSERT_TRUE(events->Wait(IMConst::EvAuthenticated, 15000)) << events->names.join(u' ').toStdString();
    }
    // Gives null both when the plug-in isn't loaded and when it is no test probe. The result
    // shares ownership, so a test can still read the recorded calls after the plug-in has been
    // unloaded.
    static std::shared_ptr<TestPluginProbe> Loaded(const QString& identifier)
    {
        for (const auto& [id, plugin] : PluginLists().Loaded)
            if (id == identifier)
                return std::dynamic_pointer_cast<TestPluginProbe>(plugin.Plugin);
        return nullptr;
    }
    // Compares whole entries, not parts of them: the full text of the recorded call has to be
    // given.
    static bool Has(const std::shared_ptr<TestPluginProbe>& probe, const QString& call)
    {
        return probe->Calls.contains(call);
    }

    static ProsodyServer* prosody;
    ImRoot im;
    std::unique_ptr<SessionEvents> events;
};

ProsodyServer* PluginHost::prosody = nullptr;

TEST_F(PluginHost, FindsPluginClassesByMetadataOnly)
{
    std::vector<TPluginClass> classes;
    FindPluginClasses(classes);
    QStringList ids;
    for (const TPluginClass& c : classes)
        ids << c.Identifier;
    // NotAPlugin is listed as well, because its metadata looks like the others'; its wrong type
    // shows only when it is loaded. The broken library and the text file add nothing.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("TestPlugins.Recorder"), QStringLiteral("TestPlugins.Auth"),
                                QStringLiteral("TestPlugins.Unselected"), QStringLiteral("TestPlugins.NotAPlugin")}));
}

// Follows one recorder plug-in through its life: start, packet callbacks, an outgoing message, a
// chat with its window hooks, configuration and shutdown. The steps build on each other, since the
// chat used later comes from the earlier traffic.
TEST_F(PluginHost, SelectedPluginsStartAndSeePacketsMessagesAndChats)
{
    Start({QStringLiteral("TestPlugins.Recorder")});
    const auto recorder = Loaded(QStringLiteral("TestPlugins.Recorder"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Calls, QStringList{QStringLiteral("Startup")});
    ASSERT_NE(recorder->Controller, nullptr);
    EXPECT_EQ(PluginLists().Loaded.size(), 1U);  // Unselected stays unstarted
    EXPECT_FALSE(LoadPlugin(QStringLiteral("TestPlugins.Recorder")));  // already loaded, no toast
    EXPECT_TRUE(im.windows.toasts.isEmpty()) << im.windows.toasts.join(u'\n').toStdString();
    LogIn();

    // One path registered twice: two ids, two calls per packet.
    auto self = std::dynamic_pointer_cast<IMIVOPlugin>(recorder);
    // The ids are handed back through these variables; the numbers have to differ for the two
    // registrations to be released separately.
    int first = -1;
    int second = -1;
    ASSERT_TRUE(recorder->Controller->RegisterCallback(QStringLiteral("/packet/message"), self, first).Succeeded());
    ASSERT_TRUE(recorder->Controller->RegisterCallback(QStringLiteral("/packet/message"), self, second).Succeeded());
    EXPECT_NE(first, second);

    auto bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Zarn"));
    QStringList bobGot;
    bob->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        // Joins body, subject and the namespace of the first x child with bars; without such a
        // child the last part is empty.
        bobGot << tag->GetBasicText(QStringLiteral("body")) + u'|' + tag->GetBasicText(QStringLiteral("subject")) + u'|'
                      + (tag->GetFirstTag(QStringLiteral("x")) ? tag->GetFirstTag(QStringLiteral("x"))->GetAttribute(QStringLiteral("xmlns")) : QString());
    });
    const QString aliceJid = QStringLiteral("alice@%1/Zarn").arg(prosody->Domain());
    const QString bobJid = QStringLiteral("bob@%1/Zarn").arg(prosody->Domain());
    auto bobSays = [&](const QString& body) {
        auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
        message->SetAttribute(QStringLiteral("to"), aliceJid);
        message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
        message->AddBasicTag(QStringLiteral("body"), body);
        bob->session->SendTag(std::move(message));
    };
    // Counts the recorded packet calls that contain the text, so a message delivered to two
    // registrations counts twice.
    auto processCount = [&](const QString& text) {
        int n = 0;
        for (const QString& call : recorder->Calls)
            n += call.startsWith(QStringLiteral("Process /packet/message xml ")) && call.contains(text);
        return n;
    };
    bobSays(QStringLiteral("one"));
    ASSERT_TRUE(WaitUntil([&] { return processCount(QStringLiteral("one")) == 2; }, 15000)) << recorder->Calls.join(u'\n').toStdString();

    // Of the two, unregistering the first leaves the second.
    ASSERT_TRUE(recorder->Controller->UnRegisterCallback(first).Succeeded());
    // Releasing an id a second time still reports success and leaves the other registration in
    // place.
    ASSERT_TRUE(recorder->Controller->UnRegisterCallback(first).Succeeded());  // unknown now: nothing
    bobSays(QStringLiteral("two"));
    ASSERT_TRUE(WaitUntil([&] { return processCount(QStringLiteral("two")) == 1; }, 15000));

    // An outgoing message passes the plug-in, which rewrites it.
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("to"), bobJid);
    message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
    SendMessageTag(*MainSession, bobJid, std::move(message), QString(), QString(), QStringLiteral("hello"));
    // Checked without waiting, so the plug-in is called within SendMessageTag. It is given the
    // text as typed, before its own rewriting.
    EXPECT_TRUE(Has(recorder, QStringLiteral("NewIM %1 hello").arg(bobJid)));
    ASSERT_TRUE(WaitUntil([&] { return !bobGot.isEmpty(); }, 15000));
    // Bob sees only the plug-in's version: changed body, added subject and an extra extension.
    EXPECT_EQ(bobGot.first(), QStringLiteral("hello (rewritten)|plug-in subject|zarn:test:plugin"));

    // A chat: the window (played here) tells the controller, the plug-in
    // hands the chat its chat plug-in, which hears the window's hooks.
    TChatController* chat = MainSession->ChatList().FindChat(QStringLiteral("bob@") + prosody->Domain(), QStringLiteral("Zarn"));
    // The test opens no chat itself; the traffic so far must have left one for bob's bare address
    // and the resource Zarn.
    ASSERT_NE(chat, nullptr);
    TMivoController::Instance()->FireNewChat(chat->JID(), chat->ChatObjectRef());
    // Announcing the chat made the recorder attach its chat plug-in, the only one here.
    EXPECT_EQ(chat->ChatObject().PluginCount(), 1);
    QObject window;
    // Set before the window is attached, so a message that comes with the attachment finds its
    // handler. Like a real window, it passes each message on to the chat's plug-ins.
    chat->OnMessage = [chat](TXMLTag* tag) { chat->ChatObject().FireRecvMessage(tag->GetBasicText(QStringLiteral("body")), tag->XML()); };
    chat->SetWindow(&window);
    EXPECT_TRUE(Has(recorder, QStringLiteral("onNewWindow")));
    QString body = QStringLiteral("typed");
    chat->ChatObject().FireBeforeMessage(body);
    EXPECT_TRUE(Has(recorder, QStringLiteral("onBeforeMessage typed")));
    bobSays(QStringLiteral("three"));
    ASSERT_TRUE(WaitUntil([&] { return Has(recorder, QStringLiteral("onRecvMessage three")); }, 15000)) << recorder->Calls.join(u'\n').toStdString();

    ConfigurePlugin(QStringLiteral("TestPlugins.Recorder"));
    EXPECT_TRUE(Has(recorder, QStringLiteral("Configure")));

    UnloadPlugins();
    // The log is still readable because the local pointer keeps the object alive after the host
    // has let go of it.
    EXPECT_EQ(recorder->Calls.last(), QStringLiteral("Shutdown"));
    EXPECT_TRUE(PluginLists().Loaded.empty());
    // The second callback was never released by the test, yet unloading leaves no proxy behind.
    EXPECT_TRUE(PluginLists().Proxies.empty());
}

TEST_F(PluginHost, PluginsThatCannotStartAreReportedAndMayBeDropped)
{
    // Set before Start, because the question is asked while the selected plug-ins are being
    // loaded.
    im.windows.confirm = true;  // "Yes": do not start it next time
    // Two of the three fail, for different reasons, and stand before the good one: a failure must
    // not keep the rest from starting.
    Start({QStringLiteral("TestPlugins.Missing"), QStringLiteral("TestPlugins.NotAPlugin"), QStringLiteral("TestPlugins.Recorder")});
    // One message for each failure, in the order of the selection.
    EXPECT_EQ(im.windows.toasts, (QStringList{QStringLiteral("22 插件不能创建. (TestPlugins.Missing)"),
                                              QStringLiteral("22 不支持的插件类型. (TestPlugins.NotAPlugin)")}));
    EXPECT_EQ(im.windows.calls.filter(QStringLiteral("Confirm")).size(), 2);
    EXPECT_TRUE(im.windows.calls.contains(QStringLiteral("Confirm 确认 下次启动时不再启动该插件? yes")));
    // The answer yes takes both failing names out of the saved selection and leaves the working
    // one.
    EXPECT_EQ(MainSession->Prefs().FillStringList(IMPlugin::SelectedPref), QStringList{QStringLiteral("TestPlugins.Recorder")});
    ASSERT_NE(Loaded(QStringLiteral("TestPlugins.Recorder")), nullptr);

    // ConfigurePlugin starts one that is not loaded yet; one that cannot
    // start gives the toast.
    ConfigurePlugin(QStringLiteral("TestPlugins.Unselected"));
    const auto unselected = Loaded(QStringLiteral("TestPlugins.Unselected"));
    ASSERT_NE(unselected, nullptr);
    // Started on demand and then configured, in that order, although it was never selected.
    EXPECT_EQ(unselected->Calls, (QStringList{QStringLiteral("Startup"), QStringLiteral("Configure")}));
    // Clears the two load failures, so the last toast can only come from the call below.
    im.windows.toasts.clear();
    ConfigurePlugin(QStringLiteral("TestPlugins.Missing"));
    EXPECT_EQ(im.windows.toasts.last(), QStringLiteral("22 插件无法初始化或配置。"));
}

// The counterpart with the answer no: the plug-in fails to load just the same, but its name stays
// saved and is tried again at the next start.
TEST_F(PluginHost, NoKeepsTheSelection)
{
    im.windows.confirm = false;
    Start({QStringLiteral("TestPlugins.Missing")});
    EXPECT_EQ(MainSession->Prefs().FillStringList(IMPlugin::SelectedPref), QStringList{QStringLiteral("TestPlugins.Missing")});
}

TEST_F(PluginHost, AnAuthenticationPluginLogsTheUserIn)
{
    Start({QStringLiteral("TestPlugins.Auth")}, false);
    const auto auth = Loaded(QStringLiteral("TestPlugins.Auth"));
    ASSERT_NE(auth, nullptr);
    // The plug-in was loaded by Start and so is in place before the connection asks for a login.
    LogIn();
    EXPECT_TRUE(Has(auth, QStringLiteral("StartAuth")));
    // The resource is Plug, not the Zarn that alice has in the ordinary login, so the address
    // comes from the plug-in's login.
    EXPECT_EQ(MainSession->FullJID(), QStringLiteral("alice@%1/Plug").arg(prosody->Domain()));
    EXPECT_TRUE(MainSession->Authenticated());
}

} // namespace
