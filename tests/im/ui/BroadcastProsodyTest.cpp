// The broadcast windows against Prosody: one message per checked contact
// with one id and one thread id, marked as a broadcast; emoticons as code
// text; SMS through the gateway fixture, one request per contact still in
// the roster.
#include "MsgDisplay.h"
#include "ProsodyServer.h"
#include "ServerProcess.h"
#include "TExRichEdit.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TSMSThread.h"
#include "TRosterModel.h"
#include "TframeTreeRoster.h"
#include "TfrmRosterWindow.h"
#include "TfrmBroadcastMsg.h"
#include "TfrmBroadcastSMS.h"
#include "EmoticonImages.h"
#include "TfrmEmoticons.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QListView>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kDomain = QStringLiteral("localhost");
const QStringList kReceivers{QStringLiteral("wang"), QStringLiteral("li"), QStringLiteral("zhao")};

// SHA-1 of the text as Python's hashlib computes it.
QString PythonSha1(const QString& text)
{
    // The text travels as a program argument and not inside the script, so quotes in it need no
    // escaping. A timeout gives an empty string, which matches no thread id.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import hashlib,sys; print(hashlib.sha1(sys.argv[1].encode()).hexdigest())"), text});
    if (!python.waitForFinished(20000))
        return QString();
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

QString Capture(const QString& text, const QString& pattern)
{
    // The first group of the first match, or an empty string when the pattern is not found.
    return QRegularExpression(pattern).match(text).captured(1);
}

// Logs the full client in as demo and records each message stanza it sends. The server is shared
// by the suite; the roster and the client are made new for each test. The tests then drive the
// broadcast windows as a user would and compare the recorded stanzas, or the requests at the SMS
// gateway, with the contacts checked.
class BroadcastProsodyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::vector<ProsodyServer::User> users{{QStringLiteral("demo"), QStringLiteral("pw")}};
        for (const QString& user : kReceivers)
            users.push_back({user, QStringLiteral("pw")});
        prosody = new ProsodyServer(users);
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(prosody->Started());
        // A test may take contacts away: each starts from the same roster.
        prosody->SeedRoster(QStringLiteral("demo"),
                            {{QStringLiteral("wang@localhost"), QStringLiteral("王"), {QStringLiteral("同事")}},
                             {QStringLiteral("li@localhost"), QStringLiteral("李"), {QStringLiteral("同事")}},
                             {QStringLiteral("zhao@localhost"), QStringLiteral("赵"), {QStringLiteral("同事")}},
                             {QStringLiteral("13800138000@localhost"), QStringLiteral("手机一"), {QStringLiteral("手机")}},
                             {QStringLiteral("13900139000@localhost"), QStringLiteral("手机二"), {QStringLiteral("手机")}},
                             {QStringLiteral("13700137000@localhost"), QStringLiteral("手机三"), {QStringLiteral("手机")}}});
        main = std::make_unique<MivoRig>(prosody->C2SPort(), kDomain);
        TJabberSession& s = main->session();
        main->rig->Profile().Username = QStringLiteral("demo");
        s.SetPassword(QStringLiteral("pw"));
        // Registered before the connection is opened. Outgoing data of other kinds, such as
        // presence and roster queries, is left out, so that sent.size() counts messages.
        s.RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend && text.startsWith(QStringLiteral("<message")))
                sent << text;
        });
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(main->rig->events->Wait(IMConst::EvAuthenticated, 15000));
        s.Roster().Fetch();
        // The last contact seeded stands for the complete roster; the tests look contacts up by
        // address right away.
        ASSERT_TRUE(WaitUntil([&] { return s.Roster().Find(QStringLiteral("13700137000@localhost")) != nullptr; }, 15000));
    }
    void TearDown() override
    {
        // The emoticon window is removed while the client still exists.
        delete TfrmEmoticons::Instance();
        main.reset();
    }
    QList<TJabberRosterItem*> Items(const QStringList& jids) const
    {
        QList<TJabberRosterItem*> items;
        // Find gives null for an unknown address, so the callers pass addresses from the seeded
        // roster.
        for (const QString& jid : jids)
            items << main->session().Roster().Find(jid);
        return items;
    }

    static ProsodyServer* prosody;
    std::unique_ptr<MivoRig> main;
    QStringList sent;
};

