// The messaging client's road through the program: the demo user logs in
// online (back-end fixture), opens 即时通讯, and the contact list connects to
// Prosody and shows 同事(1/1) with wang online; wang (the probe) leaves,
// comes back away and leaves again, and the picture, the counts and the
// order of the rows follow; a dropped connection counts down ("重新连接 N
// 秒.") and connects again. With ZARN_SHOT_DIR naming a folder the windows
// on the way are saved there (run with "-platform xcb" under xvfb-run).
#include "AppInstallation.h"
#include "IMRoadSupport.h"
#include "IMStartup.h"
#include "ImgLst24b.h"
#include "ProsodyServer.h"
#include "ServerProcess.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TZarnIMFrame.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnProxy.h"
#include "TfrmMivo.h"
#include "TfrmRiser.h"
#include "TfrmRosterWindow.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void shoot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("im-%1.png").arg(QLatin1String(name)));
    QWidget* window = widget->window();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return;
    // On a real display the picture comes from the screen, once it has been painted.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen()) {
        QTest::qWait(1000);
        window->screen()->grabWindow(window->winId()).save(file);
    }
    else
        window->grab().save(file);
}

class IMRoadTest : public ::testing::Test {
protected:
    TZarnMainForm* main() { return qobject_cast<TZarnMainForm*>(installation.main.get()); }
    TRosterModel& model() { return TfrmRosterWindow::Instance()->Model(); }
    int contactRow(const QString& group, const QString& name)
    {
        for (int row = model().HeaderRow(group) + 1; row < model().rowCount(); ++row) {
            if (model().Kind(row) != TRosterModel::RowKind::Contact)
                break;
            if (model().FirstSubItem(row) == name)
                return row;
        }
        return -1;
    }
    QString headerText(const QString& group)
    {
        const int row = model().HeaderRow(group);
        return row < 0 ? QString() : model().Text(row);
    }
    // The rows of a group's contacts, by name, in the list's order.
    QStringList groupNames(const QString& group)
    {
        QStringList names;
        for (int row = model().HeaderRow(group) + 1; row < model().rowCount(); ++row) {
            if (model().Kind(row) != TRosterModel::RowKind::Contact)
                break;
            names << model().FirstSubItem(row);
        }
        return names;
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

    AppInstallation installation;
};

TEST_F(IMRoadTest, OnlineDemoSeesWangComeAndGoAndReconnectsAfterADrop)
{
    BackendServer backend;
    ProsodyServer prosody({{QStringLiteral("demo"), kDemoStored}, {QStringLiteral("wang"), kWangStored},
                           {QStringLiteral("an"), QStringLiteral("an")}},
                          QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(prosody.Started());
    prosody.SeedRoster(QStringLiteral("demo"),
                       {{QStringLiteral("wang@127.0.0.1"), QStringLiteral("wang"), {QStringLiteral("同事"), QStringLiteral("客户")}},
                        {QStringLiteral("an@127.0.0.1"), QStringLiteral("an"), {QStringLiteral("客户")}}});
    prosody.SeedRoster(QStringLiteral("wang"), {{QStringLiteral("demo@127.0.0.1"), QStringLiteral("demo"), {QStringLiteral("同事")}}});
    Relay relay(prosody.C2SPort());
    ASSERT_NE(relay.Port(), 0);

    installation.startApplication(QStringLiteral("TZarnLoginForm_IMRoadTest"));
    installation.setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QString::number(relay.Port()));
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    config.Set(ConfigKey::SecurityServiceURL, backend.BaseUrl());
    TZarnProxy::Instance() = TZarnProxy();
    SetStartArguments({});
    // wang is online before demo logs in.
    auto wang = std::make_unique<WangProbe>(prosody, installation.root.path(), QStringList{});
    ASSERT_TRUE(wang->WaitOnline()) << wang->output_.toStdString();

    // Online login as demo.
    TZarnLoginForm login;
    login.show();
    login.edtUserName()->setText(QStringLiteral("demo"));
    login.edtPassword()->setText(QStringLiteral("demo"));
    login.btnLogInClick();
    ASSERT_TRUE(waitFor([&] { return login.LoggedIn; }))
        << (ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text.toStdString() : std::string());
    ASSERT_FALSE(TZarnGlobals::Instance().WorkingOffline);

    // 即时通讯: the page connects and the contact list shows the roster.
    main()->resize(1000, 700);
    main()->OpenModuleByCode(QStringLiteral("M_IM"));
    ASSERT_TRUE(waitFor([] { return TfrmRosterWindow::Instance() != nullptr; }));
    ASSERT_NE(MainSession, nullptr);
    MainSession->Prefs().SetInt(QStringLiteral("recon_time"), 4);
    ASSERT_TRUE(waitFor([&] { return headerText(QStringLiteral("同事")) == QStringLiteral("同事(1/1)"); }))
        << headerText(QStringLiteral("同事")).toStdString() << " " << TfrmRosterWindow::Instance()->StatusLabelText().toStdString();
    EXPECT_EQ(MainSession->ActiveProfile()->Name, QStringLiteral("demo"));
    ASSERT_TRUE(waitFor([] { return !TfrmRosterWindow::Instance()->ConnectPanelVisible(); }));
    EXPECT_EQ(model().ImageIndex(contactRow(QStringLiteral("同事"), QStringLiteral("wang"))), ImgLst24b::Online);
    EXPECT_EQ(headerText(QStringLiteral("客户")), QStringLiteral("客户(1/2)"));
    EXPECT_EQ(groupNames(QStringLiteral("客户")), (QStringList{QStringLiteral("wang"), QStringLiteral("an")}));
    // Available: the status word is the session's show, empty.
    EXPECT_EQ(TfrmRosterWindow::Instance()->GetStatusText(), QString());
    shoot(main(), "online");

    // wang leaves: offline picture, counts down, sorted after an.
    wang->Stop();
    ASSERT_TRUE(waitFor([&] { return headerText(QStringLiteral("同事")) == QStringLiteral("同事(0/1)"); }));
    EXPECT_EQ(model().ImageIndex(contactRow(QStringLiteral("同事"), QStringLiteral("wang"))), ImgLst24b::Offline);
    EXPECT_EQ(groupNames(QStringLiteral("客户")), (QStringList{QStringLiteral("an"), QStringLiteral("wang")}));

    // wang comes back away, then leaves again.
    wang = std::make_unique<WangProbe>(prosody, installation.root.path(),
                                       QStringList{"--show", "away", "--status", QStringLiteral("开会")});
    ASSERT_TRUE(waitFor([&] {
        const int row = contactRow(QStringLiteral("同事"), QStringLiteral("wang"));
        return row >= 0 && model().ImageIndex(row) == ImgLst24b::Away;
    }));
    EXPECT_EQ(headerText(QStringLiteral("同事")), QStringLiteral("同事(1/1)"));
    EXPECT_EQ(groupNames(QStringLiteral("客户")), (QStringList{QStringLiteral("wang"), QStringLiteral("an")}));
    shoot(main(), "away");
    wang->Stop();
    ASSERT_TRUE(waitFor([&] {
        const int row = contactRow(QStringLiteral("同事"), QStringLiteral("wang"));
        return row >= 0 && model().ImageIndex(row) == ImgLst24b::Offline;
    }));
    EXPECT_EQ(headerText(QStringLiteral("同事")), QStringLiteral("同事(0/1)"));

    // The connection drops: the list counts down and the client connects again.
    TfrmMivo* mivo = TfrmMivo::Instance();
    ASSERT_NE(mivo, nullptr);
    const int before = relay.accepted;
    relay.Cut();
    ASSERT_TRUE(waitFor([&] { return mivo->timReconnect()->isActive(); }));
    EXPECT_EQ(TfrmRosterWindow::Instance()->StatusLabelText(), QStringLiteral("连接已断开."));
    ASSERT_TRUE(waitFor([&] { return TfrmRosterWindow::Instance()->StatusLabelText().startsWith(QStringLiteral("重新连接 ")); }));
    EXPECT_EQ(TfrmRosterWindow::Instance()->StatusLabelText(), QStringLiteral("重新连接 3 秒."));
    EXPECT_EQ(TfrmRosterWindow::Instance()->LoginText(), QStringLiteral("点击这里取消连接"));
    shoot(main(), "countdown");
    ASSERT_TRUE(waitFor([&] { return relay.accepted > before && MainSession->Authenticated(); }));
    ASSERT_TRUE(waitFor([&] { return headerText(QStringLiteral("同事")) == QStringLiteral("同事(0/1)") &&
                                     !TfrmRosterWindow::Instance()->ConnectPanelVisible(); }));
    EXPECT_EQ(mivo->ReconnectAttempts, 0);
    shoot(main(), "reconnected");

    // Leaving the page logs out; no countdown follows. Coming back connects again.
    main()->OpenModuleByCode(QStringLiteral("M_SYS_PREFS"));
    ASSERT_TRUE(waitFor([&] { return !MainSession->Active(); }));
    EXPECT_FALSE(mivo->timReconnect()->isActive());
    EXPECT_EQ(TfrmRosterWindow::Instance()->GetStatusText(), QStringLiteral("offline"));
    main()->OpenModuleByCode(QStringLiteral("M_IM"));
    ASSERT_TRUE(waitFor([&] { return MainSession->Authenticated(); }));
    login.LogoutIfLoggedIn();
}

} // namespace
