// The automation controller and objects as plug-ins in the process see
// them, on a client started through SetupSession without a server.
#include "AutomationGuard.h"
#include "IMStartup.h"
#include "MessageBus.h"
#include "ModelTestSupport.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TMivoChat.h"
#include "TMivoController.h"
#include "TResponders.h"

#include <gtest/gtest.h>

namespace {

// Answers each hook with a fixed result, so a test can tell which hook ran and what the chat did
// with its answer. The two counters record onClose and onMenu calls, and onAfterMessage writes
// markup into its second argument.
class NullChatPlugin : public IMIVOChatPlugin
{
public:
    TAutoResult onBeforeMessage(QString&) override { return {}; }
    TAutoResult onAfterMessage(QString&, QString& extra) override
    {
        extra = QStringLiteral("<x/>");
        return {};
    }
    TAutoResult onKeyPress(const QString&) override { return {}; }
    TAutoResult onContextMenu(const QString&) override { return {}; }
    TAutoResult onRecvMessage(const QString&, const QString&) override { return {}; }
    TAutoResult onClose() override
    {
        ++closed;
        return {};
    }
    TAutoResult onMenu(const QString& id) override
    {
        menus << id;
        return {};
    }
    TAutoResult onNewWindow(qint64) override { return {}; }
    // The one hook that fails. ChatObjectsKeepPluginsAndMenus needs it to see how a plug-in's
    // refusal comes back to the caller.
    TAutoResult onAfterRecvMessage(const QString&, const QString&) override { return TAutoResult::Fail(QStringLiteral("refused")); }
    int closed = 0;
    QStringList menus;
};

class AutomationObjects : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, so no session started here can take the desktop's bus
    // address from the environment.
    static void SetUpTestSuite() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void SetUp() override
    {
        // Has to come before SetupSession, so that the session starts with the file inside this
        // test's own ImRoot.
        SetStartArguments({QStringLiteral("-c"), im.File(QStringLiteral("ZarnIM.xml"))});
        ASSERT_TRUE(SetupSession());
        controller = TMivoController::Instance()->Ref();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an ASSERT in SetUp or in the test has failed, so
        // controller may still be null here, and resetting it is then harmless. The fixture gives
        // up its reference before the session goes.
        controller.reset();
        TeardownSession();
        SetStartArguments({});
    }
    // Plays the part of the server: the packet is fired straight at the session's listeners. The
    // tag stays owned here and is freed on return, so listeners get a pointer that is good only
    // during the call.
    void Receive(const QString& xml)
    {
        auto tag = ParseXml(xml);
        ASSERT_TRUE(tag);
        MainSession->FireEvent(IMConst::PacketEvent, tag.get());
    }
    // Puts a contact into the roster without a roster packet. No nickname is set, which is what
    // lets RosterItemsAreWeak check the name that is given instead. The roster owns the item, and
    // the returned pointer is only borrowed.
    TJabberRosterItem* AddContact(const QString& jid, const QString& subscription)
    {
        auto item = std::make_unique<TJabberRosterItem>(MainSession);
        item->JabberID = TJabberID(jid);
        item->Subscription = subscription;
        item->Groups = {QStringLiteral("Friends")};
        return MainSession->Roster().StoreItem(std::move(item));
    }

    ImRoot im;
    std::shared_ptr<IMIVOController> controller;
};