ProsodyServer* BroadcastProsodyTest::prosody = nullptr;

TEST_F(BroadcastProsodyTest, BroadcastToThreeSharesIdAndThread)
{
    // Three receivers online, each recording the messages it reads.
    std::vector<std::unique_ptr<SessionRig>> receivers;
    std::map<QString, QStringList> received;
    for (const QString& user : kReceivers) {
        auto rig = std::make_unique<SessionRig>(user, QStringLiteral("pw"), prosody->C2SPort(), kDomain);
        // The user name is captured by value because the loop variable is gone when the data
        // arrives; the map is shared by the three receivers.
        rig->session->RegisterDataCallback([&received, user](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataRecv && text.contains(QStringLiteral("<message")))
                received[user] << text;
        });
        ASSERT_TRUE(rig->session->Connect());
        ASSERT_TRUE(rig->events->Wait(IMConst::EvAuthenticated, 15000));
        // Without an available presence the server has no online resource to deliver to.
        rig->session->SetPresence(QString(), QString(), 1);
        receivers.push_back(std::move(rig));
    }
    // A session of its own installs the test's windows: the client's again.
    TMivoWindows::Install();

    // Opened with no contact checked. The QPointer turns null when the window is deleted, which is
    // how the test sees that it closed.
    QPointer<TfrmBroadcastMsg> window = ShowBroadcastMsg({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("群发消息"));
    // An empty box, then no recipient: toasts, and the window stays.
    window->SendClick();
    EXPECT_TRUE(WaitUntil([] { return ToastText() == QStringLiteral("请输入广播内容"); }, 5000)) << ToastText().toStdString();
    // At the first click both the text and the recipient were missing and the toast named the
    // text, so that is checked first. With text in the box the second click gets to the
    // recipients.
    window->txtMsg()->setPlainText(QStringLiteral("明天开会"));
    window->SendClick();
    EXPECT_TRUE(WaitUntil([] { return ToastText() == QStringLiteral("请选择广播对象"); }, 5000)) << ToastText().toStdString();
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_FALSE(window.isNull());

    window->frameTreeRoster()->CheckItems(Items({QStringLiteral("wang@localhost"), QStringLiteral("li@localhost"),
                                                 QStringLiteral("zhao@localhost")}));
    window->txtSendSubject()->setText(QStringLiteral("通知"));
    // The picture of ":)" picked: its code goes in after a blank.
    ConfigEmoticons();
    const TEmoticon* smile = FindEmoticon(QStringLiteral(":)"));
    ASSERT_NE(smile, nullptr);
    // setPlainText leaves the cursor at the start, where the code would otherwise be inserted.
    window->txtMsg()->moveCursor(QTextCursor::End);
    window->InsertEmoticon(smile->ImageList->FirstSet(), smile->ImageIndex);
    EXPECT_EQ(window->txtMsg()->toPlainText(), QStringLiteral("明天开会 :)"));
    // There is no picture with this number, and the text must stay as it was.
    window->InsertEmoticon(true, 9999);
    EXPECT_EQ(window->txtMsg()->toPlainText(), QStringLiteral("明天开会 :)"));
    ShootWindow(*window, QStringLiteral("broadcast-msg.png"));

    // The thread id contains the minute of sending. The time is taken on both sides of the click,
    // as a minute may end in between.
    const QDateTime before = QDateTime::currentDateTime();
    window->btnSend()->click();
    const QDateTime after = QDateTime::currentDateTime();
    RunPosted();
    EXPECT_TRUE(window.isNull());

    // Stops here on a wrong count, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 3) << sent.join(u'\n').toStdString();
    const QString id = Capture(sent[0], QStringLiteral("id=\"([^\"]+)\""));
    const QString thread = Capture(sent[0], QStringLiteral("<thread>([^<]+)</thread>"));
    // The first recipient in the order of sending goes into the thread id. The test takes it from
    // the stanza and so does not depend on that order.
    const QString first = Capture(sent[0], QStringLiteral("to=\"([^\"]+)\""));
    EXPECT_FALSE(id.isEmpty());
    QStringList stamps{before.toString(QStringLiteral("MMddyyyyHHmm"))};
    // A click from 14:07:59 to 14:08:00 gives two stamps, ending in 1407 and 1408, and either is
    // accepted.
    if (after.toString(QStringLiteral("MMddyyyyHHmm")) != stamps[0])
        stamps << after.toString(QStringLiteral("MMddyyyyHHmm"));
    QStringList expected;
    // The hash covers the stamp, the first recipient, the user name and the domain, joined without
    // separators. For wang the part after the stamp is "wang@localhostdemolocalhost".
    for (const QString& stamp : stamps)
        expected << PythonSha1(stamp + first + QStringLiteral("demo") + kDomain);
    EXPECT_TRUE(expected.contains(thread)) << thread.toStdString() << " vs " << expected.join(u' ').toStdString();
    QStringList targets;
    for (const QString& text : sent) {
        EXPECT_EQ(Capture(text, QStringLiteral("id=\"([^\"]+)\"")), id);
        EXPECT_EQ(Capture(text, QStringLiteral("<thread>([^<]+)</thread>")), thread);
        EXPECT_TRUE(text.contains(QStringLiteral("<broadcast/>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("type=\"chat\"")));
        EXPECT_TRUE(text.contains(QStringLiteral("<subject>通知</subject>")));
        EXPECT_TRUE(text.contains(QStringLiteral("<body>明天开会 :)</body>")));
        EXPECT_TRUE(text.contains(QStringLiteral("jabber:x:event")));
        targets << Capture(text, QStringLiteral("to=\"([^\"]+)\""));
    }
    // Sorted because the order of sending is not part of what is checked.
    targets.sort();
    EXPECT_EQ(targets, (QStringList{QStringLiteral("li@localhost"), QStringLiteral("wang@localhost"), QStringLiteral("zhao@localhost")}));

    // Each receiver reads its one broadcast, with the same id and thread.
    for (const QString& user : kReceivers) {
        SCOPED_TRACE(user.toStdString());
        ASSERT_TRUE(WaitUntil([&] { return !received[user].isEmpty(); }, 15000));
        const QString& text = received[user].first();
        EXPECT_EQ(received[user].size(), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("<broadcast")));
        // The stanza has passed through the server, which may write its attributes with either
        // kind of quote.
        EXPECT_EQ(Capture(text, QStringLiteral("id=[\"']([^\"']+)[\"']")), id);
        EXPECT_TRUE(text.contains(thread));
    }
}

