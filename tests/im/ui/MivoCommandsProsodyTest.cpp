// The main window's commands and the contact list's exports on Prosody: the
// roster section read by another program after login, the password change,
// SMS through the gateway fixture.
#include "ProsodyServer.h"
#include "RosterTestSupport.h"
#include "ServerProcess.h"
#include "SharedSection.h"
#include "AutomationGuard.h"
#include "IMConstants.h"
#include "TChatController.h"
#include "TJabberChatList.h"
#include "TJabberIQ.h"
#include "TMivoController.h"
#include "TMivoRoster.h"
#include "TfrmRiser.h"
#include "TRosterModel.h"
#include "TSMSThread.h"
#include "TfrmChat.h"
#include "TfrmPassword.h"
#include "TfrmRosterWindow.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Checks the main window's commands, the contact list's shared memory export and the automation
// calls against one running Prosody server. The fixture starts that server once with its accounts
// and rosters, and each test then logs in real sessions over its client port. The contact list
// tests read the exported section back through a separate Python process, while the others go
// through LogIn and judge returned errors, toasts, captured outgoing stanzas or a gateway's
// recorded request. Accounts and rosters live as long as the server, so what one test changes can
// be seen by the next. The exact one-contact check on demo therefore belongs before the test that
// adds pal@localhost to that account.
const QString kDomain = QStringLiteral("localhost");
// Spread over four groups, 50 contacts in each. With the colleague pal added, 201 contacts count
// as online in the burst test.
constexpr int kCrowd = 200;

