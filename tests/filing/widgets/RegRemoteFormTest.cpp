/*
 * Drives the server registration dialog through its edits and buttons and judges it by the last
 * message box, the stored settings and the log of a loopback server. SetUp seeds three known
 * settings, dialog() builds a form that has read them, and fill() types new values before a test
 * clicks Test or Confirm. The server is shared between tests while the installation belongs to one
 * test, so SetUp has to empty the server log and the message record first. The port fallback test
 * brings its own listener, because it needs a fixed port.
 */
#include "BoxCloser.h"
#include "PackageInstallation.h"
#include "SystemConfigKey.h"
#include "TRegRemoteForm.h"
#include "SharedFixture.h"
#include "WpServerFixture.h"
#include "ZarnMessageBox.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class RegRemoteFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZarnMessageBox::ClearLastShown();
        server->ClearLog();
        install.config->Set(ConfigKey::RemoteIP, QStringLiteral("10.0.0.9"));
        install.config->Set(ConfigKey::RemotePort, QStringLiteral("7000"));
        install.config->Set(ConfigKey::RemotePsw, QStringLiteral("old"));
    }

    // FormShow is called directly, so the edits are filled from the settings without a window on
    // screen. A test that looks at visibility must call show() itself. The limits go in before a
    // button can start a login, and the 500 ms bound how long the silent server case waits.
    std::unique_ptr<TRegRemoteForm> dialog()
    {
        auto form = std::make_unique<TRegRemoteForm>(*install.config, QStringLiteral("张三"));
        TWpServerLimits limits;
        limits.ReplyTimeout = 500ms;
        form->SetLimits(limits);
        form->FormShow();
        return form;
    }

    void fill(TRegRemoteForm& form, const QString& ip, const QString& port, const QString& password)
    {
        form.edtRemoteIP()->setText(ip);
        form.edtPort()->setText(port);
        form.edtPassWord()->setText(password);
    }

    // Gives an empty string when no box was shown since the last clear, so a missing message fails
    // a comparison instead of dereferencing null.
    QString last() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }

    // Compares with the literals that SetUp stores; change both places together.
    bool storedUnchanged()
    {
        return install.config->Text(ConfigKey::RemoteIP) == QStringLiteral("10.0.0.9") &&
               install.config->Text(ConfigKey::RemotePort) == QStringLiteral("7000") &&
               install.config->Text(ConfigKey::RemotePsw) == QStringLiteral("old");
    }

    // A pointer into the shared fixture, not owned here. What one test leaves in the server is
    // still there for the next.
    WpServerFixture* const server = &SharedFixture<WpServerFixture>::Get();
    PackageInstallation install;
    BoxCloser closer;
};

TEST_F(RegRemoteFormTest, ShowFillsAddressAndPortButNotThePassword)
{
    auto form = dialog();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("注册服务器"));
    EXPECT_EQ(form->edtRemoteIP()->text(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(form->edtPort()->text(), QStringLiteral("7000"));
    EXPECT_TRUE(form->edtPassWord()->text().isEmpty());
    EXPECT_EQ(form->edtPassWord()->echoMode(), QLineEdit::Password);
    // Without ZARN_SHOT_DIR the test ends here and opens no window. With it, the password is typed
    // after the checks above, so the picture shows a filled, masked edit.
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (!dir.isEmpty()) {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 5000));
        form->edtPassWord()->setText(QStringLiteral("secret"));
        form->grab().save(dir + QStringLiteral("/register-server.png"));
    }
}