TEST_F(BroadcastProsodyTest, BroadcastSmsOnePerContactInTheRoster)
{
    TJabberSession& s = main->session();
    PlatformSmsValues platform(*main->windows, kDomain, QStringLiteral("platform"));
    ServerProcess gateway;
    const QString ready = gateway.Start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZARN_SMS_GATEWAY)}, QStringLiteral("PORT "));
    ASSERT_FALSE(ready.isEmpty());
    // arg() fills in the port at %1 and leaves the three %s in place for the client, which puts
    // the values in when sending.
    main->windows->SetSmsUrl(QStringLiteral("http://127.0.0.1:%1/send?u=%s&to=%s&msg=%s").arg(ready.mid(5).trimmed()));

    // The three contacts are handed over already checked, so the text is the one thing missing at
    // the first click.
    QPointer<TfrmBroadcastSMS> window =
        ShowBroadcastSMS(Items({QStringLiteral("13800138000@localhost"), QStringLiteral("13900139000@localhost"),
                                QStringLiteral("13700137000@localhost")}));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("群发短信"));
    window->SendClick();
    EXPECT_TRUE(WaitUntil([] { return ToastText() == QStringLiteral("请输入广播内容"); }, 5000)) << ToastText().toStdString();
    window->txtMsg()->setPlainText(QStringLiteral("hi all"));
    ShootWindow(*window, QStringLiteral("broadcast-sms.png"));

    // One contact leaves the roster while the window is open: it has no
    // number to send to any more.
    s.Roster().Find(QStringLiteral("13700137000@localhost"))->Remove();
    // The removal must have come back into the local roster before Send is pressed. The contact
    // was checked when the window opened, so the sending itself has to leave it out.
    ASSERT_TRUE(WaitUntil([&] { return s.Roster().Find(QStringLiteral("13700137000@localhost")) == nullptr; }, 15000));

    window->btnSend()->click();
    RunPosted();
    EXPECT_TRUE(window.isNull());
    QByteArray output;
    // The output is collected piece by piece across the calls, because a request may arrive split
    // over several reads.
    ASSERT_TRUE(WaitUntil([&] { return (output += gateway.Output()).count("REQUEST") >= 2; }, 15000)) << output.toStdString();
    // Two requests are expected, but a third could still be under way. Once no sending thread is
    // left and the rest of the output is read, the exact count means something.
    ASSERT_TRUE(WaitUntil([&] { return main->mivo->findChild<TSMSThread*>() == nullptr; }, 15000));
    output += gateway.Output();
    EXPECT_EQ(output.count("REQUEST"), 2) << output.toStdString();
    // The text is percent-encoded and starts with the sender: %40 is "@", %3A is ":" and %20 is a
    // blank, so it reads "demo@localhost:hi all".
    EXPECT_TRUE(output.contains("to=13800138000&msg=demo%40localhost%3Ahi%20all"));
    EXPECT_TRUE(output.contains("to=13900139000&msg=demo%40localhost%3Ahi%20all"));
    EXPECT_FALSE(output.contains("13700137000"));
}