// What another program reads from the section, one "jid|name|status" line
// a record, sorted (the roster's order is the server's).
QStringList ReadByAnotherProgram(const QString& name)
{
    // The reader gets the section's name as its only argument. waitForFinished blocks without
    // turning this process's event loop, so updates still queued in the client cannot reach the
    // section during a read. Callers repeat the read through WaitUntil instead.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZARN_ROSTER_READER), name});
    // ADD_FAILURE is used because the ASSERT macros need a function returning void. The failure
    // stays recorded even if a later read succeeds, so a caller that polls must first wait until
    // the section can be read.
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    // The last newline would give an empty entry, which SkipEmptyParts drops. Sorting here and in
    // the expected list makes the comparison independent of the record order.
    QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

class MivoCommandsProsodyTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the rosters are in place before any account
    // logs in.
    static void SetUpTestSuite()
    {
        // The numeric account's name doubles as the phone number that the SMS test expects in the
        // gateway request. pwuser is used by the password test alone, because its new password
        // stays on the server.
        prosody = new ProsodyServer({{QStringLiteral("demo"), QStringLiteral("demo-pw")},
                                     {QStringLiteral("13800138000"), QStringLiteral("pw")},
                                     {QStringLiteral("pwuser"), QStringLiteral("old-pw")},
                                     {QStringLiteral("crowd"), QStringLiteral("crowd-pw")},
                                     {QStringLiteral("pal"), QStringLiteral("pal-pw")}});
        prosody->SeedRoster(QStringLiteral("demo"), {{QStringLiteral("13800138000@localhost"), QStringLiteral("手机"), {QStringLiteral("同事")}}});
        // A crowd of always-present contacts and one colleague who logs in.
        std::vector<ProsodyServer::Contact> crowd;
        // i % 4 picks the group, so c0 and c4 fall into Group 0 and c3 into Group 3. The burst
        // test uses the same remainder to work out each contact's status.
        for (int i = 0; i < kCrowd; ++i)
            crowd.push_back({QStringLiteral("c%1@present.localhost").arg(i), QStringLiteral("Contact %1").arg(i),
                             {QStringLiteral("Group %1").arg(i % 4)}});
        // crowd and pal are seeded in each other's rosters, as pal's presence has to reach crowd's
        // list.
        crowd.push_back({QStringLiteral("pal@localhost"), QStringLiteral("伙伴"), {QStringLiteral("同事")}});
        prosody->SeedRoster(QStringLiteral("crowd"), crowd);
        prosody->SeedRoster(QStringLiteral("pal"), {{QStringLiteral("crowd@localhost"), QStringLiteral("Crowd"), {}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    // The main window over a session logged in to Prosody.
    std::unique_ptr<MivoRig> LogIn(const QString& user, const QString& password)
    {
        // The outer rig holds the main window, the inner rig the profile and the recorded events.
        // User name and password must both be set before Connect.
        auto rig = std::make_unique<MivoRig>(prosody->C2SPort(), kDomain);
        rig->rig->Profile().Username = user;
        rig->session().SetPassword(password);
        // A function that returns a value cannot use ASSERT, so a failed login is recorded and the
        // rig is returned all the same. The caller then goes on with a session that is not
        // authenticated.
        EXPECT_TRUE(rig->session().Connect());
        EXPECT_TRUE(rig->rig->events->Wait(IMConst::EvAuthenticated, 15000));
        return rig;
    }
    // Fills the password dialog when it shows, then presses OK.
    static void AnswerPasswordDialog(const QString& oldPw, const QString& newPw, const QString& again)
    {
        // Call this before the command that opens the dialog: the command blocks in the modal
        // loop, and the queued timer fires inside that loop. The lambda copies the three strings
        // because this function has returned by then. A failed ASSERT leaves only the lambda, not
        // the test.
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<TfrmPassword*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->txtOldPassword()->setText(oldPw);
            dialog->txtNewPassword()->setText(newPw);
            dialog->txtConfirmPassword()->setText(again);
            ShootWindow(*dialog, QStringLiteral("password-dialog.png"));
            // 1 is the value of QDialog::Accepted. It ends the modal loop directly, without a
            // click on a button.
            dialog->done(1);
        });
    }
    static ProsodyServer* prosody;
};

ProsodyServer* MivoCommandsProsodyTest::prosody = nullptr;

TEST_F(MivoCommandsProsodyTest, RosterSectionReadByAnotherProgramAfterLogin)
{
    // Each test repeats this check, so a server that did not start stops the test here rather than
    // in a login timeout.
    ASSERT_TRUE(prosody->Started());
    auto demo = std::make_unique<SessionRig>(QStringLiteral("demo"), QStringLiteral("demo-pw"), prosody->C2SPort(), kDomain);
    TJabberSession& session = *demo->session;
    // The window exists and its section has a name before Connect, so the roster that arrives
    // after login is exported under the name the reader asks for.
    TfrmRosterWindow window(session);
    // The process id keeps test processes running at the same time from sharing a section.
    const QString name = QStringLiteral("Mivo_ROSTER_prosody_%1").arg(::getpid());
    window.RosterExport().SetSectionName(name);
    // Only the roster is fetched and no presence is sent, so the contact is expected with status
    // 0.
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) { session.Roster().Fetch(); });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    // Read once and compared as raw text rather than through the helper, so the final newline and
    // the absence of any second record are checked too.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZARN_ROSTER_READER), name});
    ASSERT_TRUE(reader.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), QStringLiteral("13800138000@localhost|手机|0\n"))
        << reader.readAllStandardError().toStdString();
    // The section lasts while the client holds it: the logout takes it away.
    const QString file = QStringLiteral("/dev/shm/") + ipc::SharedSection::ObjectName(name);
    // Linux shows POSIX shared memory objects as files under /dev/shm, which lets the test check
    // for the section without opening it.
    EXPECT_TRUE(QFile::exists(file));
    session.Disconnect();
    // The logout finishes asynchronously, so the section's removal is awaited, not expected at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return !QFile::exists(file); }, 10000));
    // Clears what a failed check above would leave behind. If the file is already gone the call
    // does nothing.
    QFile::remove(file);
}

