// The Ulm main window on a seeded installation: presence display and menu,
// the condition position of the user type, the logged-in web panes against
// a recording HTTP server, compact layout and the chat bridge.
#include "AppServices.h"
#include "AppInstallation.h"
#include "InstallationTables.h"
#include "MessageBus.h"
#include "QtPrinters.h"
#include "RecordingHttpServer.h"
#include "StandInRoster.h"
#include "SystemConfigKey.h"
#include "TUlmMainForm.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TableDatabase.h"
#include "TempRoot.h"
#include "UlmWebPane.h"
#include "SideWindowsShots.h"
#include "WebEngineTestSetup.h"
#include "ZarnSecrets.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Upper bound only: qWaitFor returns as soon as its condition holds, so the full 20 seconds are
// spent just when a test is about to fail.
constexpr int kWaitMs = 20000;

struct Installation : AppInstallation {
    Installation() { loadSettings(); }
};

// Built by the first SetUp and shared by the tests of this program, so rows one test writes are
// still there for the next. SetUp therefore puts back the module rows and the user it depends on.
std::unique_ptr<Installation> g_installation;

// Drops the shared installation at the end of the test run, not during static destruction, when
// other globals may already be gone.
class InstallationCleanup : public ::testing::Environment {
public:
    void TearDown() override { g_installation.reset(); }
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const g_cleanup = ::testing::AddGlobalTestEnvironment(new InstallationCleanup);

class UlmMainFormTest : public ::testing::Test {
protected:
    // The order matters: the module rows must be in the table before the services are created,
    // setUser needs those services, and the form comes last so that it starts with the user in
    // place. A failed ASSERT here skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(WebEngineTestPrepared());
        if (!g_installation)
            g_installation = std::make_unique<Installation>();
        // Fresh module registry per test: the pane modules point at this test's server.
        AppServices::Release();
        // The rows left by the previous test name the address of a server that no longer exists,
        // and inserting IDs 90 and 91 again would leave two sets of them.
        database().executeScript(QStringLiteral("delete from Module where ModuleName in ('COMMON_SEARCH','COMMON_ADCOLUMN')"));
        addPaneModule(90, "COMMON_SEARCH", "搜索", server.Url(QStringLiteral("/search")));
        addPaneModule(91, "COMMON_ADCOLUMN", "公告", server.Url(QStringLiteral("/ad")));
        AppServices::Create();
        TZarnGlobals::Instance().CurrentUserId = 1;
        setUser("demo", "演示用户", "0");
        form = std::make_unique<TUlmMainForm>();
    }
    void TearDown() override { form.reset(); }

    static tabledb::Database& database() { return g_installation->tables->dm->Database(); }
    // The first arg call fills both places marked %1, so the ID also serves as the Index. The
    // three strings are then filled in by one call, so a percent sign in the URL is not taken for
    // another placeholder.
    static void addPaneModule(int id, const char* name, const char* title, const QString& url)
    {
        database().executeScript(
            QStringLiteral("insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, "
                           "Active, StartupIndex, ModuleType, ExtProps, BizCategory, \"Index\", ImageIndex, ToolBarIndex, "
                           "\"Group\", VisibleFilter, EnabledFilter, ActionType, ActionName, FrameCanShare, "
                           "FrameClassName, Version) values (%1, 'SYS_SET', '%2', '%3', '', 0, '%4', 1, 0, 1, '', '', "
                           "%1, 0, 0, 'Z', '', '', 0, '', 0, '', 0)")
                .arg(id)
                .arg(QLatin1String(name), QString::fromUtf8(title), url));
    }
    // Changes user 1, which the seeded installation must contain. The profile is stored first and
    // then read back as the current one, so the table and the session agree.
    static void setUser(const char* userName, const char* name, const char* userType)
    {
        TZarnUserHelper& users = *AppServices::Current()->users;
        auto profile = users.GetUserProfile(1);
        profile->userName = QString::fromUtf8(userName);
        profile->name = QString::fromUtf8(name);
        profile->userType = QString::fromUtf8(userType);
        users.UpdateUser(1, *profile);
        users.SetCurrentUserProfile(users.GetUserProfile(1));
    }
    // The zero margin makes the page exactly as high as its div, which lets a test work out the
    // expected pane height from the number it passes. The title matters too: a pane hides a page
    // whose title is not the expected one.
    static QString page(const char* title, int height)
    {
        return QStringLiteral("<html><head><title>%1</title></head><body style='margin:0'>"
                              "<div style='height:%2px'>x</div></body></html>")
            .arg(QString::fromUtf8(title))
            .arg(height);
    }
    // Counts the requests of both panes together and accepts more than asked for, so it says
    // nothing about which pane asked first.
    bool waitForRequests(int count)
    {
        return QTest::qWaitFor([&] { return server.Requests().size() >= count; }, kWaitMs);
    }

