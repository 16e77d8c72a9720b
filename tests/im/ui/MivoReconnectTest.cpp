// The main window's reactions to the session: the reconnect countdown and
// its limits, the errors that end a connection for good, and the presence
// restored after a reconnect.
#include "UiTestSupport.h"

#include "IMConstants.h"
#include "ScriptedXmppServer.h"
#include "ServerProcess.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TfrmChat.h"
#include "TfrmRosterWindow.h"
#include "TPrefController.h"
#include "ZarnMessageBox.h"

#include <QLineEdit>
#include "TExRichEdit.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct CountdownCase
{
    int reconTries;
    int reconTime;
    int draw;         // what the random draw gives
    int seconds;      // expected countdown
};

class CountdownTest : public ::testing::TestWithParam<CountdownCase>
{
};

TEST_P(CountdownTest, ALostConnectionCountsDownAndConnects)
{
    const CountdownCase c = GetParam();
    MivoRig m;
    m.session().Prefs().SetInt(QStringLiteral("recon_tries"), c.reconTries);
    m.session().Prefs().SetInt(QStringLiteral("recon_time"), c.reconTime);
    // A connect that fails at once: the test counts the attempts.
    m.session().ActiveProfile()->ConnectionType = 7;
    m.mivo->RandomDraw = [&](quint64) { return c.draw; };
    m.Fire(QStringLiteral("/session/disconnected"));

    EXPECT_EQ(m.mivo->ReconnectAttempts, 1);
    EXPECT_EQ(m.mivo->ReconnectSeconds, c.seconds);
    EXPECT_TRUE(m.mivo->timReconnect()->isActive());
    EXPECT_EQ(m.mivo->timReconnect()->interval(), 1000);
    EXPECT_EQ(m.Lines(QStringLiteral("Setting reconnect timer to: %1").arg(c.seconds)), 1);
    EXPECT_EQ(m.animationHidden, 1);
    // The clock is the test's: each tick is one second.
    m.mivo->timReconnect()->stop();
    for (int tick = 1; tick < c.seconds; ++tick) {
        m.mivo->timReconnectTimer();
        EXPECT_EQ(m.connecting, 0) << tick;
        EXPECT_EQ(m.loginText, QStringLiteral("点击这里取消连接"));
        EXPECT_EQ(m.statusText, QStringLiteral("重新连接 %1 秒.").arg(c.seconds - tick));
    }
    m.mivo->timReconnectTimer();
    EXPECT_EQ(m.connecting, 1);
    EXPECT_FALSE(m.mivo->timReconnect()->isActive());
}

INSTANTIATE_TEST_SUITE_P(Table, CountdownTest,
                         ::testing::Values(CountdownCase{0, 5, 0, 5}, CountdownCase{-2, 5, 0, 5},
                                           CountdownCase{3, 0, 0, 2}, CountdownCase{3, -1, 19, 21},
                                           CountdownCase{3, 0, 7, 9}));

TEST(MivoReconnect, RandomCountdownsStayBetweenTwoAndTwentyOneSeconds)
{
    MivoRig m;
    for (int i = 0; i < 200; ++i) {
        m.mivo->NoReconnect = false;
        m.mivo->ReconnectAttempts = 0;
        m.Fire(QStringLiteral("/session/disconnected"));
        EXPECT_GE(m.mivo->ReconnectSeconds, 2);
        EXPECT_LE(m.mivo->ReconnectSeconds, 21);
        m.mivo->timReconnect()->stop();
    }
}