// The login's burst of presences, a crowd's and a colleague's: once the
// event loop has turned another program reads every contact with the
// status its presence gives, and the colleague's later changes follow.
TEST_F(MivoCommandsProsodyTest, RosterSectionFollowsTheLoginsPresences)
{
    ASSERT_TRUE(prosody->Started());
    auto pal = std::make_unique<SessionRig>(QStringLiteral("pal"), QStringLiteral("pal-pw"), prosody->C2SPort(), kDomain);
    ASSERT_TRUE(pal->session->Connect());
    ASSERT_TRUE(pal->events->Wait(IMConst::EvAuthenticated, 15000));
    // Sent before crowd connects, so the busy status belongs to the burst that follows crowd's
    // login. dnd is read back as status 4.
    pal->session->SetPresence(QStringLiteral("dnd"), QString(), 1);

    auto crowd = std::make_unique<SessionRig>(QStringLiteral("crowd"), QStringLiteral("crowd-pw"), prosody->C2SPort(), kDomain);
    TJabberSession& session = *crowd->session;
    TfrmRosterWindow window(session);
    const QString name = QStringLiteral("Mivo_ROSTER_burst_%1").arg(::getpid());
    window.RosterExport().SetSectionName(name);
    // The roster is requested before the presence, since it is the initial presence that makes the
    // server send the contacts' presences. They then meet a roster already asked for.
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    ASSERT_TRUE(session.Connect());
    // The present contacts answer the server's probes: every fourth away,
    // every fourth busy.
    const auto expected = [&](int palStatus) {
        // The account itself has a record beside its contacts, which makes 202 lines in all. By
        // remainder, c0 and c2 give 1, c1 gives 2 and c3 gives 4: 100 contacts with status 1, 50
        // with 2 and 50 with 4.
        QStringList lines{QStringLiteral("crowd@localhost|crowd|1"), QStringLiteral("pal@localhost|伙伴|%1").arg(palStatus)};
        for (int i = 0; i < kCrowd; ++i)
            lines << QStringLiteral("c%1@present.localhost|Contact %1|%2").arg(i).arg(i % 4 == 1 ? 2 : i % 4 == 3 ? 4 : 1);
        lines.sort();
        return lines;
    };
    // Each seeded contact has a single group, so adding up the groups counts nobody twice.
    const auto online = [&] {
        int count = 0;
        for (const QString& group : session.Roster().Groups)
            count += window.Model().GroupCount(group, true);
        return count;
    };
    // Waiting on the model first avoids starting a Python process for every poll while presences
    // still arrive. It also keeps the reader from running before there is a section, which would
    // record a failure.
    ASSERT_TRUE(WaitUntil([&] { return online() == kCrowd + 1; }, 30000)) << online();
    // The section is polled as well, because it may follow the model a little later.
    ASSERT_TRUE(WaitUntil([&] { return ReadByAnotherProgram(name) == expected(4); }, 10000))
        << ReadByAnotherProgram(name).join(u'\n').toStdString();

    // The same record goes from 4 to 2 for away and then to 0 after pal's logout. A contact that
    // goes offline keeps its line.
    pal->session->SetPresence(QStringLiteral("away"), QString(), 1);
    EXPECT_TRUE(WaitUntil([&] { return ReadByAnotherProgram(name) == expected(2); }, 10000));
    pal->session->Disconnect();
    EXPECT_TRUE(WaitUntil([&] { return ReadByAnotherProgram(name) == expected(0); }, 10000));
    session.Disconnect();
    QFile::remove(QStringLiteral("/dev/shm/") + ipc::SharedSection::ObjectName(name));
}