    // Declared before the form, so it is destroyed after it and the panes never outlive their
    // server.
    RecordingHttpServer server;
    std::unique_ptr<TUlmMainForm> form;
};

} // namespace

TEST_F(UlmMainFormTest, StatusTextsGiveTheirSuffix)
{
    // An empty or unknown status counts as online: "something" gives the same suffix as "chat".
    // Only "offline" turns Online off.
    struct Case {
        const char* status;
        const char* suffix;
        bool online;
    } const cases[] = {
        {"chat", " [联机]", true},  {"away", " [离开]", true},    {"xa", " [隐身]", true},
        {"dnd", " [忙碌]", true},   {"offline", " [脱机]", false}, {"", " [联机]", true},
        {"something", " [联机]", true},
    };
    form->ShowMainWindow();
    EXPECT_EQ(form->btnNickName()->text(), QStringLiteral("演示用户 [脱机]"));
    EXPECT_EQ(form->StatusPanel0()->text(), QStringLiteral("登录用户:  demo - 演示用户"));
    EXPECT_TRUE(form->StsTimer()->isActive());
    EXPECT_EQ(form->StsTimer()->interval(), 1000);
    QString status;
    // The callback reads the local variable each time, so assigning it in the loop decides what
    // the next tick sees.
    form->OnGetStatusText = [&status](QString& text) { text = status; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        status = QString::fromUtf8(c.status);
        const int width = form->btnNickName()->width();
        // Called directly, so the test need not wait for the one-second interval.
        form->StsTimerTimer();
        EXPECT_EQ(form->btnNickName()->text(), QStringLiteral("演示用户") + QString::fromUtf8(c.suffix));
        EXPECT_EQ(form->Online, c.online);
        EXPECT_GE(form->btnNickName()->width(), width);  // never shrinks
    }
    form->hide();
}

// Each call is noted as show|status|priority, so tag 0 gives "|联机|1" with an empty show, and tag 1
// gives "chat||1" with an empty status. Invisibility has a callback of its own and changes the
// caption at once, without a timer tick.
TEST_F(UlmMainFormTest, PresenceMenuCallsTheSessionByTag)
{
    QStringList calls;
    form->OnSetPresence = [&calls](const QString& show, const QString& status, int priority) {
        calls << show + QLatin1Char('|') + status + QLatin1Char('|') + QString::number(priority);
    };
    int invisible = 0;
    form->OnSetInvisible = [&invisible] { ++invisible; };
    for (int tag = 0; tag <= 4; ++tag)
        form->PresenceItemClick(tag);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("|联机|1"), QStringLiteral("chat||1"), QStringLiteral("away|离开|1"),
                                  QStringLiteral("xa|离开|1"), QStringLiteral("dnd|忙碌|1")}));
    form->InvisibleItemClick();
    EXPECT_EQ(form->btnNickName()->text(), QStringLiteral("演示用户 [隐身]"));
    EXPECT_EQ(invisible, 1);

    // The menu's items show only while online.
    for (bool online : {false, true}) {
        // Offline comes first, so the second pass also proves that hidden items come back.
        form->Online = online;
        // Emitting the signal by hand updates the items without popping up a menu that would then
        // have to be closed.
        emit form->popState()->aboutToShow();
        for (QAction* action : form->popState()->actions())
            EXPECT_EQ(action->isVisible(), online) << action->text().toStdString();
    }
}

// Positions count from 1, so position 13 is character 12 of ConditionBits. Type 4 turns it to '0';
// the type 1 pass after it shows that the bit is set again on the next login.
TEST_F(UlmMainFormTest, UserTypeFourClearsConditionPositionThirteen)
{
    for (const char* type : {"0", "4", "1"}) {
        SCOPED_TRACE(type);
        setUser("demo", "演示用户", type);
        form->RefreshAfterLogin({13});
        // Must be fatal, since the next line indexes the string.
        ASSERT_GE(form->ConditionBits.size(), 13);
        EXPECT_EQ(form->ConditionBits[12], QLatin1Char(QLatin1String(type) == QLatin1String("4") ? '0' : '1'));
    }
}