// The number in an id comes from a counter that removal does not turn back: after plugin_0 and
// plugin_1, taking plugin_0 away still makes the next one plugin_2. Contact and message menus have
// counters of their own, starting at 0.
TEST_F(AutomationObjects, MenuIdsAreNeverGivenTwice)
{
    QString id;
    // Without a main window the call fails, and it uses up no number: the first menu that succeeds
    // below is still plugin_0.
    EXPECT_EQ(controller->addPluginMenu(QStringLiteral("A"), id).Error(), Automation::NoWindowText);
    QObject mainWindow;
    im.windows.mainWindow = &mainWindow;
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(controller->addPluginMenu(QStringLiteral("Tool"), id).Succeeded());
        ids << id;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("plugin_0"), QStringLiteral("plugin_1")}));
    EXPECT_TRUE(controller->removePluginMenu(QStringLiteral("plugin_0")).Succeeded());
    EXPECT_EQ(mainWindow.findChild<QObject*>(QStringLiteral("plugin_0")), nullptr);
    // Removing an id that was never given out counts as success.
    EXPECT_TRUE(controller->removePluginMenu(QStringLiteral("plugin_9")).Succeeded());
    ASSERT_TRUE(controller->addPluginMenu(QStringLiteral("Tool"), id).Succeeded());
    EXPECT_EQ(id, QStringLiteral("plugin_2"));
    ASSERT_TRUE(controller->addContactMenu(QStringLiteral("Contact"), id).Succeeded());
    EXPECT_EQ(id, QStringLiteral("ct_menu_0"));
    ASSERT_TRUE(controller->addMessageMenu(QStringLiteral("M1"), id).Succeeded());
    ASSERT_TRUE(controller->addMessageMenu(QStringLiteral("M2"), id).Succeeded());
    EXPECT_EQ(id, QStringLiteral("msg_menu_1"));
    EXPECT_EQ(TMivoController::Instance()->MessageMenus().at(1).Index, 1);
    // mainWindow is a local that dies at the end of this test, while im lives on through TearDown,
    // so the pointer must not be left behind.
    im.windows.mainWindow = nullptr;
}

