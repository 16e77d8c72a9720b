// Auto-away of a user logged in to Prosody: the idle time from a clock the
// test moves, then from the screen-saver extension of an Xvfb display with
// a key pressed through xdotool; the presence the peer sees, and a message
// that arrived while away shown on the return.
#include "IdleSource.h"
#include "ProsodyServer.h"
#include "ServerProcess.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TPrefController.h"
#include "TfrmRiser.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"

#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kDomain = QStringLiteral("localhost");

// Two sessions on one server: main is the user "demo" whose presence changes by itself, peer is
// the contact who watches it and sends the messages. The server lives for the whole suite, while
// both sessions are built anew for each test. Most tests move a clock of their own and call the
// check by hand; the Xvfb test lets the timer run.
class AutoAwayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("demo"), QStringLiteral("pw")}, {QStringLiteral("peer"), QStringLiteral("pw")}});
        prosody->SeedRoster(QStringLiteral("demo"), {{QStringLiteral("peer@localhost"), QStringLiteral("Peer"), {QStringLiteral("G")}}});
        prosody->SeedRoster(QStringLiteral("peer"), {{QStringLiteral("demo@localhost"), QStringLiteral("Demo"), {QStringLiteral("G")}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(prosody->Started());
        peer = std::make_unique<SessionRig>(QStringLiteral("peer"), QStringLiteral("pw"), prosody->C2SPort(), kDomain);
        // The peer is online before demo logs in, so it is there to receive the presence changes
        // that PeerSees reads.
        ASSERT_TRUE(peer->session->Connect());
        ASSERT_TRUE(peer->events->Wait(IMConst::EvAuthenticated, 15000));
        peer->session->SetPresence(QString(), QString(), 1);

        main = std::make_unique<MivoRig>(prosody->C2SPort(), kDomain);
        main->rig->Profile().Username = QStringLiteral("demo");
        main->session().SetPassword(QStringLiteral("pw"));
        TJabberSession& s = main->session();
        // Records what the client hands on for display, in order. A message held back while away
        // is missing here until the return, which is how the tests tell queued from shown.
        s.RegisterCallback(IMConst::EvGuiMsgEvent, [this](const QString&, TXMLTag* tag) {
            shown << (tag ? tag->GetBasicText(QStringLiteral("body")) : QString());
        });
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(main->rig->events->Wait(IMConst::EvAuthenticated, 15000));
        // Show, status and priority all differ from an empty presence, so a return that merely
        // went online again would not pass for a restored one.
        s.SetPresence(QStringLiteral("chat"), QStringLiteral("here"), 5);
        TPrefController& prefs = s.Prefs();
        // Counted in minutes, or in seconds once AutoAwayTestSwitch is set.
        prefs.SetInt(QStringLiteral("away_time"), 5);
        prefs.SetInt(QStringLiteral("xa_time"), 30);
        prefs.SetString(QStringLiteral("away_status"), QStringLiteral("走开了"));
        prefs.SetString(QStringLiteral("xa_status"), QStringLiteral("很久不在"));
        prefs.SetBool(QStringLiteral("aa_reduce_pri"), true);
        main->mivo->AutoAwaySwitch = true;
    }
    void TearDown() override
    {
        // main goes before the X server is stopped, because its LastInputSource may hold the last
        // reference to the X idle source.
        main.reset();
        peer.reset();
        // Last: an X connection whose server went ends the process.
        if (xvfb)
            StopXvfb(*xvfb);
        xvfb.reset();
    }
    // The show the peer sees of the user.
    QString PeerSees() const
    {
        const TJabberPres* pres = peer->session->PPDB().FindPres(QStringLiteral("demo@localhost"), QString());
        // "none" keeps a contact without presence apart from one who is plainly available, whose
        // show is empty.
        return pres ? pres->Show() : QStringLiteral("none");
    }
    // Idle for `minutes` by the test's clock, then one check.
    void IdleFor(quint64 minutes)
    {
        // The ticks are milliseconds: IdleFor(4) sets now to 1000000 + 240000. The time counts
        // from lastInput and not from the previous call, so IdleFor(5) followed by IdleFor(30)
        // means 30 minutes idle, not 35.
        now = lastInput + minutes * 60000;
        main->mivo->timAutoAwayTimer();
    }
    void UseTestClock()
    {
        // Both functions read the fixture's fields at the time of the call, so a test moves the
        // clock by assigning to now or lastInput.
        main->mivo->LastInputSource = [this] { return lastInput; };
        main->mivo->TickClock = [this] { return now; };
    }

    static ProsodyServer* prosody;
    std::unique_ptr<SessionRig> peer;
    std::unique_ptr<MivoRig> main;
    std::unique_ptr<QProcess> xvfb;
    QStringList shown;
    // Equal starting values mean an idle time of zero.
    quint64 lastInput = 1000000;
    quint64 now = 1000000;
};

ProsodyServer* AutoAwayTest::prosody = nullptr;

TEST_F(AutoAwayTest, OffscreenHasNoIdleSource)
{
    EXPECT_FALSE(main->mivo->IdleAvailable);
    // One attempt and one failure in the log: the setup was tried a single time.
    EXPECT_EQ(main->Lines(QStringLiteral("Trying to setup the Auto Away timer.")), 1);
    EXPECT_EQ(main->Lines(QStringLiteral("AutoAway Setup FAILED!")), 1);
    EXPECT_FALSE(main->mivo->IdleAvailable);
    // No idle source: the check does nothing however long it runs.
    main->mivo->timAutoAwayTimer();
    EXPECT_FALSE(main->mivo->IsAutoAway());
}

TEST_F(AutoAwayTest, AwayThenExtendedAwayThenBackWithTheQueuedMessage)
{
    UseTestClock();
    TJabberSession& s = main->session();
    // Four minutes are below the away_time of 5. The next call reaches exactly 5, which is already
    // enough.
    IdleFor(4);
    EXPECT_EQ(s.Show(), QStringLiteral("chat"));
    IdleFor(5);
    EXPECT_TRUE(main->mivo->IsAutoAway());
    EXPECT_EQ(s.Show(), QStringLiteral("away"));
    EXPECT_EQ(s.Status(), QStringLiteral("走开了"));
    // Down from 5, since aa_reduce_pri is set.
    EXPECT_EQ(s.Priority(), 0);
    EXPECT_TRUE(s.Paused());
    // The check runs each second while away, so that a return is noticed soon; once back, the
    // interval is 10000 again.
    EXPECT_EQ(main->mivo->timAutoAway()->interval(), 1000);
    EXPECT_EQ(main->Lines(QStringLiteral("Setting AutoAway")), 1);
    ASSERT_TRUE(WaitUntil([&] { return PeerSees() == QStringLiteral("away"); }, 15000));

    // A message while away waits; no toast shows while away.
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("to"), QStringLiteral("demo@localhost"));
    message->AddBasicTag(QStringLiteral("body"), QStringLiteral("你在吗"));
    peer->session->SendTag(std::move(message));
    // An empty list proves nothing until the message has really come in. The test therefore waits
    // for the packet itself, then runs the posted work, and looks at shown after that.
    bool arrived = false;
    const ScopedCallback arrival(s, QStringLiteral("/packet/message"), [&](const QString&, TXMLTag*) { arrived = true; });
    ASSERT_TRUE(WaitUntil([&] { return arrived; }, 15000));
    RunPosted();
    EXPECT_TRUE(shown.isEmpty());
    TMessagingWindows::Current().ShowToast(QStringLiteral("toast while away"), 1);
    EXPECT_TRUE(ToastText().isEmpty());

    IdleFor(30);
    // The two states exclude each other: going to extended away clears the away flag.
    EXPECT_TRUE(main->mivo->IsAutoXA());
    EXPECT_FALSE(main->mivo->IsAutoAway());
    EXPECT_EQ(s.Show(), QStringLiteral("xa"));
    EXPECT_EQ(s.Status(), QStringLiteral("很久不在"));
    ASSERT_TRUE(WaitUntil([&] { return PeerSees() == QStringLiteral("xa"); }, 15000));

    // Input within the last minute: the old presence and the message.
    lastInput = now - 20000;
    // Now 20 seconds idle, which is under a minute and counts as being back.
    main->mivo->timAutoAwayTimer();
    EXPECT_FALSE(main->mivo->IsAutoXA());
    EXPECT_EQ(s.Show(), QStringLiteral("chat"));
    EXPECT_EQ(s.Status(), QStringLiteral("here"));
    EXPECT_EQ(s.Priority(), 5);
    EXPECT_FALSE(s.Paused());
    EXPECT_EQ(shown, QStringList{QStringLiteral("你在吗")});
    EXPECT_EQ(main->mivo->timAutoAway()->interval(), 10000);
    ASSERT_TRUE(WaitUntil([&] { return PeerSees() == QStringLiteral("chat"); }, 15000));
}

