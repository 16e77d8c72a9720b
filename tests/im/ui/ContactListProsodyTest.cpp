// The contact list of a user logged in to Prosody, as the user meets it:
// the connect panel, then the roster with the colleague's presence; the
// colleague's nickname taken from the card; the colleague going away and
// leaving; the connection lost.
#include "ProsodyServer.h"
#include "RosterTestSupport.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TRosterModel.h"
#include "TfrmRosterWindow.h"
#include "WindowShot.h"

#include <QListView>
#include <gtest/gtest.h>

namespace {

const QString kDomain = QStringLiteral("localhost");

class ContactListProsodyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("demo"), QStringLiteral("demo-pw")},
                                     {QStringLiteral("wang"), QStringLiteral("wang-pw")},
                                     {QStringLiteral("li"), QStringLiteral("li-pw")},
                                     {QStringLiteral("zhao"), QStringLiteral("zhao-pw")}});
        // Mutual contacts in "同事"; the user has given the colleague no name.
        prosody->SeedRoster(QStringLiteral("demo"), {{QStringLiteral("wang@localhost"), QString(), {QStringLiteral("同事")}}});
        prosody->SeedRoster(QStringLiteral("wang"), {{QStringLiteral("demo@localhost"), QStringLiteral("演示"), {QStringLiteral("同事")}}});
        // The account whose other resource files the colleague elsewhere.
        prosody->SeedRoster(QStringLiteral("li"), {{QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")}}});
        // The account whose other resource changes the case of a group.
        prosody->SeedRoster(QStringLiteral("zhao"), {{QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("Team")}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }

    static std::unique_ptr<SessionRig> Rig(const QString& user, const QString& password)
    {
        return std::make_unique<SessionRig>(user, password, prosody->C2SPort(), kDomain);
    }
    static bool LogIn(SessionRig& rig)
    {
        return rig.session->Connect() && rig.events->Wait(IMConst::EvAuthenticated, 15000);
    }
    // Sets the user's own card; whether the server took it.
    static bool SetNickname(SessionRig& rig, const QString& nickname)
    {
        bool done = false;
        auto* iq = new TJabberIQ(*rig.session, 15, [&](const QString& event, TXMLTag*) { done = event == IMConst::IQReplyEvent; },
                                 rig.session->GenerateID());
        iq->SetType(QStringLiteral("set"));
        iq->Query()->SetName(QStringLiteral("vCard"));
        iq->SetNamespace(IMConst::VCardNS);
        iq->Query()->AddBasicTag(QStringLiteral("NICKNAME"), nickname);
        iq->Send();
        return WaitUntil([&] { return done; }, 10000);
    }

    // As the main window does after login: the groups kept with the
    // profile, the roster, the presence.
    static void FetchOnLogin(SessionRig& rig)
    {
        TJabberSession& session = *rig.session;
        session.RegisterCallback(IMConst::EvAuthenticated, [&rig, &session](const QString&, TXMLTag*) {
            session.Roster().SetGroups(rig.Profile().Groups);
            session.Roster().Fetch();
            session.SetPresence(QString(), QString(), 1);
        });
    }
    static QStringList Texts(const TRosterModel& model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.Text(row);
        return out;
    }
    // Another resource of the account files wang under the groups.
    static void FileWang(SessionRig& other, const QStringList& groups)
    {
        TJabberRosterItem wang(other.session.get());
        wang.JabberID = TJabberID(QStringLiteral("wang@localhost"));
        wang.RawNickname = QStringLiteral("王五");
        wang.Groups = groups;
        wang.Update();
    }

    static ProsodyServer* prosody;
};

ProsodyServer* ContactListProsodyTest::prosody = nullptr;

TEST_F(ContactListProsodyTest, ColleagueComesGoesAwayAndLeaves)
{
    ASSERT_TRUE(prosody->Started());
    auto wang = Rig(QStringLiteral("wang"), QStringLiteral("wang-pw"));
    ASSERT_TRUE(LogIn(*wang));
    ASSERT_TRUE(SetNickname(*wang, QStringLiteral("王五")));
    wang->session->SetPresence(QString(), QString(), 1);

    auto demo = Rig(QStringLiteral("demo"), QStringLiteral("demo-pw"));
    TJabberSession& session = *demo->session;
    TfrmRosterWindow window(session);
    window.resize(240, 360);
    TRosterModel& model = window.Model();
    EXPECT_TRUE(window.ConnectPanelVisible());
    // As the main window does after login: the roster, then the presence.
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    QStringList panelAtConnect;
    session.RegisterCallback(IMConst::EvConnected, [&](const QString&, TXMLTag*) {
        panelAtConnect << window.StatusLabelText() << window.LoginText();
        ShootWindow(window, QStringLiteral("contactlist-connecting.png"));
    });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(demo->events->Wait(IMConst::EvConnected, 15000));
    EXPECT_EQ(panelAtConnect, (QStringList{QStringLiteral("正在获取联系人列表..."), QStringLiteral("点击取消...")}));
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    // The status word: the session's show once the presence went out.
    EXPECT_EQ(window.GetStatusText(), session.Show());

    const auto wangRow = [&] {
        const int h = model.HeaderRow(QStringLiteral("同事"));
        return h < 0 ? -1 : h + 1;
    };
    ASSERT_TRUE(WaitUntil([&] { return wangRow() > 0 && model.Text(0) == QStringLiteral("同事(1/1)"); }, 15000)) << model.Text(0).toStdString();
    // The nickname comes from the colleague's card.
    ASSERT_TRUE(WaitUntil([&] { return model.Text(wangRow()) == QStringLiteral("王五"); }, 15000)) << model.Text(wangRow()).toStdString();
    EXPECT_EQ(model.ImageIndex(wangRow()), 1);
    EXPECT_EQ(model.Text(model.rowCount() - 2), QStringLiteral("其他联系人(0/0)"));
    ShootWindow(window, QStringLiteral("contactlist-online.png"));

    wang->session->SetPresence(QStringLiteral("away"), QStringLiteral("离开"), 1);
    ASSERT_TRUE(WaitUntil([&] { return model.ImageIndex(wangRow()) == 2; }, 15000));
    EXPECT_EQ(model.Text(wangRow()), QStringLiteral("王五(离开)"));
    ShootWindow(window, QStringLiteral("contactlist-away.png"));

    wang->session->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return model.ImageIndex(wangRow()) == 0; }, 15000));
    EXPECT_EQ(model.Text(0), QStringLiteral("同事(0/1)"));
    ShootWindow(window, QStringLiteral("contactlist-offline.png"));

    session.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectPanelVisible(); }, 15000));
    EXPECT_EQ(window.StatusLabelText(), QStringLiteral("连接已断开."));
    EXPECT_EQ(window.LoginText(), QStringLiteral("点击这里重试"));
    EXPECT_EQ(window.GetStatusText(), QStringLiteral("offline"));
    ShootWindow(window, QStringLiteral("contactlist-lost.png"));
}