TEST_F(UlmMainFormTest, PanesPostTheLoginAndFitTheirPage)
{
    server.SetPage("/search", page("搜索", 40));
    server.SetPage("/ad", page("公告", 90));
    setUser("wang x&y", "王", "0");
    // Written and then loaded again before the login, so that the regionId field of the posts has
    // a value to carry.
    TZarnSytemConfig::Instance()->WriteValue(0, QStringLiteral("SYSTEM"), QStringLiteral("REGIONID"), QStringLiteral("11"));
    TZarnSytemConfig::Instance()->Load();
    form->show();
    form->RefreshAfterLogin();
    ASSERT_TRUE(waitForRequests(2));
    for (const auto& request : server.Requests()) {
        SCOPED_TRACE(request.path.toStdString());
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
        // Form encoding turns the space into a plus and the ampersand into %26, otherwise the name
        // would end at "x" and start a new field. The password's value is left unchecked.
        EXPECT_TRUE(request.body.startsWith("loginName=wang+x%26y&loginPassword=")) << request.body.toStdString();
        EXPECT_TRUE(request.body.endsWith("&regionId=11"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pnlSearch()->isVisible() && form->pnlAdcolumn()->isVisible(); },
                                kWaitMs));
    // The pane is 2 pixels higher than its page: 90 gives 92 here, and 40 gives 42 for the search
    // pane. The height is waited for because it follows the loaded page, not the moment the pane
    // appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pnlAdcolumn()->height() == 92; }, kWaitMs))
        << form->pnlAdcolumn()->height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->pnlSearch()->height() == 42; }, kWaitMs));
    // The search pane stays the lowest.
    EXPECT_GT(form->pnlSearch()->y(), form->pnlAdcolumn()->y());
    form->ShowMainWindow();
    SaveShot(form.get(), "ulm-main-form");
}

// Each GBK character becomes two escaped bytes, whereas UTF-8 would give three and start with %E5.
// The closing ampersand in the expected text shows that nothing follows the name. One request is
// enough, as either pane posts the login.
TEST_F(UlmMainFormTest, AChineseNameIsSentByteByByte)
{
    server.SetPage("/search", page("搜索", 10));
    server.SetPage("/ad", page("公告", 10));
    setUser("张三", "张三", "0");
    form->RefreshAfterLogin();
    ASSERT_TRUE(waitForRequests(1));
    // GBK bytes of 张三: D5 C5 C8 FD.
    EXPECT_TRUE(server.Requests().first().body.startsWith("loginName=%D5%C5%C8%FD&"))
        << server.Requests().first().body.toStdString();
}

TEST_F(UlmMainFormTest, APageWithAnotherTitleHides)
{
    server.SetPage("/search", page("搜索", 10));
    server.SetPage("/ad", page("出错了", 10));
    form->show();
    form->RefreshAfterLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pnlSearch()->isVisible(); }, kWaitMs));
    // Waiting for the title proves that the page has arrived. Without it the pane could be hidden
    // merely because nothing had loaded yet, and the check below would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->pnlAdcolumn()->View()->title() == QStringLiteral("出错了"); }, kWaitMs));
    EXPECT_FALSE(form->pnlAdcolumn()->isVisible());
}

TEST_F(UlmMainFormTest, MissingOrInactivePaneModulesHideTheirPane)
{
    // The services are created anew after this update so that they see the inactive row, and the
    // form is then rebuilt on them. The next SetUp inserts the row afresh, so the change does not
    // spread.
    database().executeScript(QStringLiteral("update Module set Active=0 where ModuleName='COMMON_SEARCH'"));
    AppServices::Release();
    AppServices::Create();
    TZarnGlobals::Instance().CurrentUserId = 1;
    form = std::make_unique<TUlmMainForm>();
    server.SetPage("/ad", page("公告", 10));
    form->show();
    form->RefreshAfterLogin();
    // Only the column pane should ask. Its request shows that loading has begun, which gives the
    // zero count for the search page a meaning.
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.CountOf("/search"), 0);
    EXPECT_FALSE(form->pnlSearch()->isVisible());
}