TEST_F(AutomationObjects, ResponderAndPresenceEntriesKeepTheirIds)
{
    QString first;
    QString second;
    ASSERT_TRUE(controller->registerBrowseNS(QStringLiteral("urn:a"), first).Succeeded());
    ASSERT_TRUE(controller->registerBrowseNS(QStringLiteral("urn:b"), second).Succeeded());
    EXPECT_EQ(first, QStringLiteral("0"));
    EXPECT_EQ(second, QStringLiteral("1"));
    EXPECT_TRUE(controller->removeBrowseNS(first).Succeeded());
    // An id that is not a number is accepted and removes nothing. The entry that is left still
    // answers to "1", although it is now the first in the list: these ids are not positions.
    EXPECT_TRUE(controller->removeBrowseNS(QStringLiteral("x")).Succeeded());
    ASSERT_EQ(Responders()->Browse->Namespaces.Entries().size(), 1U);
    EXPECT_TRUE(controller->removeBrowseNS(second).Succeeded());
    EXPECT_TRUE(Responders()->Browse->Namespaces.Entries().empty());

    QString id;
    ASSERT_TRUE(controller->registerPresenceXML(QStringLiteral("<x xmlns='urn:p'/>"), id).Succeeded());
    EXPECT_EQ(id, QStringLiteral("0"));
    struct Bad
    {
        const char* name;
        QString xml;
    };
    // Each text must be refused whole: an element left open, bare text, a close tag too many,
    // nothing at all, and a well-formed element holding 2097152 characters.
    for (const Bad& bad : {Bad{"open", QStringLiteral("<x>")}, Bad{"text", QStringLiteral("plain")}, Bad{"stray close", QStringLiteral("<x/></y>")},
                           Bad{"empty", QString()}, Bad{"huge", QStringLiteral("<x>") + QString(2 * 1024 * 1024, u'a') + QStringLiteral("</x>")}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_TRUE(controller->registerPresenceXML(bad.xml, id).Failed());
    }
    // The failed calls added nothing; only the first fragment is kept.
    EXPECT_EQ(MainSession->ExtraPresenceXML(), QStringList{QStringLiteral("<x xmlns='urn:p'/>")});
    EXPECT_TRUE(controller->removePresenceXML(QStringLiteral("0")).Succeeded());
    EXPECT_TRUE(MainSession->ExtraPresenceXML().isEmpty());

    EXPECT_EQ(controller->Send(QStringLiteral("<presence/>")).Error(), Automation::NotConnectedText);
}

TEST_F(AutomationObjects, RosterItemsAreWeak)
{
    AddContact(QStringLiteral("bob@x"), QStringLiteral("to"));
    // Starts as true, so the false below proves that the call wrote its answer. An unknown contact
    // is no error, just not subscribed.
    bool value = true;
    EXPECT_TRUE(controller->isSubscribed(QStringLiteral("nobody@x"), value).Succeeded());
    EXPECT_FALSE(value);
    EXPECT_TRUE(controller->isSubscribed(QStringLiteral("bob@x"), value).Succeeded());
    EXPECT_TRUE(value);

    std::shared_ptr<IMIVORoster> roster;
    ASSERT_TRUE(controller->Get_Roster(roster).Succeeded());
    int count = 0;
    EXPECT_TRUE(roster->Count(count).Succeeded());
    EXPECT_EQ(count, 1);
    std::shared_ptr<IMIVORosterItem> item;
    ASSERT_TRUE(roster->Find(QStringLiteral("bob@x"), item).Succeeded());
    ASSERT_NE(item, nullptr);
    std::shared_ptr<IMIVORosterItem> byIndex;
    ASSERT_TRUE(roster->Item(0, byIndex).Succeeded());
    ASSERT_NE(byIndex, nullptr);
    // An index past the end succeeds with a null object. byIndex still held a contact before the
    // call, so the null was written by it.
    ASSERT_TRUE(roster->Item(5, byIndex).Succeeded());
    EXPECT_EQ(byIndex, nullptr);
    QString text;
    EXPECT_TRUE(item->Group(-1, text).Succeeded());
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(item->Group(0, text).Succeeded());
    EXPECT_EQ(text, QStringLiteral("Friends"));
    // The contact has no nickname, so the part of its address before the @ is given.
    EXPECT_TRUE(item->Get_nickname(text).Succeeded());
    EXPECT_EQ(text, QStringLiteral("bob"));

    // Frees the contact while item is still held. The automation object outlives it and has to
    // notice that on the next call.
    MainSession->Roster().Clear();
    EXPECT_EQ(item->Get_JabberID(text).Error(), Automation::ContactGoneText);
}

TEST_F(AutomationObjects, PresencesAreFoundInOrderAndFailOnceGone)
{
    Receive(QStringLiteral("<presence from='bob@x/a'><priority>5</priority><status>one</status></presence>"));
    Receive(QStringLiteral("<presence from='bob@x/b'><priority>1</priority></presence>"));
    std::shared_ptr<IMIVOPPDB> ppdb;
    ASSERT_TRUE(controller->Get_PPDB(ppdb).Succeeded());
    std::shared_ptr<IMIVOPresence> best;
    // An empty resource asks for the first presence of the contact. Next then takes the resource
    // of the current one and gives the one after it, or null at the end.
    ASSERT_TRUE(ppdb->Find(QStringLiteral("bob@x"), QString(), best).Succeeded());
    ASSERT_NE(best, nullptr);
    QString text;
    EXPECT_TRUE(best->Get_fromJid(text).Succeeded());
    EXPECT_EQ(text, QStringLiteral("bob@x/a"));
    std::shared_ptr<IMIVOPresence> next;
    ASSERT_TRUE(ppdb->Next(QStringLiteral("bob@x"), QStringLiteral("a"), next).Succeeded());
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Get_fromJid(text).Succeeded());
    EXPECT_EQ(text, QStringLiteral("bob@x/b"));
    ASSERT_TRUE(ppdb->Next(QStringLiteral("bob@x"), QStringLiteral("b"), next).Succeeded());
    EXPECT_EQ(next, nullptr);
    std::shared_ptr<IMIVOPresence> last;
    ASSERT_TRUE(ppdb->Get_LastPresence(last).Succeeded());
    ASSERT_NE(last, nullptr);

    // Ends bob@x/a, which best stands for. bob@x/b stays available, yet last, taken after its
    // packet, fails as well.
    Receive(QStringLiteral("<presence from='bob@x/a' type='unavailable'/>"));
    EXPECT_EQ(best->Get_Status(text).Error(), Automation::PresenceGoneText);
    // The last presence object stood for the packet before.
    EXPECT_EQ(last->xml(text).Error(), Automation::PresenceGoneText);
}

