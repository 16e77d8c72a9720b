/*
 * Drives browser frames in a real web engine against a local HTTP server that records what it is
 * asked for. A typical test loads a page, runs a script in it and waits for the outcome: a message
 * to the main window, a popup, another request or a close signal. The message bus hook, the
 * message box record and the list of top-level widgets belong to the whole process, so the fixture
 * prepares or clears them round each test. Page work is asynchronous, so tests wait for an effect
 * they can see; where nothing may happen, they wait a short time and then check.
 */
#include "BrowserClasses.h"
#include "MessageBus.h"
#include "RecordingHttpServer.h"
#include "TBrowserCommonFrame.h"
#include "TBrowserPopupFrame.h"
#include "TMessageEventHandler.h"
#include "TPopupBrowserForm.h"
#include "TZarnModule.h"
#include "WebEngineTestSetup.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// An upper limit for one wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 20000;
// Put into a page, this lets a test ask for a new window from inside the page, the way a link or
// button there would.
const QString kOpener = QStringLiteral("<script>function go(p){window.open(p);}</script>");

class BrowserFrameTest : public ::testing::Test {
protected:
    // The engine check comes first and ends the test if it fails, since nothing below can work
    // without the engine.
    void SetUp() override
    {
        ASSERT_TRUE(WebEngineTestPrepared());
        TMessageEventHandler::Instance().InstallAsBusHook();
        // Stands in for the program's main window: it keeps each message sent there, so a test can
        // tell an opened module from an opened popup.
        ipc::MessageBus::Instance().Register(&mainWindow, [this](const ipc::BusMessage& message) {
            received.push_back(message);
            return qint64(0);
        });
        // A box shown in an earlier test would otherwise satisfy a wait for LastShown at once.
        ZarnMessageBox::ClearLastShown();
        tabPage.resize(800, 600);
        // A child widget is visible only while its parent is, so the tab page must be shown before
        // a frame in it.
        tabPage.show();
    }

    // The frame goes first because a reused popup is destroyed with it; the loop then deletes the
    // popups that are still there. Without this, popups() in the next test would count them as
    // well.
    void TearDown() override
    {
        frame.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupBrowserForm*>(widget))
                delete widget;
        // An empty function takes the hook off the bus again.
        ipc::MessageBus::Instance().SetHook({});
    }

    // A browser module page in a tab, on `path` of the server.
    void openFrame(const QString& path, const QString& extProps = QString())
    {
        module.ModuleName = QStringLiteral("WEB");
        module.URL = server.Url(path);
        module.ExtProps = extProps;
        frame = std::make_unique<TBrowserCommonFrame>(&tabPage);
        frame->SetModule(&module);
        frame->SetMainWindow(&mainWindow);
        frame->resize(800, 600);
        frame->show();
        // The spy must exist before SetActive starts the navigation, or the signal could come
        // unseen.
        QSignalSpy loaded(frame.get(), &TZarnBrowserFrame::documentCompleted);
        frame->SetActive(true);
        ASSERT_TRUE(loaded.wait(kWaitMs));
    }

    // runJavaScript returns before the script has run, so a caller has to wait for the script's
    // effect.
    static void runScript(TZarnBrowserFrame* target, const QString& script)
    {
        target->wbMain()->page()->runJavaScript(script);
    }

    // Searches the top-level widgets of the process and not the frame, so it also finds popups
    // that are hidden or that the frame does not keep.
    static std::vector<TPopupBrowserForm*> popups()
    {
        std::vector<TPopupBrowserForm*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<TPopupBrowserForm*>(widget))
                found.push_back(popup);
        return found;
    }

    // The one popup once its page has loaded.
    static TPopupBrowserForm* loadedPopup()
    {
        TPopupBrowserForm* popup = nullptr;
        // The search is repeated at each poll, so a popup that is replaced or deleted meanwhile is
        // not kept. Two popups count as a failure just like none: the wait runs out and the result
        // is null.
        const bool shown = QTest::qWaitFor(
            [&] {
                const auto found = popups();
                popup = found.size() == 1 ? found.front() : nullptr;
                return popup && popup->isVisible() && popup->Frame() && popup->Frame()->DocumentComplete();
            },
            kWaitMs);
        return shown ? popup : nullptr;
    }

    // The path alone is compared because the server's port differs from run to run.
    static QString pagePath(TZarnBrowserFrame* target) { return target->wbMain()->page()->url().path(); }

    // A page (`html` and a go(path) that opens a new window) asks for `path`
    // in a new window.
    void openFromPage(const QString& extProps, const QString& path, const QString& html = QString())
    {
        // The page must be set before the frame loads it; otherwise the server answers with its
        // default page, which has no go().
        server.SetPage("/opener", html + kOpener);
        openFrame(QStringLiteral("/opener"), extProps);
        runScript(frame.get(), QStringLiteral("go('%1')").arg(path));
    }

    RecordingHttpServer server;
    QWidget mainWindow;
    QWidget tabPage;
    TZarnModule module;
    // Declared after tabPage, its Qt parent, so that the frame is destroyed first and the parent
    // does not delete it a second time.
    std::unique_ptr<TBrowserCommonFrame> frame;
    std::vector<ipc::BusMessage> received;
};