TEST_F(RegRemoteFormTest, BoxesAreCheckedInOrder)
{
    // A box holding just spaces counts as empty. The second row leaves both port and password
    // blank and expects the port message, which proves that the port is looked at before the
    // password.
    const struct {
        const char* ip;
        const char* port;
        const char* password;
        const char* message;
        const char* focused;
    } cases[] = {
        {" ", "9925", "x", "请输入服务器IP地址", "edtRemoteIP"},
        {"127.0.0.1", "  ", "", "请输入服务器端口", "edtPort"},
        {"127.0.0.1", "1", " ", "请输入服务器密码", "edtPassWord"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto form = dialog();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        fill(*form, QString::fromUtf8(c.ip), QString::fromUtf8(c.port), QString::fromUtf8(c.password));
        form->btnConfirm()->click();
        EXPECT_EQ(last(), QString::fromUtf8(c.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Information);
        EXPECT_EQ(form->focusWidget() ? form->focusWidget()->objectName() : QString(), QLatin1String(c.focused));
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(storedUnchanged());
        EXPECT_TRUE(server->Log().isEmpty());
    }
}

TEST_F(RegRemoteFormTest, RefusedLoginsStoreNothing)
{
    // The second row has no script: the server itself refuses the wrong password. It also relies
    // on the -111 scripted for the first row no longer being in force. In the last row no answer
    // comes, so the login runs into the reply timeout.
    const struct {
        QJsonObject script;
        const char* password;
        const char* message;
    } cases[] = {
        {{{"login", "-111"}}, "wp-secret", "由于服务器配置没有完成, 不能设置服务器地址"},
        {{}, "wrong", "输入的服务器密码不正确, 不能设置服务器地址"},
        {{{"login", "-333"}}, "wp-secret", "对不起, 您没有登陆服务器的权限, 设置服务器地址没有成功"},
        {{{"login", "abc"}}, "wp-secret", "登陆服务器失败"},
        {{{"silence", "login"}}, "wp-secret", "当前连接服务器不成功, 请检查服务器配置或网络"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (!c.script.isEmpty())
            server->Script(c.script);
        auto form = dialog();
        fill(*form, QStringLiteral("127.0.0.1"), QString::number(server->Port()), QString::fromUtf8(c.password));
        form->btnConfirm()->click();
        EXPECT_EQ(last(), QString::fromUtf8(c.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_TRUE(storedUnchanged());
    }
    // Nobody listening.
    auto form = dialog();
    // A port without a listener must give the same text as a silent server. This goes through the
    // Test button, so both buttons are covered for a failed connection.
    fill(*form, QStringLiteral("127.0.0.1"), QString::number(FreeLoopbackPort()), QStringLiteral("wp-secret"));
    form->btnTest()->click();
    EXPECT_EQ(last(), QStringLiteral("当前连接服务器不成功, 请检查服务器配置或网络"));
    EXPECT_TRUE(storedUnchanged());
}

TEST_F(RegRemoteFormTest, GoodTestStoresTrimmedValuesAndCloses)
{
    auto form = dialog();
    // All three values carry a space on either side. The Test button must leave the old settings
    // alone, and Confirm then stores the values without the spaces.
    fill(*form, QStringLiteral(" 127.0.0.1 "), QStringLiteral(" %1 ").arg(server->Port()),
         QStringLiteral(" wp-secret "));
    form->btnTest()->click();
    EXPECT_EQ(last(), QStringLiteral("测试连接服务器成功"));
    EXPECT_TRUE(storedUnchanged());
    form->btnConfirm()->click();
    EXPECT_EQ(last(), QStringLiteral("设置成功"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(install.config->Text(ConfigKey::RemoteIP), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(install.config->Text(ConfigKey::RemotePort), QString::number(server->Port()));
    EXPECT_EQ(install.config->Text(ConfigKey::RemotePsw), QStringLiteral("wp-secret"));
    // The first entry comes from the Test click, so the password was already trimmed for that
    // login and not just for storing.
    EXPECT_EQ(server->Log().first(), QStringLiteral("op1,<Login>,张三,wp-secret"));
}

TEST_F(RegRemoteFormTest, TestingTwiceDropsTheFirstConnection)
{
    auto form = dialog();
    fill(*form, QStringLiteral("127.0.0.1"), QString::number(server->Port()), QStringLiteral("wp-secret"));
    form->btnTest()->click();
    EXPECT_TRUE(form->Connected());
    form->btnTest()->click();
    EXPECT_TRUE(form->Connected());
    // Two equal login lines show that the second click logs in again instead of reusing the open
    // connection.
    EXPECT_EQ(server->Log().count(QStringLiteral("op1,<Login>,张三,wp-secret")), 2);
    EXPECT_EQ(last(), QStringLiteral("测试连接服务器成功"));
}

TEST_F(RegRemoteFormTest, PortThatIsNoNumberIsTestedOn9925)
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 9925))
        GTEST_SKIP() << "port 9925 is taken on this machine";
    QByteArray received;
    // The listener lives in this thread, so these handlers run only while click() processes events
    // as it waits for the reply. The accepted socket is a child of the listener and is freed with
    // it.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = listener.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [peer, &received] {
            received += peer->readAll();
            // TCP may deliver the line in pieces, so the answer waits for the line end. An empty
            // reply line is taken as a successful login.
            if (received.endsWith("\r\n"))
                peer->write("\r\n");
        });
    });
    auto form = dialog();
    fill(*form, QStringLiteral("127.0.0.1"), QStringLiteral("abc"), QStringLiteral("pw"));
    form->btnConfirm()->click();
    EXPECT_EQ(last(), QStringLiteral("设置成功"));
    // The operator name travels as four bytes, two for each character, where UTF-8 would need six.
    EXPECT_EQ(received, QByteArray("op1,<Login>,\xd5\xc5\xc8\xfd,pw\r\n"));
    // The fallback applies to the connection alone: the setting keeps the text as typed, not 9925.
    EXPECT_EQ(install.config->Text(ConfigKey::RemotePort), QStringLiteral("abc"));
}

} // namespace