TEST(MivoReconnect, ThreeLossesInARowGiveTwoCountdownsThenStop)
{
    MivoRig m;
    for (int i = 0; i < 3; ++i) {
        m.Fire(QStringLiteral("/session/disconnected"));
        m.mivo->timReconnect()->stop();
    }
    EXPECT_EQ(m.Lines(QStringLiteral("Setting reconnect timer to: ")), 2);
    EXPECT_EQ(m.Lines(QStringLiteral("Attempted to reconnect too many times.")), 1);
    // A successful connection starts the count again.
    m.Fire(QStringLiteral("/session/connected"));
    EXPECT_EQ(m.mivo->ReconnectAttempts, 0);
    m.Fire(QStringLiteral("/session/disconnected"));
    EXPECT_EQ(m.Lines(QStringLiteral("Setting reconnect timer to: ")), 3);
}

// Events after which the next loss must not count down.
class NoCountdownTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(NoCountdownTest, TheFollowingDisconnectStaysDisconnected)
{
    MivoRig m;
    m.session().ActiveProfile()->ConnectionType = 7;
    m.mivo->SavedShow = QStringLiteral("away");
    m.mivo->SavedStatus = QStringLiteral("lunch");
    const QString event = QString::fromLatin1(GetParam());
    if (event == u"logout") {
        m.mivo->ActLogoutExecute();
        m.mivo->NoReconnect = true;  // a logout sets it before disconnecting
    } else if (event == u"cancel") {
        m.mivo->CancelConnect();
    } else {
        m.Fire(event);
    }
    m.Fire(QStringLiteral("/session/disconnected"));
    EXPECT_FALSE(m.mivo->timReconnect()->isActive());
    EXPECT_EQ(m.Lines(QStringLiteral("Setting reconnect timer to: ")), 0);
    EXPECT_TRUE(m.mivo->SavedShow.isEmpty());
    EXPECT_TRUE(m.mivo->SavedStatus.isEmpty());
    EXPECT_EQ(m.connecting, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NoCountdownTest,
                         ::testing::Values("logout", "cancel", "/session/autherror", "/session/regerror",
                                           "/session/commtimeout", "/session/stream:error"));

TEST(MivoReconnect, AnAuthenticationErrorToastsAndNeverCountsDownOrRetries)
{
    MivoRig m;
    m.session().ActiveProfile()->ConnectionType = 7;
    for (int i = 0; i < 3; ++i) {
        m.Fire(QStringLiteral("/session/autherror"));
        EXPECT_TRUE(m.mivo->NoReconnect);
        EXPECT_EQ(ToastText(), QStringLiteral("无法登录\r\n您可能输入了错误的用户名或密码, 或者该用户名已经被其他用户所使用。"));
        m.Fire(QStringLiteral("/session/disconnected"));
        EXPECT_FALSE(m.mivo->timReconnect()->isActive());
    }
    EXPECT_EQ(m.connecting, 0);
    EXPECT_EQ(m.Lines(QStringLiteral("Setting reconnect timer to: ")), 0);
}

TEST(MivoReconnect, ACommunicationErrorStillCountsDown)
{
    MivoRig m;
    m.Fire(QStringLiteral("/session/commerror"));
    m.Fire(QStringLiteral("/session/disconnected"));
    EXPECT_TRUE(m.mivo->timReconnect()->isActive());
}

TEST(MivoReconnect, ALossWhileAwayKeepsShowStatusAndPriority)
{
    MivoRig m;
    m.session().SetPresence(QStringLiteral("away"), QStringLiteral("午饭"), 3);
    m.Fire(QStringLiteral("/session/disconnected"));
    EXPECT_EQ(m.mivo->SavedShow, QStringLiteral("away"));
    EXPECT_EQ(m.mivo->SavedStatus, QStringLiteral("午饭"));
    EXPECT_EQ(m.mivo->SavedPriority, 3);
}

TEST(MivoReconnect, NotFetchingTheRosterGivesTheListAnEmptyRoster)
{
    MivoRig m;
    m.session().Prefs().SetBool(QStringLiteral("not_fetch_roster"), true);
    m.Fire(QStringLiteral("/session/authenticated"));
    EXPECT_EQ(m.rosterEvents, (QStringList{QStringLiteral("/roster/start"), QStringLiteral("/roster/end")}));
    EXPECT_TRUE(m.mivo->windowTitle().endsWith(QStringLiteral(" - demo@localhost")));
}

TEST(MivoReconnect, ThePasswordPromptCancelledLeavesTheClientDisconnected)
{
    MivoRig m;
    m.session().ActiveProfile()->SetPassword(QString());
    QString caption;
    bool masked = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmInputPass" && w->isVisible())
                box = w;
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        masked = box->findChild<QLineEdit*>()->echoMode() == QLineEdit::Password;
        box->close();
    });
    m.mivo->DoConnect();
    EXPECT_EQ(caption, QStringLiteral("输入密码"));
    EXPECT_TRUE(masked);
    EXPECT_EQ(m.connecting, 0);
}