TEST_F(AutomationObjects, ChatObjectsKeepPluginsAndMenus)
{
    TMivoChat chat;
    auto one = std::make_shared<NullChatPlugin>();
    auto two = std::make_shared<NullChatPlugin>();
    int id = -1;
    ASSERT_TRUE(chat.RegisterPlugin(one, id).Succeeded());
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(chat.RegisterPlugin(two, id).Succeeded());
    EXPECT_EQ(id, 1);
    bool ok = false;
    // Here an id is a position: once 0 is gone, the second plug-in moves down to 0, so 1 names
    // nothing and ok comes back false. That plug-in therefore stays registered and gets the calls
    // below.
    EXPECT_TRUE(chat.UnRegister(0, ok).Succeeded());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(chat.UnRegister(1, ok).Succeeded());
    EXPECT_FALSE(ok);

    QString menu;
    // Before a room is set there is no window to work on: the menu call succeeds with an empty id,
    // and the handle is -1.
    EXPECT_TRUE(chat.AddContextMenu(QStringLiteral("Look"), menu).Succeeded());
    EXPECT_EQ(menu, QString());
    qint64 handle = 0;
    EXPECT_TRUE(chat.getMagicInt(HWND_MsgInput, handle).Succeeded());
    EXPECT_EQ(handle, -1);

    QObject room;
    chat.SetRoom(&room);
    EXPECT_TRUE(chat.getMagicInt(4, handle).Succeeded());
    EXPECT_EQ(handle, -1);
    EXPECT_TRUE(chat.getMagicInt(HWND_MsgOutput, handle).Succeeded());
    EXPECT_EQ(handle, 202);
    ASSERT_TRUE(chat.AddContextMenu(QStringLiteral("Look"), menu).Succeeded());
    EXPECT_EQ(menu, QStringLiteral("plugin_0"));
    ASSERT_TRUE(chat.AddMsgOutMenu(QStringLiteral("Out"), menu).Succeeded());
    EXPECT_EQ(menu, QStringLiteral("plugin_1"));
    EXPECT_TRUE(im.windows.calls.contains(QStringLiteral("AddWindowMenuItem popRoom plugin_0 Look")));
    EXPECT_TRUE(im.windows.calls.contains(QStringLiteral("AddWindowMenuItem popOut plugin_1 Out")));
    // The chat gets the menu object itself and passes its object name on to the plug-in as the id.
    chat.FireMenu(room.findChild<QObject*>(QStringLiteral("plugin_1")));
    EXPECT_EQ(two->menus, QStringList{QStringLiteral("plugin_1")});

    QString body = QStringLiteral("b");
    EXPECT_EQ(chat.FireAfterMessage(body), QStringLiteral("<x/>"));
    EXPECT_THROW(chat.FireAfterRecvMessage(QStringLiteral("b"), QString()), EAutomationError);
    // Close must tell the plug-in once and delete the menu objects it had put under the room. It
    // runs while room is alive, since room, declared later, is destroyed before chat.
    chat.Close();
    EXPECT_EQ(two->closed, 1);
    EXPECT_EQ(room.findChildren<QObject*>().size(), 0);
}

TEST_F(AutomationObjects, ShowLoginPostsItsMessageToTheMainWindow)
{
    QObject mainWindow;
    im.windows.mainWindow = &mainWindow;
    QList<quint32> got;
    ipc::MessageBus::Instance().Register(&mainWindow, [&](const ipc::BusMessage& m) {
        got << m.message;
        return qint64(0);
    });
    // The message is posted, not delivered inside the call, so the test has to run the event loop
    // until the handler sees it.
    ASSERT_TRUE(controller->showLogin().Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return !got.isEmpty(); }, 5000));
    EXPECT_EQ(got, QList<quint32>{6297});
    // The handler holds a reference to got, so it must go before the locals do.
    ipc::MessageBus::Instance().Unregister(&mainWindow);
    im.windows.mainWindow = nullptr;
}

TEST_F(AutomationObjects, AKeptControllerFailsAfterShutDown)
{
    std::shared_ptr<IMIVOController> kept = controller;
    // The fixture's TearDown calls this again afterwards, so a second call has to be harmless.
    TeardownSession();
    bool connected = true;
    EXPECT_EQ(kept->Get_Connected(connected).Error(), Automation::NoSessionText);
}

} // namespace