// The user is logged in twice; the other resource files the colleague in a
// new group, then in none: the contact stays in sight under a header of its
// group, the group it left goes, and after a reconnect no emptied group
// comes back.
TEST_F(ContactListProsodyTest, PushesFromAnotherResourceKeepTheContactInSight)
{
    ASSERT_TRUE(prosody->Started());
    auto li = Rig(QStringLiteral("li"), QStringLiteral("li-pw"));
    TJabberSession& session = *li->session;
    TfrmRosterWindow window(session);
    window.resize(240, 360);
    const auto texts = [&] { return Texts(window.Model()); };
    FetchOnLogin(*li);
    ASSERT_TRUE(LogIn(*li));
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    ASSERT_EQ(texts(), (QStringList{QStringLiteral("同事(0/1)"), QStringLiteral("王五"), QStringLiteral("其他联系人(0/0)"),
                                    TRosterModel::PlaceholderText}));

    auto other = Rig(QStringLiteral("li"), QStringLiteral("li-pw"));
    other->Profile().Resource = QStringLiteral("Laptop");
    ASSERT_TRUE(LogIn(*other));
    const auto file = [&](const QStringList& groups) { FileWang(*other, groups); };
    file({QStringLiteral("TeamX")});
    const QStringList inTeamX{QStringLiteral("TeamX(0/1)"), QStringLiteral("王五"), QStringLiteral("其他联系人(0/0)"),
                              TRosterModel::PlaceholderText};
    EXPECT_TRUE(WaitUntil([&] { return texts() == inTeamX; }, 15000)) << texts().join(u' ').toStdString();
    ShootWindow(window, QStringLiteral("contactlist-pushed-group.png"));

    file({});
    const QStringList inOthers{QStringLiteral("其他联系人(0/1)"), QStringLiteral("王五")};
    EXPECT_TRUE(WaitUntil([&] { return texts() == inOthers; }, 15000)) << texts().join(u' ').toStdString();

    // The groups go with the connection into the profile, and come back from it.
    session.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectPanelVisible(); }, 15000));
    EXPECT_EQ(li->Profile().Groups, QStringList{QStringLiteral("其他联系人")});
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    EXPECT_EQ(texts(), inOthers);
}