// The element in the opening page turns the request for a new window into a message to the main
// window, with the module name in lParam. The address that was asked for is not fetched at all.
TEST_F(BrowserFrameTest, APageElementZarnModuleNameOpensThatModule)
{
    openFromPage(QString(), QStringLiteral("/target"), QStringLiteral("<input id=\"ZarnModuleName\" value=\"M1\">"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, kWaitMs));
    EXPECT_EQ(received.front().message, ipc::kOpenModuleMessage);
    EXPECT_EQ(received.front().wParam, 0);
    EXPECT_EQ(received.front().lParam.toString(), QStringLiteral("M1"));
    // That something does not happen cannot be waited for, so a popup or a request gets 300 ms to
    // turn up before the checks.
    QTest::qWait(300);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(server.CountOf("/target"), 0);
}

// An empty ZarnModuleName counts as absent. OpenModuleName is then used, and it is found inside
// another element too.
TEST_F(BrowserFrameTest, OpenModuleNameServesWhenZarnModuleNameIsEmpty)
{
    openFromPage(QString(), QStringLiteral("/target"),
                 QStringLiteral("<input id=\"ZarnModuleName\" value=\"\"><div>"
                                "<input id=\"OpenModuleName\" value=\"M2\"></div>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, kWaitMs));
    EXPECT_EQ(received.front().lParam.toString(), QStringLiteral("M2"));
}

// Activation is what sends the request, so the fields are added before it. The space becomes a
// plus sign, and 中 is sent as its GBK bytes D6 D0, each escaped.
TEST_F(BrowserFrameTest, FormFieldsArePostedGbkEncoded)
{
    module.URL = server.Url(QStringLiteral("/post"));
    frame = std::make_unique<TBrowserCommonFrame>(&tabPage);
    frame->SetModule(&module);
    frame->AddPostField(QStringLiteral("p"), QStringLiteral("x y"));
    frame->AddPostField(QStringLiteral("q"), QStringLiteral("中"));
    frame->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf("/post") == 1; }, kWaitMs));
    const RecordingHttpServer::Request& request = server.Requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "p=x+y&q=%D6%D0");
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
}

// Both names reach the same server, so the host name alone decides. The navigation still takes
// place, but as a GET with an empty body.
TEST_F(BrowserFrameTest, FormFieldsGoOnlyToConfiguredHosts)
{
    // The module names the server as "localhost"; the frame is sent to
    // 127.0.0.1, which no configuration names.
    module.URL = server.Url(QStringLiteral("/post"), QStringLiteral("localhost"));
    auto plain = std::make_unique<TZarnBrowserFrame>(&tabPage);
    plain->SetModule(&module);
    // An address set after the module takes the place of the module's own.
    plain->SetURL(server.Url(QStringLiteral("/elsewhere")));
    plain->AddPostField(QStringLiteral("password"), QStringLiteral("secret"));
    plain->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf("/elsewhere") == 1; }, kWaitMs));
    EXPECT_EQ(server.Requests().front().method, "GET");
    EXPECT_TRUE(server.Requests().front().body.isEmpty());
}