// Status 307 tells a browser to repeat the same method and body, so a POST would carry the login
// along. The target is the same recording server under the name localhost, which makes it another
// host while its requests can still be read.
TEST_F(UlmMainFormTest, NoFieldsGoToAnUnlistedHost)
{
    // The pane's own host may have the fields; a redirect that would post
    // them again to another host gets a plain request.
    server.SetRedirect("/search", 307, server.Url(QStringLiteral("/elsewhere"), QStringLiteral("localhost")));
    server.SetPage("/elsewhere", page("搜索", 10));
    server.SetPage("/ad", page("公告", 10));
    form->RefreshAfterLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf("/elsewhere") > 0; }, kWaitMs));
    // The request to /search may rightly hold the fields, so only the redirected one is examined.
    for (const auto& request : server.Requests())
        if (request.path == "/elsewhere") {
            EXPECT_EQ(request.method, "GET");
            EXPECT_TRUE(request.body.isEmpty());
        }
}

// One pane starts shown and the other hidden, so leaving the compact layout must restore each
// state and not just show both. The checks use isHidden because the form itself is never shown,
// and isVisible would be false for both panes.
TEST_F(UlmMainFormTest, CompactLayoutRemembersThePanes)
{
    form->pnlSearch()->show();
    form->pnlAdcolumn()->hide();
    form->SetCompactLayout(true);
    EXPECT_TRUE(form->pnlSearch()->isHidden());
    EXPECT_TRUE(form->pnlAdcolumn()->isHidden());
    form->SetCompactLayout(false);
    EXPECT_FALSE(form->pnlSearch()->isHidden());
    EXPECT_TRUE(form->pnlAdcolumn()->isHidden());
}

TEST_F(UlmMainFormTest, CopyDataOpensAChatInTheContactList)
{
    form->RefreshAfterLogin({1});
    auto* page = new QWidget;
    form->pageCategory()->addTab(page, QStringLiteral("消息"));
    auto* holder = new QWidget(page);
    // Sits one level deeper in the tab than the second window, yet it is the one expected to get
    // the chat.
    auto* first = new StandInRosterWindow(holder);
    auto* second = new StandInRosterWindow(page);

    // An empty text must open nothing: the list checked below holds the one address only.
    form->WMCOPYDATA(QString());
    form->WMCOPYDATA(QStringLiteral("wang@im.example.com"));
    // Posted, not sent: it arrives through the event loop.
    EXPECT_TRUE(first->chats.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->chats.isEmpty(); }, kWaitMs));
    EXPECT_EQ(first->chats, QStringList{QStringLiteral("wang@im.example.com")});
    EXPECT_TRUE(second->chats.isEmpty());

    // Without a contact list nothing happens.
    delete page;
    // With the tab and both windows deleted, it is enough that this call returns.
    form->WMCOPYDATA(QStringLiteral("li@im.example.com"));
}

// The logo sheet shows every line whole with the presence button on it:
// the title, the user and company lines and the button, none overlapping.
TEST_F(UlmMainFormTest, TheBannerCutsNoLine)
{
    form->SetUserCaption(QStringLiteral("演示用户(demo)"), QStringLiteral("演示企业"));
    form->ShowMainWindow();
    form->showNormal();
    form->resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    std::vector<QWidget*> parts;
    for (const char* name : {"lblTitle", "lbUserName", "lblCompany", "btnNickName", "btnMenu", "imgLogo"}) {
        SCOPED_TRACE(name);
        // Found by object name, so renaming one of these widgets in the form fails here.
        auto* part = form->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(part->isVisible());
        // Whole: as wide and high as it asks (the presence button's width
        // follows its caption by a rule of its own), and inside the sheet.
        if (part != form->btnNickName())
            EXPECT_GE(part->width(), part->sizeHint().width());
        EXPECT_GE(part->height(), part->minimumSizeHint().height());
        // geometry() is in the parent's coordinates, so it is compared with the parent's own
        // rectangle and not with the window's.
        EXPECT_TRUE(part->parentWidget()->rect().contains(part->geometry()));
        parts.push_back(part);
    }
    // Starting j after i takes each pair once, 15 for the six parts, and never compares a part
    // with itself. Parts that merely touch do not intersect.
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
    form->hide();
}