TEST_F(BroadcastProsodyTest, TheContactListOpensThemWithTheSelectionChecked)
{
    TJabberSession& s = main->session();
    auto list = std::make_unique<TfrmRosterWindow>(s);
    list->AttachTo(*main->mivo);
    s.Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return list->Model().HeaderRow(QStringLiteral("手机")) >= 0; }, 15000));
    // The contacts must have rows of their own before rowOf can find them.
    list->ExpandGroup(QStringLiteral("手机"));
    // Rows without a contact, such as group headers, give a null item and are passed over. The
    // result is -1 when the contact has no row, which the check on row below catches.
    const auto rowOf = [&](const QString& jid) {
        for (int row = 0; row < list->Model().rowCount(); ++row)
            if (list->Model().Item(row) && list->Model().Item(row)->JabberID.Jid() == jid)
                return row;
        return -1;
    };
    // In sorted order, as the checked addresses are sorted before the comparison.
    const QStringList phones{QStringLiteral("13700137000@localhost"), QStringLiteral("13800138000@localhost"),
                             QStringLiteral("13900139000@localhost")};
    struct Case
    {
        const char* item;
        bool header;  // else the row of 13800138000
        bool sms;
    };
    // Two menu items act on a group header and two on a single contact, in both cases one for
    // messages and one for SMS.
    for (const Case c : {Case{"BroadcastMessage1", true, false}, Case{"BroadcastSMS", true, true}, Case{"N8", false, false},
                         Case{"N12", false, true}}) {
        SCOPED_TRACE(c.item);
        const int row = c.header ? list->Model().HeaderRow(QStringLiteral("手机")) : rowOf(phones[1]);
        ASSERT_GE(row, 0);
        // ClearAndSelect drops the selection of the round before, so that the menu acts on this
        // row alone.
        list->LvUsers()->selectionModel()->select(list->Model().index(row), QItemSelectionModel::ClearAndSelect);
        QAction* action = list->MenuItem(QString::fromLatin1(c.item));
        ASSERT_NE(action, nullptr);
        // No longer one of the items waiting for their window; Qt disables
        // the hidden ones (N12) by itself.
        EXPECT_FALSE(action->property("zarnLater").toBool());
        EXPECT_EQ(action->isEnabled(), action->isVisible());
        action->trigger();
        // The action returns nothing, so the window it opened is looked for among the top-level
        // widgets. Both kinds share the base TBroadcastForm, and the cast to TfrmBroadcastSMS
        // tells them apart.
        TBroadcastForm* form = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<TBroadcastForm*>(widget))
                form = candidate;
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(qobject_cast<TfrmBroadcastSMS*>(form) != nullptr, c.sms);
        QStringList checked;
        for (const TJabberRosterItem* item : form->frameTreeRoster()->GetCheckedItems())
            checked << item->JabberID.Jid();
        checked.sort();
        // From the header the three members of the group are checked, from a contact just that
        // one.
        EXPECT_EQ(checked, c.header ? phones : QStringList{phones[1]});
        // The form has to be gone before the next round, or the search above could find it again.
        form->close();
        RunPosted();
    }
}

} // namespace