// Status 307 and 308 tell a browser to repeat the method and the body at the new address. The
// frame does so only if the new host is a configured one; otherwise the target is fetched by GET
// without the fields.
TEST_F(BrowserFrameTest, ARedirectThatKeepsTheMethodSendsTheFieldsAgain)
{
    struct Case {
        int status;
        const char* targetHost;  // the module and the first address are on 127.0.0.1
        QByteArray method;
        QByteArray body;
    } cases[] = {
        {307, "127.0.0.1", "POST", "p=x+y"},
        {308, "127.0.0.1", "POST", "p=x+y"},
        // A host no configuration names gets the page without the fields.
        {307, "localhost", "GET", ""},
        {308, "localhost", "GET", ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.status).arg(QLatin1String(c.targetHost)).toStdString());
        // The server's record grows over all rounds, so each round has its own paths, such as
        // /start0 and /target0, and its counts start at zero.
        const QByteArray start = "/start" + QByteArray::number(round);
        const QByteArray target = "/target" + QByteArray::number(round);
        ++round;
        server.SetRedirect(start, c.status,
                           server.Url(QString::fromLatin1(target), QString::fromLatin1(c.targetHost)));
        module.URL = server.Url(QString::fromLatin1(start));
        frame = std::make_unique<TBrowserCommonFrame>(&tabPage);
        frame->SetModule(&module);
        frame->AddPostField(QStringLiteral("p"), QStringLiteral("x y"));
        frame->SetActive(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf(target) == 1; }, kWaitMs));
        // Requests are picked by path because the record still holds those of earlier rounds.
        for (const RecordingHttpServer::Request& request : server.Requests()) {
            if (request.path == start) {
                EXPECT_EQ(request.method, "POST");
                EXPECT_EQ(request.body, "p=x+y");
            } else if (request.path == target) {
                EXPECT_EQ(request.method, c.method);
                EXPECT_EQ(request.body, c.body);
            }
        }
        frame.reset();
    }
}

// The navigation hangs on the change from inactive to active: a second SetActive(true) leaves the
// count at 1, while switching off and on again loads the page anew and makes it 2. Switching off
// also takes the frame's entry out of the message hook.
TEST_F(BrowserFrameTest, ActivatingAnActiveFrameDoesNotNavigateAgain)
{
    openFrame(QStringLiteral("/page"));
    frame->SetActive(true);
    QTest::qWait(500);
    EXPECT_EQ(server.CountOf("/page"), 1);
    frame->SetActive(false);
    EXPECT_FALSE(TMessageEventHandler::Instance().IsRegistered(ipc::MessageBus::IdOf(frame->wbMain())));
    QSignalSpy loaded(frame.get(), &TZarnBrowserFrame::documentCompleted);
    frame->SetActive(true);
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(server.CountOf("/page"), 2);
}

// A page in a tab cannot close the tab itself. Its window.close() makes the frame inactive,
// removes its hook entry and emits closeRequested, which leaves the closing to the host.
TEST_F(BrowserFrameTest, WindowCloseInATabAsksTheHostToClose)
{
    openFrame(QStringLiteral("/closer"));
    EXPECT_TRUE(TMessageEventHandler::Instance().IsRegistered(ipc::MessageBus::IdOf(frame->wbMain())));
    QSignalSpy closing(frame.get(), &TZarnCustomFrame::closeRequested);
    runScript(frame.get(), QStringLiteral("window.close()"));
    ASSERT_TRUE(closing.wait(kWaitMs));
    EXPECT_FALSE(frame->Active());
    EXPECT_FALSE(TMessageEventHandler::Instance().IsRegistered(ipc::MessageBus::IdOf(frame->wbMain())));
}

// The options are split at commas, and the part before the first comma is empty here. Then come
// bits 4, width 700, height 400, left -10, top 20 and a title. The title element in the page wins
// over the one in the options, and the blanks round it are dropped.
TEST_F(BrowserFrameTest, PopupTakesTitleSizeAndPlaceFromTheOptions)
{
    server.SetPage("/popup", QStringLiteral("<p>popup</p>"));
    openFromPage(QStringLiteral(",4,700,400,-10,20,备用标题"), QStringLiteral("/popup"),
                 QStringLiteral("<input id=\"ZarnWindowTitle\" value=\" 弹窗标题 \">"));
    TPopupBrowserForm* popup = loadedPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("弹窗标题"));
    EXPECT_EQ(popup->size(), QSize(700, 400));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // A negative left is counted from the right edge: on a screen 1024 wide, 1024 - 700 - 10 gives
    // 314. The positive top is used as it stands.
    EXPECT_EQ(popup->pos(), QPoint(screen.width() - 700 - 10, 20));
    EXPECT_FALSE(popup->Frame()->pnlTitle()->isVisible());
    EXPECT_EQ(pagePath(popup->Frame()), QStringLiteral("/popup"));
    EXPECT_EQ(popup->Frame()->GetMainWindow(), &mainWindow);
    EXPECT_TRUE(received.empty());

    // The page in the popup closes its window: the popup goes and, with
    // option bit 2, the opening frame reloads.
    QPointer<TPopupBrowserForm> watched(popup);
    // The QPointer turns null when the popup is deleted, so the wait proves that the popup is
    // destroyed and not just hidden.
    runScript(popup->Frame(), QStringLiteral("window.close()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf("/opener") == 2; }, kWaitMs));
}

// Bits 1 maximize the popup. The server's default page has no title element, so the title comes
// from the options.
TEST_F(BrowserFrameTest, PopupTitleFromTheOptionsAndMaximized)
{
    openFromPage(QStringLiteral(",1,,,,,备用标题"), QStringLiteral("/popup"));
    TPopupBrowserForm* popup = loadedPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("备用标题"));
    EXPECT_TRUE(popup->windowState() & Qt::WindowMaximized);
    // Without option bit 2 closing the popup does not reload the opener.
    QPointer<TPopupBrowserForm> watched(popup);
    popup->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, kWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(server.CountOf("/opener"), 1);
}