// Calls of other programs with values the protocol does not have, or that
// the server refuses, fail with the reason; none sends what the protocol
// lacks. A long toast is cut to a window that fits the screen.
TEST_F(MivoCommandsProsodyTest, AutomationRefusesWhatTheProtocolLacks)
{
    ASSERT_TRUE(prosody->Started());
    // Outlives the session, whose goodbye at teardown still reaches the callback.
    QStringList presences;
    auto rig = LogIn(QStringLiteral("demo"), QStringLiteral("demo-pw"));
    TJabberSession& session = rig->session();
    // The callback sees traffic in both directions. Only sent stanzas that begin with a presence
    // tag are kept, so presences arriving from the server do not disturb the count.
    session.RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend && text.startsWith(QStringLiteral("<presence")))
            presences << text;
    });
    auto controller = std::make_shared<TMivoController>();
    TMivoRoster roster;
    // Far beyond what a toast can show, so the last call of the table has to shorten it.
    const QString hundredThousand(100000, u'长');
    struct Call
    {
        const char* name;
        std::function<TAutoResult()> call;
        QString error;  // empty: succeeds
    };
    // Bad values stand beside the nearest good ones: XMPP priorities run from -128 to 127, so -129
    // is refused and both ends are accepted. The calls run in this order on one session, and the
    // toast comes last so that the checks after the loop find it.
    const Call calls[] = {
        {"show the protocol lacks", [&] { return controller->ChangePresence(QStringLiteral("sleeping"), QString(), 1); },
         Automation::BadShowText.arg(QStringLiteral("sleeping"))},
        {"show online is no show", [&] { return controller->setPresence(QStringLiteral("online"), QString(), 1); },
         Automation::BadShowText.arg(QStringLiteral("online"))},
        {"priority too high", [&] { return controller->ChangePresence(QString(), QString(), 999999); },
         Automation::BadPriorityText.arg(999999)},
        {"priority too low", [&] { return controller->setPresence(QStringLiteral("away"), QString(), -129); },
         Automation::BadPriorityText.arg(-129)},
        {"highest priority", [&] { return controller->ChangePresence(QStringLiteral("dnd"), QString(), 127); }, QString()},
        {"lowest priority", [&] { return controller->setPresence(QStringLiteral("xa"), QString(), -128); }, QString()},
        {"contact without address", [&] { return roster.AddItem(QString(), QStringLiteral("无名"), QString(), false); },
         IMConst::AddItemRefusedText.arg(QStringLiteral("bad-request"))},
        {"contact with address", [&] { return roster.AddItem(QStringLiteral("pal@localhost"), QStringLiteral("伙伴"), QString(), false); },
         QString()},
        {"chat without address", [&] { return controller->StartChat(QString(), QString(), QString()); }, Automation::EmptyAddressText},
        {"chat with two at signs", [&] { return controller->StartChat(QStringLiteral("pal@@localhost"), QString(), QString()); },
         Automation::BadAddressText.arg(QStringLiteral("pal@@localhost"))},
        {"chat without user", [&] { return controller->StartChat(QStringLiteral("@localhost"), QString(), QString()); },
         Automation::BadAddressText.arg(QStringLiteral("@localhost"))},
        {"chat without domain", [&] { return controller->StartChat(QStringLiteral("pal@"), QString(), QString()); },
         Automation::BadAddressText.arg(QStringLiteral("pal@"))},
        {"chat with a blank", [&] { return controller->StartChat(QStringLiteral("p al@localhost"), QString(), QString()); },
         Automation::BadAddressText.arg(QStringLiteral("p al@localhost"))},
        {"chat with an empty resource", [&] { return controller->StartChat(QStringLiteral("pal@localhost/"), QString(), QString()); },
         Automation::BadAddressText.arg(QStringLiteral("pal@localhost/"))},
        {"chat with address", [&] { return controller->StartChat(QStringLiteral("pal@localhost"), QString(), QString()); }, QString()},
        {"chat with a resource", [&] { return controller->StartChat(QStringLiteral("pal@localhost"), QStringLiteral("R"), QString()); }, QString()},
        {"a long toast", [&] { return controller->showToast(hundredThousand, 0, 1); }, QString()},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        const TAutoResult result = c.call();
        if (c.error.isEmpty()) {
            EXPECT_FALSE(result.Failed()) << result.Error().toStdString();
        } else {
            // Fatal, unlike the check for success above: a call that should have been refused but
            // went through ends the test at once.
            ASSERT_TRUE(result.Failed());
            // Only the start is compared, which lets the error carry further text after the
            // expected reason.
            EXPECT_TRUE(result.Error().startsWith(c.error)) << result.Error().toStdString();
        }
    }
    // Only the well-formed addresses opened chats.
    for (int i = 0; i < session.ChatList().Count(); ++i)
        EXPECT_EQ(session.ChatList().At(i)->JID(), QStringLiteral("pal@localhost"));
    // The two are the accepted calls with priorities 127 and -128. So no refused call, and neither
    // AddItem nor StartChat, may send a presence. The count is taken before Disconnect, whose
    // goodbye would add to it.
    EXPECT_EQ(presences.size(), 2) << presences.join(u' ').toStdString();
    EXPECT_FALSE(presences.join(u' ').contains(QStringLiteral("sleeping")));
    EXPECT_FALSE(presences.join(u' ').contains(QStringLiteral("999999")));
    TfrmRiser* toast = TfrmRiser::Current();
    ASSERT_NE(toast, nullptr);
    EXPECT_LT(toast->height(), 400);
    // U+2026 is the ellipsis that marks the cut. With the bound below, the shortened text has at
    // most 1000 characters, the ellipsis included.
    EXPECT_TRUE(toast->Label1()->text().endsWith(QChar(0x2026)));
    EXPECT_LT(toast->Label1()->text().size(), 1001);
    CloseAllChats();
    session.Disconnect();
}