// The host brings the profile up to its settings before every connect:
// the countdown's, the user's retry and the login alike.
TEST(MivoReconnect, EveryConnectTakesTheHostsSettingsFirst)
{
    MivoRig m;
    TJabberProfile& profile = *m.session().ActiveProfile();
    // A connect that fails at once: the test counts the attempts.
    profile.ConnectionType = 7;
    profile.SocksType = TJabberProfile::ProxySocks5;
    QList<int> typeAtConnect;
    m.session().RegisterCallback(QStringLiteral("/session/connecting"), [&](const QString&, TXMLTag*) {
        typeAtConnect << profile.SocksType;
    });
    int applied = 0;
    m.mivo->OnBeforeConnect = [&] {
        ++applied;
        profile.SocksType = TJabberProfile::ProxyNone;
    };
    m.mivo->DoConnect();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(typeAtConnect, QList<int>{TJabberProfile::ProxyNone});
    m.mivo->ShowLogin();
    EXPECT_EQ(applied, 2);
}

TEST(MivoReconnect, NoAccountAnsweredNoDisconnectsForGood)
{
    MivoRig m;
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    m.session().FireEvent(QStringLiteral("/session/noaccount"), nullptr);
    // Asked after the server's answer is handled, not inside its handler.
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    RunPosted();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该用户帐号不存在. 要创建该帐号吗?"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("确认"));
    EXPECT_TRUE(m.mivo->NoReconnect);
    EXPECT_FALSE(m.mivo->newAccount);
}

// A server that ends the connection cleanly, with a shutdown's stream error
// or with its stream end alone: the contact list and an open conversation
// say that the server closed it, and no other notice comes. One that sends
// a start tag beyond the reader's limit (which cannot be skipped as a long
// body is) makes the client end it: they say that, not a lost connection.
TEST(MivoServerEnd, TheEndOfAConnectionSaysWhyItEnded)
{
    ScriptedXmppServer server;
    ASSERT_TRUE(server.Started());
    const struct
    {
        const char* user;
        QString text;
    } ends[] = {
        {"shutdown", QStringLiteral("服务器关闭了连接.")},
        {"closer", QStringLiteral("服务器关闭了连接.")},
        {"hugetag", QStringLiteral("服务器发来的数据超出了程序的接收限度，程序断开了连接.")},
    };
    for (const auto& [user, text] : ends) {
        SCOPED_TRACE(user);
        MivoRig m(server.Port());
        TJabberSession& session = m.session();
        session.ActiveProfile()->Username = QString::fromUtf8(user);
        session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
        TfrmRosterWindow roster(session);
        TfrmChat* chat = nullptr;
        QStringList toasts;
        session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
            chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
            session.Roster().Fetch();
            session.SetPresence(QString(), QString(), 1);
        });
        // Every toast shown until the end, whenever it goes.
        session.RegisterCallback(IMConst::EvDisconnected, [&](const QString&, TXMLTag*) {
            QTimer::singleShot(0, [&] { toasts << ToastText(); });
        });
        ASSERT_TRUE(session.Connect());
        ASSERT_TRUE(m.rig->events->Wait(IMConst::EvDisconnected, 15000));
        RunPosted();
        toasts << ToastText();
        EXPECT_EQ(roster.StatusLabelText(), text);
        ASSERT_NE(chat, nullptr);
        EXPECT_TRUE(chat->MsgList()->toPlainText().contains(text)) << chat->MsgList()->toPlainText().toStdString();
        EXPECT_FALSE(chat->MsgList()->toPlainText().contains(QStringLiteral("连接已断开."))) << chat->MsgList()->toPlainText().toStdString();
        EXPECT_FALSE(toasts.join(u' ').contains(QStringLiteral("非法的流"))) << toasts.join(u' ').toStdString();
        CloseAllChats();
    }
}