// One row of the table: the starting presence, the two limits, and one check for each entry of
// idleMinutes. The show "off" is no presence but turns AutoAwaySwitch off, with an empty show set
// instead.
struct StateCase
{
    const char* name;
    const char* show;
    bool invisible;
    int awayTime;
    int xaTime;
    std::vector<int> idleMinutes;
    const char* expectedShow;
};

TEST_F(AutoAwayTest, StateTable)
{
    UseTestClock();
    // In the first row 5 minutes exceed both limits, yet the first check gives away and only the
    // second gives xa. That is why its idle time is listed twice.
    const StateCase cases[] = {
        {"xa shorter than away: away first, xa next", "", false, 5, 2, {5, 5}, "xa"},
        {"dnd stays dnd", "dnd", false, 5, 30, {100, 200}, "dnd"},
        {"a chosen away is never automatic", "away", false, 5, 30, {100}, "away"},
        {"invisible changes nothing", "", true, 5, 30, {100}, "invisible"},
        {"switch off", "off", false, 5, 30, {100}, ""},
    };
    TJabberSession& s = main->session();
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one session, so what the row before left behind is undone first: the
        // automatic flags, the pause and invisibility. The new presence is set after that.
        main->mivo->AutoAway = main->mivo->AutoXA = false;
        // The QByteArray makes this compare the text; two char pointers would compare addresses.
        main->mivo->AutoAwaySwitch = QByteArray(c.show) != "off";
        s.Play();
        s.LeaveInvisible();
        s.SetPresence(main->mivo->AutoAwaySwitch ? QString::fromLatin1(c.show) : QString(), QString(), 1);
        if (c.invisible)
            s.SetInvisible();
        s.Prefs().SetInt(QStringLiteral("away_time"), c.awayTime);
        s.Prefs().SetInt(QStringLiteral("xa_time"), c.xaTime);
        for (const int minutes : c.idleMinutes)
            IdleFor(quint64(minutes));
        EXPECT_EQ(c.invisible ? QStringLiteral("invisible") : s.Show(), QString::fromLatin1(c.expectedShow));
        if (c.invisible) {
            EXPECT_FALSE(main->mivo->IsAutoAway());
        }
    }
    s.LeaveInvisible();
}