// After 注销 the session stays, without a connection: calls that would talk
// to the server or open a conversation (or the dialog that joins a room)
// are refused with that reason, and nothing opens or says 非法的流.
TEST_F(MivoCommandsProsodyTest, AutomationAfterLogoutRefusesWhatNeedsTheServer)
{
    ASSERT_TRUE(prosody->Started());
    auto rig = LogIn(QStringLiteral("demo"), QStringLiteral("demo-pw"));
    TJabberSession& session = rig->session();
    // Logs out the way the user does, through the main window's action. The session object stays,
    // and the wait below lets the connection end before the calls start.
    rig->mivo->ActLogoutExecute();
    ASSERT_TRUE(WaitUntil([&] { return !session.Active(); }, 15000));
    auto controller = std::make_shared<TMivoController>();
    const QString pal = QStringLiteral("pal@localhost");
    struct Call
    {
        const char* name;
        std::function<TAutoResult()> call;
    };
    const Call calls[] = {
        {"StartChat", [&] { return controller->StartChat(pal, QString(), QString()); }},
        {"StartChat with a resource", [&] { return controller->StartChat(pal, QStringLiteral("R"), QString()); }},
        {"startRoom", [&] { return controller->startRoom(QStringLiteral("room@conference.localhost"), QStringLiteral("me"), QString()); }},
        {"startInstantMsg", [&] { return controller->startInstantMsg(pal); }},
        {"showJoinRoom", [&] { return controller->showJoinRoom(QStringLiteral("room@conference.localhost"), QStringLiteral("me"), QString()); }},
        {"startSearch", [&] { return controller->startSearch(QStringLiteral("search.localhost")); }},
        {"startBrowser", [&] { return controller->startBrowser(kDomain); }},
        {"getAgentList", [&] { return controller->getAgentList(kDomain); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // Hides the toast of an earlier call so that it is not taken for a reaction to this one.
        if (TfrmRiser* toast = TfrmRiser::Current())
            toast->hide();
        const TAutoResult result = c.call();
        // Runs what the call has queued, so a toast shown late still comes before the checks.
        RunPosted();
        EXPECT_TRUE(result.Failed());
        EXPECT_EQ(result.Error(), Automation::NotConnectedText);
        EXPECT_NE(ToastText(), IMConst::ErrNoStream);
    }
    EXPECT_EQ(session.ChatList().Count(), 0);
}

TEST_F(MivoCommandsProsodyTest, PasswordChange)
{
    ASSERT_TRUE(prosody->Started());
    auto rig = LogIn(QStringLiteral("pwuser"), QStringLiteral("old-pw"));
    // Collects the sent stanzas of the registration namespace, which XMPP also uses for changing a
    // password. An empty list proves that a refusal was decided in the client.
    QStringList iqs;
    rig->session().RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend && text.contains(QStringLiteral("jabber:iq:register")))
            iqs << text;
    });
    // A wrong old password: the toast, and nothing goes out.
    AnswerPasswordDialog(QStringLiteral("wrong"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    // Returns only after the dialog has closed, so the toast of a local refusal can be checked on
    // the next line.
    rig->mivo->mnuPasswordClick();
    EXPECT_EQ(ToastText(), QStringLiteral("旧密码错误."));
    // The old password is right this time, so the check gets past it to the two new ones, which
    // differ.
    AnswerPasswordDialog(QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("other"));
    rig->mivo->mnuPasswordClick();
    EXPECT_EQ(ToastText(), QStringLiteral("新密码不匹配."));
    EXPECT_TRUE(iqs.isEmpty());

    AnswerPasswordDialog(QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    rig->mivo->mnuPasswordClick();
    // Success depends on the server's answer, so this toast is awaited, unlike the two refusals.
    ASSERT_TRUE(WaitUntil([] { return ToastText() == QStringLiteral("修改密码成功."); }, 15000)) << ToastText().toStdString();
    EXPECT_EQ(iqs.size(), 1);
    // The session keeps the password it logged in with.
    EXPECT_EQ(rig->session().Password(), QStringLiteral("old-pw"));
    rig->session().Disconnect();
    // The server took the new one.
    auto again = LogIn(QStringLiteral("pwuser"), QStringLiteral("new-pw"));
    // Logging in with the new password proves the change on the server itself, not just the
    // client's message about it.
    EXPECT_TRUE(again->session().Authenticated());
}

// One gateway run. In the pattern the test replaces %1 with the gateway's port, and the %s marks
// are left for the client to fill: user, number and message, in that order.
struct SmsCase
{
    const char* name;
    const char* pattern;
    const char* text;
    bool silent;
    const char* expectedLine;  // nullptr: no request
};

TEST_F(MivoCommandsProsodyTest, SmsThroughTheGateway)
{
    ASSERT_TRUE(prosody->Started());
    // The message is sent as sender, colon and text: "demo@localhost:hi there 你好" becomes
    // demo%40localhost%3Ahi%20there%20%C4%E3%BA%C3, with the Chinese characters in GBK bytes, not
    // UTF-8. The last pattern has a fourth %s with no value to fill it, so no request may go out.
    const SmsCase cases[] = {
        {"encoded", "http://127.0.0.1:%1/send?u=%s&to=%s&msg=%s", "hi there 你好", false,
         "GET /send?u=platform&to=13800138000&msg=demo%40localhost%3Ahi%20there%20%C4%E3%BA%C3 HTTP/1.1"},
        {"silent gateway", "http://127.0.0.1:%1/send?u=%s&to=%s&msg=%s", "x", true,
         "GET /send?u=platform&to=13800138000&msg=demo%40localhost%3Ax HTTP/1.1"},
        {"four substitutions", "http://127.0.0.1:%1/send?u=%s&to=%s&msg=%s&x=%s", "x", false, nullptr},
    };
    auto rig = LogIn(QStringLiteral("demo"), QStringLiteral("demo-pw"));
    TJabberSession& session = rig->session();
    session.Roster().Fetch();
    // SendSMS looks the contact up in the roster, so the fetched roster has to arrive before the
    // first case.
    ASSERT_TRUE(WaitUntil([&] { return session.Roster().Find(QStringLiteral("13800138000@localhost")) != nullptr; }, 15000));
    PlatformSmsValues platform(*rig->windows, kDomain, QStringLiteral("platform"));
    // Short enough that the request to the silent gateway gives up well within the 10 seconds
    // allowed below for its thread to go.
    rig->mivo->SmsTimeoutMs = 1500;
    for (const SmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess gateway;
        QStringList arguments{QStringLiteral(ZARN_SMS_GATEWAY)};
        if (c.silent)
            arguments << QStringLiteral("--silent");
        // Start hands back the gateway's line that begins with "PORT ". Those five characters are
        // skipped to get the port, and an empty string means that no such line came.
        const QString ready = gateway.Start(QStringLiteral("/usr/bin/python3"), arguments, QStringLiteral("PORT "));
        ASSERT_FALSE(ready.isEmpty());
        const QString port = ready.mid(5).trimmed();
        rig->windows->SetSmsUrl(QString::fromLatin1(c.pattern).replace(QStringLiteral("%1"), port));
        // The log keeps lines from earlier cases, so the count before the call is what the refused
        // case is measured against.
        const int lines = rig->Lines(QStringLiteral("SMS gateway template"));
        rig->mivo->SendSMS(QStringLiteral("13800138000@localhost"), QString::fromUtf8(c.text));
        // The main window waits for its requests when it goes.
        QThread* thread = rig->mivo->findChild<TSMSThread*>();
        if (!c.expectedLine) {
            // A refused template leaves no request thread and exactly one new log line.
            EXPECT_EQ(thread, nullptr);
            EXPECT_EQ(rig->Lines(QStringLiteral("SMS gateway template")), lines + 1);
            continue;
        }
        ASSERT_NE(thread, nullptr);
        QByteArray output;
        // The output is gathered across polls because it can arrive in pieces, and a piece already
        // read is not returned again.
        ASSERT_TRUE(WaitUntil([&] { return (output += gateway.Output()).contains("REQUEST"); }, 10000));
        EXPECT_TRUE(output.contains(QByteArray("REQUEST ") + c.expectedLine)) << output.toStdString();
        // The thread must be gone before the next case, whose findChild would otherwise find this
        // one. For the silent gateway that takes until the timeout.
        ASSERT_TRUE(WaitUntil([&] { return rig->mivo->findChild<TSMSThread*>() == nullptr; }, 10000));
    }
    // Unknown contacts and contacts without a number get nothing.
    rig->mivo->SendSMS(QStringLiteral("nobody@localhost"), QStringLiteral("x"));
    EXPECT_EQ(rig->mivo->findChild<TSMSThread*>(), nullptr);
}

} // namespace
