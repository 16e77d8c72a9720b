// A busy day with the messaging client in the program, then 系统管理 →
// 退出系统 → 是: online login (back-end fixture), the messaging page on
// Prosody with wang (the probe) online, chats, the page left and entered
// again (logout and login), a room joined and left, a contact's profile
// viewed, two whiteboards asked for (the chat window's and the messaging
// window's menus). The exit must end the event loop the program runs, with
// the messaging client and its windows gone. One test a process: the
// installation and the messaging client are the process's.
#include "AppInstallation.h"
#include "IMRoadSupport.h"
#include "IMStartup.h"
#include "ServerProcess.h"
#include "TExRichEdit.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "TZarnProxy.h"
#include "TfrmChat.h"
#include "TfrmGetContact.h"
#include "TfrmMivo.h"
#include "TfrmMivoWB.h"
#include "TfrmProfile.h"
#include "TfrmRoom.h"
#include "TfrmRosterWindow.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class IMExitRoadTest : public ::testing::Test {
protected:
    TZarnMainForm* main() { return qobject_cast<TZarnMainForm*>(installation.main.get()); }
    QString headerText(const QString& group)
    {
        TRosterModel& model = TfrmRosterWindow::Instance()->Model();
        const int row = model.HeaderRow(group);
        return row < 0 ? QString() : model.Text(row);
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }
    static TfrmMivoWB* whiteboard()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* board = qobject_cast<TfrmMivoWB*>(widget))
                return board;
        return nullptr;
    }

    AppInstallation installation;
};

TEST_F(IMExitRoadTest, ABusyDayEndsWithTheExit)
{
    BackendServer backend;
    ProsodyServer prosody({{QStringLiteral("demo"), kDemoStored}, {QStringLiteral("wang"), kWangStored}},
                          QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(prosody.Started());
    prosody.SeedRoster(QStringLiteral("demo"), {{QStringLiteral("wang@127.0.0.1"), QStringLiteral("wang"), {QStringLiteral("同事")}}});
    prosody.SeedRoster(QStringLiteral("wang"), {{QStringLiteral("demo@127.0.0.1"), QStringLiteral("demo"), {QStringLiteral("同事")}}});
    Relay relay(prosody.C2SPort());
    ASSERT_NE(relay.Port(), 0);
    installation.startApplication(QStringLiteral("TZarnLoginForm_IMRoadExit"));
    installation.setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QString::number(relay.Port()));
    TZarnSytemConfig::Instance()->Set(ConfigKey::SecurityServiceURL, backend.BaseUrl());
    TZarnProxy::Instance() = TZarnProxy();
    SetStartArguments({});
    WangProbe wang(prosody, installation.root.path(), QStringList{});
    ASSERT_TRUE(wang.WaitOnline()) << wang.output_.toStdString();

    TZarnLoginForm login;
    login.show();
    login.edtUserName()->setText(QStringLiteral("demo"));
    login.edtPassword()->setText(QStringLiteral("demo"));
    login.btnLogInClick();
    ASSERT_TRUE(waitFor([&] { return login.LoggedIn; }));
    main()->resize(1000, 700);
    main()->OpenModuleByCode(QStringLiteral("M_IM"));
    ASSERT_TRUE(waitFor([] { return MainSession && MainSession->Authenticated(); }));
    ASSERT_TRUE(waitFor([&] { return headerText(QStringLiteral("同事")) == QStringLiteral("同事(1/1)"); }));

    // A chat.
    const QString wangJid = QStringLiteral("wang@127.0.0.1");
    TfrmChat* chat = StartChat(wangJid, QString(), true);
    ASSERT_NE(chat, nullptr);
    for (const QString& text : {QStringLiteral("早上好"), QStringLiteral("报表交了吗")}) {
        chat->MsgOut()->insertPlainText(text);
        chat->SendInput();
    }
    EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("报表交了吗")));

    // Another page logs the client out; back on the page it logs in again.
    main()->OpenModuleByCode(QStringLiteral("M_SYS_PREFS"));
    ASSERT_TRUE(waitFor([&] { return !MainSession->Active(); }));
    main()->OpenModuleByCode(QStringLiteral("M_IM"));
    ASSERT_TRUE(waitFor([&] { return MainSession->Authenticated(); }));

    // A room joined and left.
    const QString room = QStringLiteral("busy@conference.") + prosody.Domain();
    QPointer<TfrmRoom> roomWindow = StartRoom(room, QStringLiteral("demo"), QString());
    ASSERT_TRUE(roomWindow);
    ASSERT_TRUE(waitFor([&] { return roomWindow && roomWindow->FindMember(room + QStringLiteral("/demo")); }));
    roomWindow->close();
    ASSERT_TRUE(waitFor([&] { return roomWindow.isNull(); }));

    // A chat again, and a profile viewed: both stay open in windows of their own.
    chat = StartChat(wangJid, QString(), true);
    chat->MsgOut()->insertPlainText(QStringLiteral("再见"));
    chat->SendInput();
    ASSERT_TRUE(TMessagingWindows::Current().ShowProfile(wangJid));
    QPointer<TfrmProfile> profile;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrmProfile*>(window))
            profile = candidate;
    ASSERT_TRUE(profile && profile->isVisible());

    // Two whiteboards with wang, the session's first from the chat window
    // (联系人 → 使用白板), closed again, and one from the messaging window's
    // 工具 menu (启用白板, typing his ID), left for the exit to end: the
    // probe takes no board and does not answer, so it waits for him.
    QAction* useWhiteboard = chat->Item(QStringLiteral("N12"));
    ASSERT_TRUE(useWhiteboard && useWhiteboard->isEnabled());
    useWhiteboard->trigger();
    QPointer<TfrmMivoWB> board = whiteboard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->ContactJid().section(u'/', 0, 0), wangJid);
    board->close();
    ASSERT_TRUE(waitFor([&] { return board.isNull(); }));
    QMenu* tools = TfrmMivo::Instance()->findChild<QMenu*>(QStringLiteral("Tools1"));
    ASSERT_TRUE(tools);
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<TfrmGetContact*>(QApplication::activeModalWidget())) {
            dialog->Pages()->setCurrentIndex(1);
            dialog->lbedtSID()->setText(wangJid);
            dialog->OkButton()->click();
        }
    });
    tools->findChild<QAction*>(QStringLiteral("mnuWhiteboard"))->trigger();
    board = whiteboard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->ContactJid().section(u'/', 0, 0), wangJid);
    EXPECT_EQ(board->windowTitle(), QStringLiteral("正在等待对方回应……"));

    // 退出系统 → 是: the loop the program runs ends.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    QTimer::singleShot(0, main(), [this] { main()->Exit(); });
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::exit(99);
    });
    guard.start(kWaitMs);
    const int code = QApplication::exec();
    guard.stop();
    EXPECT_FALSE(stuck);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(MainSession, nullptr);
    EXPECT_FALSE(profile);
    EXPECT_FALSE(board);
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown << QString::fromLatin1(window->metaObject()->className()) + u' ' + window->windowTitle();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(", ")).toStdString();
}

} // namespace