TEST_F(AutoAwayTest, TestSwitchCountsSeconds)
{
    UseTestClock();
    main->mivo->AutoAwayTestSwitch = true;
    // 5000 ms are 5 seconds, which meets an away_time of 5 when seconds are counted.
    now = lastInput + 5000;
    main->mivo->timAutoAwayTimer();
    EXPECT_TRUE(main->mivo->IsAutoAway());
    lastInput = now;  // input within the last second
    main->mivo->timAutoAwayTimer();
    EXPECT_FALSE(main->mivo->IsAutoAway());
    // With the test switch the interval stays at one second after the return, not ten.
    EXPECT_EQ(main->mivo->timAutoAway()->interval(), 1000);
}

// The real idle time of an X display: Xvfb started here, a key pressed
// with xdotool. Seconds with the test switch; the check runs on its timer.
TEST_F(AutoAwayTest, XvfbIdleAndXdotoolKey)
{
    // Its display number alone: warnings (another server on :0) go to
    // standard error.
    xvfb = std::make_unique<QProcess>();
    const QString display = StartXvfb(*xvfb, QStringLiteral("1024x768x24"));
    if (display.isEmpty())
        GTEST_SKIP() << "Xvfb did not start";
    // DISPLAY points to the Xvfb server just while the idle source opens its connection. It is put
    // back before the checks below, so a failing one cannot leave it changed for later tests.
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":" + display.toLatin1());
    std::shared_ptr<idle::IdleSource> source = idle::OpenX11IdleSource();
    oldDisplay.isEmpty() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", oldDisplay);
    ASSERT_NE(source, nullptr);
    ASSERT_GT(source->LastInputTick(), 0u);

    TJabberSession& s = main->session();
    s.Prefs().SetInt(QStringLiteral("away_time"), 1);
    s.Prefs().SetInt(QStringLiteral("xa_time"), 2);
    main->mivo->AutoAwayTestSwitch = true;
    // The copy of the shared pointer keeps the connection open after the test body ends, until
    // TearDown destroys main. TickClock is left alone here.
    main->mivo->LastInputSource = [source] { return source->LastInputTick(); };
    // The setup found no idle source on the offscreen platform, so the test switches the feature
    // on and starts the timer itself.
    main->mivo->IdleAvailable = true;
    main->mivo->timAutoAway()->setInterval(1000);
    main->mivo->timAutoAway()->start();
    ASSERT_TRUE(WaitUntil([&] { return main->mivo->IsAutoAway(); }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return main->mivo->IsAutoXA(); }, 15000));
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("to"), QStringLiteral("demo@localhost"));
    message->AddBasicTag(QStringLiteral("body"), QStringLiteral("meanwhile"));
    peer->session->SendTag(std::move(message));
    ASSERT_TRUE(WaitUntil([&] { return PeerSees() == QStringLiteral("xa"); }, 15000));
    EXPECT_TRUE(shown.isEmpty());

    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), u':' + display);
    xdotool.setProcessEnvironment(env);
    // The return counts input within the last second: a user who keeps
    // typing is noticed even when the check runs late on a busy machine.
    bool back = false;
    // A press counts for one second only. If the check comes later than that, the wait of 3
    // seconds runs out and the next round presses again, up to ten times.
    for (int press = 0; press < 10 && !back; ++press) {
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        back = WaitUntil([&] { return !main->mivo->IsAutoXA() && !main->mivo->IsAutoAway(); }, 3000);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(s.Show(), QStringLiteral("chat"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("meanwhile")});
    // No further check should run while TearDown takes the sessions apart.
    main->mivo->timAutoAway()->stop();
}

} // namespace