// A SOCKS 5 proxy that points nowhere: the failure names the proxy, in the
// contact list and in a notice, rather than only counting down.
TEST(MivoServerEnd, AProxyThatCannotBeReachedIsNamed)
{
    MivoRig m(5222);
    TJabberSession& session = m.session();
    TJabberProfile& profile = *session.ActiveProfile();
    const quint16 nowhere = FreeLoopbackPort();
    profile.SocksType = TJabberProfile::ProxySocks5;
    profile.SocksHost = QStringLiteral("127.0.0.1");
    profile.SocksPort = nowhere;
    TfrmRosterWindow roster(session);
    QString toastAtError;
    session.RegisterCallback(IMConst::EvCommError, [&](const QString&, TXMLTag*) { toastAtError = ToastText(); });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(m.rig->events->Wait(IMConst::EvDisconnected, 15000));
    const QString text = QStringLiteral("无法通过代理服务器 127.0.0.1:%1 连接服务器.").arg(nowhere);
    EXPECT_EQ(toastAtError, text);
    EXPECT_EQ(roster.StatusLabelText(), text);
    m.mivo->timReconnect()->stop();
}

// Why the last connection ended stays above the countdown that follows it,
// and a reason the user can act on comes as a notice at the first failure:
// a proxy that cannot be reached, a start tag beyond the reader's limit.
TEST(MivoServerEnd, TheReasonStaysAboveTheCountdown)
{
    ScriptedXmppServer server;
    ASSERT_TRUE(server.Started());
    const quint16 nowhere = FreeLoopbackPort();
    const struct
    {
        const char* name;
        bool proxy;
        QString text;
    } ends[] = {
        {"hugetag", false, QStringLiteral("服务器发来的数据超出了程序的接收限度，程序断开了连接.")},
        {"demo", true, QStringLiteral("无法通过代理服务器 127.0.0.1:%1 连接服务器.").arg(nowhere)},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        MivoRig m(server.Port());
        TJabberSession& session = m.session();
        session.ActiveProfile()->Username = QString::fromUtf8(end.name);
        if (end.proxy) {
            session.ActiveProfile()->SocksType = TJabberProfile::ProxySocks5;
            session.ActiveProfile()->SocksHost = QStringLiteral("127.0.0.1");
            session.ActiveProfile()->SocksPort = nowhere;
        }
        session.Prefs().SetInt(QStringLiteral("recon_tries"), 3);
        session.Prefs().SetInt(QStringLiteral("recon_time"), 5);
        session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
            session.SetPresence(QString(), QString(), 1);
        });
        QString toastAtEnd;
        session.RegisterCallback(IMConst::EvDisconnected, [&](const QString&, TXMLTag*) { toastAtEnd = ToastText(); });
        ASSERT_TRUE(session.Connect());
        ASSERT_TRUE(m.rig->events->Wait(IMConst::EvDisconnected, 15000));
        RunPosted();
        EXPECT_EQ(toastAtEnd, end.text);
        ASSERT_TRUE(m.mivo->timReconnect()->isActive());
        m.mivo->timReconnect()->stop();
        m.mivo->timReconnectTimer();
        EXPECT_EQ(m.statusText, end.text + QStringLiteral("\n重新连接 4 秒.")) << m.statusText.toStdString();
    }
}

} // namespace