// With bits 24, that is 16 + 8, the frame keeps one popup and puts later pages into it after
// asking. No leaves the old page in place.
TEST_F(BrowserFrameTest, AReusedPopupAsksBeforeItsPageIsReplaced)
{
    openFromPage(QStringLiteral(",24"), QStringLiteral("/p1"));
    TPopupBrowserForm* popup = loadedPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(frame->SharedPopup(), popup);

    // The answer is set before the script runs, because the question comes up while the request
    // for the window is handled.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    runScript(frame.get(), QStringLiteral("go('/p2')"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZarnMessageBox::LastShown().has_value(); }, kWaitMs));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("您已经打开一个窗口，如果打开新的窗口将关闭原来的窗口。\r\n是否继续打开新窗口？"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统提示"));
    QTest::qWait(300);
    EXPECT_EQ(popups().size(), 1u);
    EXPECT_EQ(pagePath(popup->Frame()), QStringLiteral("/p1"));

    // Yes: the one popup now shows the new page.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    runScript(frame.get(), QStringLiteral("go('/p3')"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The popup is fetched from the frame at each poll, so the check does not rest on the
            // pointer taken before.
            TPopupBrowserForm* shared = frame->SharedPopup();
            return shared && shared->isVisible() && pagePath(shared->Frame()) == QStringLiteral("/p3");
        },
        kWaitMs));
    EXPECT_EQ(popups().size(), 1u);

    // Closing keeps the reused popup; it goes with its frame.
    popup = frame->SharedPopup();
    QPointer<TPopupBrowserForm> watched(popup);
    // Here close() only hides the popup, unlike one that is not reused, which is deleted on
    // closing.
    popup->close();
    QTest::qWait(100);
    EXPECT_FALSE(watched.isNull());
    frame.reset();
    EXPECT_TRUE(watched.isNull());
}

// Bits 256 choose the sliding popup. The test does not use loadedPopup(), because it looks at the
// window as soon as it is visible, before its frame is active.
TEST_F(BrowserFrameTest, ASlidingPopupComesInFromTheTaskbarEdgeOnceLoaded)
{
    openFromPage(QStringLiteral(",256,300,200"), QStringLiteral("/note"));
    TPopupBrowserForm* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups().size() == 1 && (popup = popups().front())->isVisible(); },
                                kWaitMs));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(popup->Edge(), TPopupBrowserForm::Bottom);
    EXPECT_EQ(popup->size(), QSize(300, 200));
    // The window keeps 2 pixels from the right edge: 1024 - 300 - 2 gives 722 on a screen 1024
    // wide.
    EXPECT_EQ(popup->x(), screen.width() - 302);
    EXPECT_FALSE(popup->Frame()->Active());
    // Timer1 moves the window, so its end marks the end of the slide, and by then the page must be
    // complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->Timer1()->isActive(); }, kWaitMs));
    EXPECT_TRUE(popup->Frame()->DocumentComplete());
    // Together the two checks allow two positions. With the taskbar at 728, y must be 528 or 529,
    // so the lower edge of the window meets the taskbar to within a pixel.
    EXPECT_LT(popup->y() + 200 - 2, popup->Taskbar().top);
    EXPECT_GE(popup->y() + 200 - 2, popup->Taskbar().top - 2);
}

// Registration has to come before a frame can be made by name. The popup's own frame class is left
// out of the registry, so it cannot be created this way.
TEST(BrowserClasses, RegisteredByName)
{
    RegisterBrowserClasses();
    for (const char* name : {"TZarnBrowserFrame", "TBrowserCommonFrame", "TServiceSiteFrame", "TBrowserUlmFrame",
                             "TServiceOnlineFrame", "TServiceTodayFrame"})
        EXPECT_TRUE(ZarnClassRegistry::Instance().IsRegistered(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(ZarnClassRegistry::Instance().IsRegistered(QStringLiteral("TBrowserPopupFrame")));
    std::unique_ptr<QWidget> common(CreateFrameByClassName(QString(), nullptr, QStringLiteral("TBrowserCommonFrame")));
    EXPECT_NE(dynamic_cast<TBrowserCommonFrame*>(common.get()), nullptr);
}

} // namespace