// The other resource moves the colleague from "Team" to "team": one group,
// under the new spelling, now and after the next login; a profile that kept
// both spellings gives one group too.
TEST_F(ContactListProsodyTest, AGroupWhoseCaseChangesStaysOneGroup)
{
    ASSERT_TRUE(prosody->Started());
    auto zhao = Rig(QStringLiteral("zhao"), QStringLiteral("zhao-pw"));
    TJabberSession& session = *zhao->session;
    TfrmRosterWindow window(session);
    const auto texts = [&] { return Texts(window.Model()); };
    FetchOnLogin(*zhao);
    ASSERT_TRUE(LogIn(*zhao));
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    ASSERT_EQ(texts(), (QStringList{QStringLiteral("Team(0/1)"), QStringLiteral("王五"), QStringLiteral("其他联系人(0/0)"),
                                    TRosterModel::PlaceholderText}));

    auto other = Rig(QStringLiteral("zhao"), QStringLiteral("zhao-pw"));
    other->Profile().Resource = QStringLiteral("Laptop");
    ASSERT_TRUE(LogIn(*other));
    FileWang(*other, {QStringLiteral("team")});
    const QStringList inTeam{QStringLiteral("team(0/1)"), QStringLiteral("王五"), QStringLiteral("其他联系人(0/0)"),
                             TRosterModel::PlaceholderText};
    EXPECT_TRUE(WaitUntil([&] { return texts() == inTeam; }, 15000)) << texts().join(u' ').toStdString();
    EXPECT_EQ(session.Roster().Groups, (QStringList{QStringLiteral("team"), QStringLiteral("其他联系人")}));

    const struct
    {
        const char* name;
        QStringList kept;  // the profile's groups before the login
    } logins[] = {
        {"as the connection left them", {}},
        {"both spellings kept by an older run", {QStringLiteral("Team"), QStringLiteral("team"), QStringLiteral("其他联系人")}},
    };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.name);
        session.Disconnect();
        ASSERT_TRUE(WaitUntil([&] { return window.ConnectPanelVisible(); }, 15000));
        EXPECT_EQ(zhao->Profile().Groups, (QStringList{QStringLiteral("team"), QStringLiteral("其他联系人")}));
        if (!login.kept.isEmpty())
            zhao->Profile().Groups = login.kept;
        ASSERT_TRUE(session.Connect());
        ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
        EXPECT_TRUE(WaitUntil([&] { return texts() == inTeam; }, 15000)) << texts().join(u' ').toStdString();
    }
}

// The server shuts down cleanly while the user is logged in: the contact
// list says that the server closed the connection, and nothing else is said.
// Prosody stopped at some moments closes a session without its goodbye; the
// client then cannot tell the end from a dropped line, and says so.
TEST_F(ContactListProsodyTest, AServerThatShutsDownSaysSo)
{
    auto server = std::make_unique<ProsodyServer>(std::vector<ProsodyServer::User>{{QStringLiteral("demo"), QStringLiteral("demo-pw")}});
    ASSERT_TRUE(server->Started());
    auto demo = std::make_unique<SessionRig>(QStringLiteral("demo"), QStringLiteral("demo-pw"), server->C2SPort(), kDomain);
    TfrmRosterWindow window(*demo->session);
    FetchOnLogin(*demo);
    ASSERT_TRUE(LogIn(*demo));
    ASSERT_TRUE(WaitUntil([&] { return !window.ConnectPanelVisible(); }, 15000));
    demo->im.windows.toasts.clear();
    bool goodbye = false;
    const ScopedCallback reading(*demo->session, [&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataRecv && text.contains(QStringLiteral("</stream:stream>")))
            goodbye = true;
    });
    server.reset();  // stopped as a service manager stops it
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectPanelVisible(); }, 15000));
    EXPECT_EQ(window.StatusLabelText(), goodbye ? QStringLiteral("服务器关闭了连接.") : QStringLiteral("连接已断开."));
    EXPECT_EQ(window.LoginText(), QStringLiteral("点击这里重试"));
    EXPECT_EQ(demo->im.windows.toasts, QStringList());
}

} // namespace
