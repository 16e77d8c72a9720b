// The main window on a seeded database: navigation from the registry,
// condition bits, opening by kind and the close protocol.
#include "MessageBus.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "FloatingControlHost.h"
#include "ShellFixture.h"
#include "TSystemPrefsFrame.h"
#include "TZarnMainForm.h"
#include "TZarnSystemConfigForm.h"
#include "ZarnPropertyGrid.h"
#include "ZarnSkin.h"
#include "TZarnModuleHelper.h"
#include "TableDatabase.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolBox>
#include <QTest>
#include <QToolButton>
#include "TrayWatch.h"
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// The process's install root (the main window's icons live there).
class ProcessRoot : public ::testing::Environment {
public:
    // GoogleTest runs this once, before the first test of the process. The variable is set first
    // because the next line already asks TZarnGlobals for a folder.
    void SetUp() override
    {
        qputenv("ZARN_ROOT", dir.path().toLocal8Bit());
        // QFile::open creates files but no folders, so icon16 has to exist before writeIcon puts
        // anything there. mkpath also creates the parents and succeeds when the folder is already
        // present.
        QDir().mkpath(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    }
    // Lives as long as the environment object, so the root is shared by the tests of the process.
    // A file that one test leaves behind is seen by the next, which is why tests remove what they
    // write to the program's folder.
    QTemporaryDir dir;
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may delete the pointer.
ProcessRoot* const g_processRoot = static_cast<ProcessRoot*>(::testing::AddGlobalTestEnvironment(new ProcessRoot));

void writeIcon(const QString& name)
{
    // The content is not a real bitmap. That is enough for the deletion test, which only asks
    // whether the file exists.
    QFile file(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16/") + name);
    file.open(QIODevice::WriteOnly);
    file.write("icon");
}

// A page whose close answer the test sets.
class AnsweringFrame : public TZarnCustomFrame {
public:
    using TZarnCustomFrame::TZarnCustomFrame;
    // Static, because the form creates the frames through the class registry and a test has no
    // frame in hand when it picks the answer. One value serves all frames, and it survives from
    // test to test, so SetUp sets it back to fcaFree.
    static inline FrameCloseAction answer = fcaFree;
    static inline int activations = 0;
    // Counts the close questions over all frames since it was last zeroed. A test that reads it
    // must zero it just before the close it measures.
    static inline int queried = 0;
    void Activated() override { ++activations; }
    // The answer goes back through the reference parameter. The sender and the flag are ignored,
    // so the result depends on `answer` alone.
    void QueryClose(QObject*, FrameCloseAction& action, bool) override
    {
        ++queried;
        action = answer;
    }
};

// Each test gets a fresh database, configuration, helper and form. SetUp does not load the modules
// into the window: a test may still change the tables with a script and then calls
// RefreshAfterLogin, which builds navigation and start pages from them.
class MainFormTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The registered name must match the FrameClassName written by the script below, because
        // the form finds the factory by that text. The factory passes the owner on as the frame's
        // parent.
        ZarnClassRegistry::Instance().Register(QStringLiteral("TAnsweringFrame"),
                                               [](QWidget* owner) { return new AnsweringFrame(owner); });
        // M_LEDGER_IMPORT is left out on purpose: it keeps a frame class that is not registered,
        // which OpeningByCodeAndByKind needs. The filter '0010' has its 1 in the third place, so
        // M_VAT reacts to condition bit 3.
        dm->Database().executeScript(QStringLiteral(
            "update Module set FrameClassName='TAnsweringFrame' where ActionType=1 and ModuleName<>'M_LEDGER_IMPORT';"
            "update Module set VisibleFilter='0010' where ModuleName='M_VAT';"));
        // An earlier test may have ended with another answer, since the value is static.
        AnsweringFrame::answer = fcaFree;
        // Both singletons are in place before the form is constructed, so the form finds this
        // test's configuration and helper and not those of a previous test.
        TZarnSytemConfig::SetInstance(config.get());
        helper = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(helper.get());
        form = std::make_unique<TZarnMainForm>();
    }
    // The form goes first, while the helper and the configuration it works with still exist. The
    // instance pointers are then cleared because the objects behind them die with the fixture.
    void TearDown() override
    {
        form.reset();
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
    }
    // An unknown name gives -1 and not a null access: FindModule answers with an entry whose
    // ArrayIndex is -1, as the deletion test checks. A misspelt name therefore shows up as a wrong
    // index.
    int indexOf(const char* name) { return helper->FindModule(QLatin1String(name))->ArrayIndex; }

    // Declared before the form, so that even without TearDown the reverse order of destruction
    // would delete the form first.
    std::unique_ptr<TZarnModuleHelper> helper;
    std::unique_ptr<TZarnMainForm> form;
};

} // namespace

TEST_F(MainFormTest, NavigationMenusAndToolBarComeFromTheRegistry)
{
    form->RefreshAfterLogin();
    // The seeded categories: 税务申报, 财务报表, 系统管理 and 即时通讯.
    ASSERT_EQ(form->pageCategory()->count(), 4);
    EXPECT_EQ(form->pageCategory()->tabText(0), QStringLiteral("税务申报"));
    EXPECT_EQ(form->pageCategory()->tabText(3), QStringLiteral("即时通讯"));
    // A category page holds a tool box with one item for each group; the first category has two.
    auto* bar = form->pageCategory()->widget(0)->findChild<QToolBox*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->itemText(0), QStringLiteral("申报表"));
    // Navigation buttons are found by object name, which is "navItem_" followed by the module's
    // name.
    EXPECT_NE(form->findChild<QToolButton*>(QStringLiteral("navItem_M_EIT_ANNUAL")), nullptr);

    QStringList menus;
    for (QAction* a : form->dxBarPopupMainMenu()->actions())
        menus << a->text();
    // Only the first four entries are compared by position, since others follow them. The help
    // site entry is checked for presence only.
    EXPECT_EQ(menus.mid(0, 4), (QStringList{QStringLiteral("申报(&T)"), QStringLiteral("财务(&F)"), QStringLiteral("系统(&S)"),
                                            QStringLiteral("通讯(&I)")}));
    EXPECT_TRUE(menus.contains(QStringLiteral("帮助网站")));

    QStringList tools;
    for (QAction* a : form->barBtTool()->actions())
        tools << a->text();
    // The whole list is compared, so both an extra button and a changed order fail here.
    EXPECT_EQ(tools, (QStringList{QStringLiteral("企业所得税年度申报"), QStringLiteral("资产负债表"),
                                  QStringLiteral("纳税人账户管理"), QStringLiteral("退出系统")}));
}

TEST_F(MainFormTest, ConditionBitsHideAndShowModules)
{
    // Bits are counted from 1 and the text grows as needed: setting bit 3 in an empty text pads it
    // with zeros to "001".
    form->SetConditionBit(3, true);
    EXPECT_EQ(form->ConditionBits, QStringLiteral("001"));
    // Clearing a bit beyond the end must not lengthen the text. Bit 9 of "001" already counts as
    // off.
    form->SetConditionBit(9, false);
    EXPECT_EQ(form->ConditionBits, QStringLiteral("001"));
    form->RefreshAfterLogin();
    // Bit 3 is on and the filter '0010' has a 1 in the same place, so the module is hidden. A set
    // bit hides here; it does not reveal.
    EXPECT_FALSE(helper->FindModule(QStringLiteral("M_VAT"))->Visible);
    form->SetConditionBit(3, false);
    // Visibility is worked out during the refresh and not by SetConditionBit, so the change shows
    // only after this second call. It is given 3, the number of the bit just cleared.
    form->RefreshAfterLogin({3});
    EXPECT_TRUE(helper->FindModule(QStringLiteral("M_VAT"))->Visible);
}

TEST_F(MainFormTest, StartModuleOpensAsTheCurrentTab)
{
    form->RefreshAfterLogin();
    const int annual = indexOf("M_EIT_ANNUAL");  // StartupIndex 1
    // The seeded StartupIndex makes the refresh open this module by itself: no OpenModule call is
    // needed, and no other page is opened.
    EXPECT_EQ(form->CurrentModule, annual);
    EXPECT_EQ(form->pagesMain()->count(), 1);
    EXPECT_NE(helper->Module(annual)->Frame, nullptr);
}

TEST_F(MainFormTest, CloseAnswersDecideWhatHappensToThePage)
{
    form->RefreshAfterLogin();
    // This module is not a start module, so the loop decides when its page exists.
    const int quarter = indexOf("M_EIT_QUARTER");
    // One row for each answer: `closed` is what CloseMainPage returns, `frameKept` says whether
    // the module still has its frame, and `tabShown` whether the page is still visible. Hide and
    // detach look the same from here: closed, frame kept, tab gone.
    struct Case {
        FrameCloseAction answer;
        bool closed;
        bool frameKept;
        bool tabShown;
    } cases[] = {
        {fcaKeep, false, true, true},
        {fcaHide, true, true, false},
        {fcaDetach, true, true, false},
        {fcaFree, true, false, false},
    };
    // Every round opens the page at its start and disposes of the frame at its end, so a row does
    // not depend on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        form->OpenModule(quarter, false);
        TZarnModule* module = helper->Module(quarter);
        ASSERT_NE(module->Frame, nullptr);
        // Read after opening and before closing, because the index belongs to the open page and is
        // needed for the checks after the close.
        const int tab = module->TabIndex;
        AnsweringFrame::answer = c.answer;
        EXPECT_EQ(form->CloseMainPage(tab, true, false), c.closed);
        EXPECT_EQ(module->Frame != nullptr, c.frameKept);
        // The index alone proves nothing after a close, since another page may have moved into it.
        // The count is checked first, then the frame, then visibility, and last that the page at
        // this index really contains this module's frame. If the tab was 1 and only one page is
        // left, 1 < 1 is false and the rest is not evaluated.
        const bool shown = tab < form->pagesMain()->count() &&
                           helper->Module(quarter)->Frame && form->pagesMain()->isTabVisible(tab) &&
                           form->pagesMain()->widget(tab)->isAncestorOf(helper->Module(quarter)->Frame);
        EXPECT_EQ(shown, c.tabShown);
        // Needed before the clean-up below: with fcaKeep still set, CloseModuleByIndex would be
        // refused.
        AnsweringFrame::answer = fcaFree;
        // After fcaKeep the page was never closed, so there is nothing to reopen. After fcaFree
        // there is no frame left to compare.
        if (module->Frame && c.answer != fcaKeep) {
            // Reopening reuses the kept page.
            AnsweringFrame* kept = static_cast<AnsweringFrame*>(module->Frame.data());
            form->OpenModule(quarter, false);
            EXPECT_EQ(module->Frame, kept);
        }
        form->CloseModuleByIndex(quarter);
        // Removes a frame that outlived the close, so that the next round gets a new one. After a
        // close that freed the frame the pointer is null, and deleting null does nothing.
        delete module->Frame.data();
    }
}

TEST_F(MainFormTest, AFramesCloseRequestClosesItsModuleOnce)
{
    form->RefreshAfterLogin();
    const int quarter = indexOf("M_EIT_QUARTER");
    TZarnModule* module = helper->Module(quarter);
    // Hiding keeps the frame alive, which is what lets the second round meet the same frame again.
    AnsweringFrame::answer = fcaHide;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The second round reopens the kept frame, which must not be wired twice.
        form->OpenModule(quarter, false);
        ASSERT_NE(module->Frame, nullptr);
        const int tab = module->TabIndex;
        ASSERT_TRUE(form->pagesMain()->isTabVisible(tab));
        // Zeroed right before the request, so that 1 means exactly one question. A frame connected
        // a second time on reopening would give 2 in round 1.
        AnsweringFrame::queried = 0;
        module->Frame->RequestClose();
        EXPECT_EQ(AnsweringFrame::queried, 1);
        EXPECT_FALSE(form->pagesMain()->isTabVisible(tab));
    }
    // With fcaFree the same request must also clear the module's pointer to the frame, not just
    // hide the tab.
    AnsweringFrame::answer = fcaFree;
    form->OpenModule(quarter, false);
    module->Frame->RequestClose();
    EXPECT_EQ(module->Frame, nullptr);
}

TEST_F(MainFormTest, APageThatKeepsItselfCancelsLogoutSilently)
{
    form->RefreshAfterLogin();
    // The start module's page is already open after the refresh, so one page is there to refuse.
    AnsweringFrame::answer = fcaKeep;
    // Emptied first, so that the later check proves that neither call showed a message.
    ZarnMessageBox::ClearLastShown();
    // CloseAllModules reports a refusal by throwing. Logout, called next, must swallow this
    // exception and stop before it calls OnLogout; an escaping exception would fail the test.
    EXPECT_THROW(form->CloseAllModules(false), TSilentAbort);
    bool loggedOut = false;
    form->OnLogout = [&] { loggedOut = true; };
    form->Logout();
    EXPECT_FALSE(loggedOut);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    // The refused attempt must leave the form in a state from which a later logout works in full,
    // with all pages gone.
    AnsweringFrame::answer = fcaFree;
    form->Logout();
    EXPECT_TRUE(loggedOut);
    EXPECT_EQ(form->pagesMain()->count(), 0);
}

TEST_F(MainFormTest, OpeningByCodeAndByKind)
{
    form->RefreshAfterLogin();
    // The code carries spaces on both sides, which must be trimmed before the lookup. An unknown
    // code then leaves the current page as it is.
    form->OpenModuleByCode(QStringLiteral("  M_BALANCE_SHEET "));
    EXPECT_EQ(form->CurrentModule, indexOf("M_BALANCE_SHEET"));
    form->OpenModuleByCode(QStringLiteral("NO_SUCH_MODULE"));
    EXPECT_EQ(form->CurrentModule, indexOf("M_BALANCE_SHEET"));

    // A frame class nobody registered opens nothing.
    const int before = form->pagesMain()->count();
    form->OpenModule(indexOf("M_LEDGER_IMPORT"), false);
    EXPECT_EQ(form->pagesMain()->count(), before);

    // Kind 0 runs the named action.
    int ran = -1;
    // The handler is bound to the action's name, not to a module. It receives the index of the
    // module that triggered it, so one handler can serve several modules.
    form->SetAction(QStringLiteral("actLogout"), [&](int index) { ran = index; });
    form->OpenModule(indexOf("M_LOGOUT"), false);
    EXPECT_EQ(ran, indexOf("M_LOGOUT"));
}

TEST_F(MainFormTest, SilentModulesGetAHiddenTab)
{
    // Must run before the refresh, which reads StartupIndex. With -1 the page is created at login,
    // but its tab stays hidden until someone opens the module.
    dm->Database().executeScript(QStringLiteral("update Module set StartupIndex=-1 where ModuleName='M_INCOME_STATEMENT'"));
    form->RefreshAfterLogin();
    TZarnModule* income = helper->FindModule(QStringLiteral("M_INCOME_STATEMENT"));
    ASSERT_NE(income->Frame, nullptr);
    EXPECT_FALSE(form->pagesMain()->isTabVisible(income->TabIndex));
    // Opening shows the tab that already exists, so the module's TabIndex must be valid while the
    // tab is still hidden.
    form->OpenModule(income->ArrayIndex, false);
    EXPECT_TRUE(form->pagesMain()->isTabVisible(income->TabIndex));
}

TEST_F(MainFormTest, UserModulesAreDeletedWithTheirIcons)
{
    // ModuleType 3 marks a user module. ImageIndex 120 ties it to the file 120.bmp.
    dm->Database().executeScript(QStringLiteral(
        "update Module set ModuleType=3, ImageIndex=120 where ModuleName='M_INCOME_STATEMENT'"));
    writeIcon(QStringLiteral("120.bmp"));
    // A neighbour that belongs to no deleted module; it shows that only the module's own icon is
    // removed.
    writeIcon(QStringLiteral("121.bmp"));
    form->RefreshAfterLogin();
    const int income = indexOf("M_INCOME_STATEMENT");

    // The answer has to be set before the call, because the question is asked inside
    // DeleteUserModule. After 否 the method returns false and the module stays in the list.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(form->DeleteUserModule(income));
    EXPECT_EQ(helper->Module(income)->ArrayIndex, income);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(form->DeleteUserModule(income));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确定要删除功能“利润表”吗？"));
    // Deletion has to reach three places: the list in memory, where the lookup now gives -1, the
    // database table, and the icon file.
    EXPECT_EQ(helper->FindModule(QStringLiteral("M_INCOME_STATEMENT"))->ArrayIndex, -1);
    EXPECT_FALSE(helper->FindModuleInTable(QStringLiteral("M_INCOME_STATEMENT")));
    const QString icons = TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16/");
    EXPECT_FALSE(QFile::exists(icons + QStringLiteral("120.bmp")));
    EXPECT_TRUE(QFile::exists(icons + QStringLiteral("121.bmp")));
}

// Deleting a user module whose page is open closes its tab with it; the
// other tabs keep their pages.
TEST_F(MainFormTest, DeletingAnOpenUserModuleClosesItsTab)
{
    dm->Database().executeScript(QStringLiteral("update Module set ModuleType=3 where ModuleName='M_INCOME_STATEMENT'"));
    form->RefreshAfterLogin();
    const int income = indexOf("M_INCOME_STATEMENT");
    const int balance = indexOf("M_BALANCE_SHEET");
    // The order matters: the module opened last is the current one, so the test deletes the
    // current page while another one is open.
    form->OpenModule(balance, false);
    form->OpenModule(income, false);
    const int tabs = form->pagesMain()->count();
    ASSERT_EQ(form->CurrentModule, income);
    // Reads the captions afresh on each call, so the same lambda serves before and after the
    // deletion.
    const auto tabCaptions = [&] {
        QStringList captions;
        for (int i = 0; i < form->pagesMain()->count(); ++i)
            captions << form->pagesMain()->tabText(i);
        return captions;
    };
    ASSERT_TRUE(tabCaptions().contains(QStringLiteral("利润表")));

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    ASSERT_TRUE(form->DeleteUserModule(income));
    EXPECT_EQ(form->pagesMain()->count(), tabs - 1);
    EXPECT_FALSE(tabCaptions().contains(QStringLiteral("利润表"))) << tabCaptions().join(QLatin1Char(' ')).toStdString();
    TZarnModule* kept = helper->Module(balance);
    ASSERT_NE(kept->Frame, nullptr);
    // Removing a tab can shift those after it, so the remaining module's TabIndex must still lead
    // to the page that holds its frame.
    EXPECT_EQ(form->pagesMain()->widget(kept->TabIndex)->isAncestorOf(kept->Frame), true);
    EXPECT_NE(form->CurrentModule, income);
}

TEST_F(MainFormTest, PagesOpenModulesByCodeThroughMessage7312)
{
    form->RefreshAfterLogin();
    // The message is addressed to the form through its bus id and carries the code as text, here
    // again with spaces to be trimmed.
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(form.get()), ipc::kOpenModuleMessage, 0,
                                     QStringLiteral("  M_BALANCE_SHEET "));
    // Delivery needs the event loop, so the result is waited for. qWaitFor processes events and
    // returns as soon as the condition holds, or gives up after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CurrentModule == indexOf("M_BALANCE_SHEET"); }, 5000));
}

namespace {
void writeFile(const QString& path, const QByteArray& content)
{
    // Creates the folders on the way, so a test may name a path whose folder does not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT leaves only this function, not the calling test: a failed write is reported, but the
    // test goes on without the file. ASSERT also requires the function to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns an empty text when the resource cannot be opened. An empty sheet is also what "NONE"
// gives, so the skin test first asserts that this text is not empty.
QString builtInSkin()
{
    QFile file(QStringLiteral(":/zarn/skins/OFFICE2007BLUE"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

TEST_F(MainFormTest, TheConfiguredSkinIsAppliedAtCreation)
{
    ASSERT_FALSE(builtInSkin().isEmpty());
    // The style sheet belongs to the application, not to the window. The form created in SetUp has
    // already applied it.
    EXPECT_EQ(qApp->styleSheet(), builtInSkin());
    // A blank key gives the blue skin too.
    config->SetGlobalValue(QStringLiteral("UI.DEFAULTSKINNAME"), QStringLiteral("NONE"));
    // The new form is constructed before the old one is destroyed, so the two overlap for a
    // moment. The skin is read in the constructor, which is why each setting needs a new form.
    form = std::make_unique<TZarnMainForm>();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    config->SetGlobalValue(QStringLiteral("UI.DEFAULTSKINNAME"), QString());
    form = std::make_unique<TZarnMainForm>();
    EXPECT_EQ(qApp->styleSheet(), builtInSkin());
}

TEST_F(MainFormTest, SkinsByName)
{
    const QString bin = TZarnGlobals::Instance().BinFolder();
    writeFile(bin + QStringLiteral("MySkin"), "QWidget { color: #123456; }");
    // This file really exists under the etc folder, so a lookup that followed the path
    // "../etc/Outside" would find it and fail the test. Reduced to "Outside" and looked up in the
    // program's folder, nothing is found.
    writeFile(TZarnGlobals::Instance().EtcFolder() + QStringLiteral("Outside"), "QWidget { color: #654321; }");
    // The rows run in order on one form and build on each other: a name that cannot be loaded
    // leaves the previous sheet in place. "NoSuchSkin" therefore expects the sheet of "MySkin"
    // from the row before it, and moving rows changes what is right.
    struct Case {
        const char* name;
        bool applied;
        QString sheet;  // after the call; "*" = the built-in skin
    } cases[] = {
        {"Office2007Blue", true, QStringLiteral("*")},
        {"NONE", true, QString()},
        {"office2007blue", true, QStringLiteral("*")},
        {"MySkin", true, QStringLiteral("QWidget { color: #123456; }")},
        {"NoSuchSkin", false, QStringLiteral("QWidget { color: #123456; }")},
        // Only the base name counts: the file outside the program's folder is not read.
        {"../etc/Outside", false, QStringLiteral("QWidget { color: #123456; }")},
        {"", true, QString()},
        {"/x/y/../MySkin", true, QStringLiteral("QWidget { color: #123456; }")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form->ApplySkin(QString::fromUtf8(c.name)), c.applied);
        // The star is replaced when comparing, so the table need not hold the long text of the
        // built-in skin.
        EXPECT_EQ(qApp->styleSheet(), c.sheet == QStringLiteral("*") ? builtInSkin() : c.sheet);
    }
    // The program's folder is shared with the tests that follow, so the file must not stay there.
    QFile::remove(bin + QStringLiteral("MySkin"));
}

TEST_F(MainFormTest, ChangeSkinModuleAppliesAndStoresItsSkin)
{
    // Turns a seeded module into one that runs the skin action. For this action the URL column
    // holds the name of the skin, not an address.
    dm->Database().executeScript(QStringLiteral(
        "update Module set ActionType=0, ActionName='actChangeSkin', URL='NONE' where ModuleName='M_HELP_SITE'"));
    form->RefreshAfterLogin();
    const int change = indexOf("M_HELP_SITE");
    form->OpenModule(change, false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.DEFAULTSKINNAME")), QStringLiteral("NONE"));

    // Changed in memory only, on the loaded module, so no refresh is needed. The path is cut to
    // its last part, and that part is what gets stored: "../../Office2007Blue" is saved as
    // "Office2007Blue".
    helper->Module(change)->URL = QStringLiteral("../../Office2007Blue");
    form->OpenModule(change, false);
    EXPECT_EQ(qApp->styleSheet(), builtInSkin());
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.DEFAULTSKINNAME")), QStringLiteral("Office2007Blue"));

    // A skin that cannot be loaded changes neither the look nor the setting.
    helper->Module(change)->URL = QStringLiteral("Missing");
    form->OpenModule(change, false);
    EXPECT_EQ(qApp->styleSheet(), builtInSkin());
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.DEFAULTSKINNAME")), QStringLiteral("Office2007Blue"));
}

namespace {
// Drops `files` onto the navigation bar at `at` (the bar's coordinates).
void dropOn(QWidget* bar, const QPoint& at, const QStringList& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drop);
}
} // namespace

TEST_F(MainFormTest, FilesDroppedOnAUserGroupBecomeUserModules)
{
    // FIN takes dropped files; its group FIN_DATA (CatType 3) takes user
    // modules, FIN_STAT (CatType 1) does not.
    dm->Database().executeScript(QStringLiteral(
        "update Category set CatType=2 where Category='FIN';"
        "update Category set CatType=1 where Category='FIN_STAT';"));
    // The drop positions below come from real widget geometry, so the window needs a size and must
    // be shown.
    form->resize(1000, 700);
    form->show();
    form->RefreshAfterLogin();
    EXPECT_EQ(form->DropTarget(), nullptr);  // the tax page takes none
    TZarnCategory* fin = helper->FindCategory(QStringLiteral("FIN"));
    // Changing the page is what moves the drop target: the form now offers the tool box of the
    // selected category.
    form->pageCategory()->setCurrentIndex(fin->PageIndex);
    auto* bar = qobject_cast<QToolBox*>(form->DropTarget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, fin->NavBar.data());
    EXPECT_TRUE(bar->acceptDrops());

    QTemporaryDir files;
    const QStringList paths{files.filePath(QStringLiteral("年度报告.txt")), files.filePath(QStringLiteral("notes.txt"))};
    for (const QString& path : paths)
        writeFile(path, "text");
    TZarnCategory* data = helper->FindCategory(QStringLiteral("FIN_DATA"));
    // The target group has to be the open one in the tool box, or its area would not be on screen.
    // The short wait lets the layout finish before positions are taken from it.
    bar->setCurrentWidget(data->NavGroup);
    QTest::qWait(50);
    // The group's centre is translated into the bar's coordinates, since dropOn sends its events
    // to the bar.
    const QPoint inGroup = data->NavGroup->mapTo(bar, data->NavGroup->rect().center());
    // Also serves as the index of the first new module: additions go to the end of the list, in
    // the order of the dropped files.
    const size_t before = helper->Modules().size();
    dropOn(bar, inGroup, paths);
    ASSERT_EQ(helper->Modules().size(), before + 2);
    QList<int> images;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TZarnModule* added = helper->Modules()[before + i].get();
        EXPECT_EQ(added->Category, QStringLiteral("FIN_DATA"));
        EXPECT_EQ(added->URL, paths[i]);
        EXPECT_EQ(added->DisplayName, QFileInfo(paths[i]).fileName());
        EXPECT_EQ(added->ModuleType, 3);
        EXPECT_EQ(added->ActionType, 7);
        EXPECT_TRUE(added->Active);
        ASSERT_NE(added->NavItem, nullptr);
        EXPECT_EQ(added->NavItem->parentWidget(), data->NavGroup.data());
        // The module must be in the database table as well, or it would be lost at the next start.
        EXPECT_TRUE(helper->FindModuleInTable(added->ModuleName));
        // The file's own icon, or the default one when the desktop has none.
        if (added->ImageIndex >= 100)
            EXPECT_TRUE(QFile::exists(TZarnGlobals::Instance().ImagesFolder() +
                                      QStringLiteral("icon16/%1.bmp").arg(added->ImageIndex)));
        else
            EXPECT_EQ(added->ImageIndex, helper->GetDefaultImageIndex());
        // Collected for the comparison after the loop, which needs both numbers together.
        images << added->ImageIndex;
    }
    // From 100 on, an index stands for an icon file of the module's own, and two modules must not
    // share one, as deleting the first would take the icon from the second. With the default icon
    // equal numbers are fine.
    if (images[0] >= 100) {
        EXPECT_NE(images[0], images[1]);
    }

    // Onto the header of a group that takes no user modules: a warning.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    TZarnCategory* stat = helper->FindCategory(QStringLiteral("FIN_STAT"));
    // The headers of a QToolBox are buttons directly below it. The search is limited to direct
    // children because the navigation buttons inside the groups are buttons too.
    const auto headers = bar->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GT(headers.size(), bar->indexOf(stat->NavGroup));
    // Relies on headers and groups having the same order, so that the group's position in the box
    // also picks its header. The assertion above keeps the index in range.
    QAbstractButton* header = headers[bar->indexOf(stat->NavGroup)];
    // The geometry of a direct child is already in the bar's coordinates, so no mapping is needed
    // here.
    dropOn(bar, header->geometry().center(), {paths[0]});
    // Still only the two modules from before: the refused drop added none.
    EXPECT_EQ(helper->Modules().size(), before + 2);
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该栏目不支持拖放！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("信息提示"));

    // Leaving the page switches dropping off.
    form->pageCategory()->setCurrentIndex(helper->FindCategory(QStringLiteral("TAX"))->PageIndex);
    EXPECT_EQ(form->DropTarget(), nullptr);
    EXPECT_FALSE(bar->acceptDrops());
}

TEST_F(MainFormTest, UserModulesNeedAnAddress)
{
    form->RefreshAfterLogin();
    const int data = helper->FindCategory(QStringLiteral("FIN_DATA"))->ArrayIndex;
    TZarnModule empty;
    // An empty address and a null pointer are both answered with null and not with an exception,
    // so callers must check the result.
    EXPECT_EQ(form->AddUserModule(&empty, data), nullptr);
    EXPECT_EQ(form->AddUserModule(nullptr, data), nullptr);
    TZarnModule web;
    web.URL = QStringLiteral("https://example.com/tax");
    web.DisplayName = QStringLiteral("税务网站");
    web.ActionType = 6;
    TZarnModule* added = form->AddUserModule(&web, data);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->DisplayName, QStringLiteral("税务网站"));
    EXPECT_EQ(added->ActionType, 6);
    EXPECT_EQ(added->ImageIndex, 0);  // no file, so no icon of its own
    // -1 asks for the default icon, while the 0 above was kept as given. The two are different: 0
    // is a real index.
    web.ImageIndex = -1;
    EXPECT_EQ(form->AddUserModule(&web, data)->ImageIndex, helper->GetDefaultImageIndex());
}

TEST_F(MainFormTest, HoveringOverACategoryTabFloatsItsBar)
{
    // The row is changed in storage, so the configuration has to be loaded again. A new form
    // follows, because the one from SetUp was built with the old setting.
    setRow(0, QStringLiteral("UI.CATEGORYPAGELEFTTAB"), QStringLiteral("1"), QStringLiteral("0"));
    config->Load();
    form = std::make_unique<TZarnMainForm>();
    form->RefreshAfterLogin();
    // A new form is in its designed layout, where StandardLayout is false. Going to simple style
    // and back is what brings it into the standard layout that this test needs.
    form->SetSimpleStyle(true);
    form->SetSimpleStyle(false);
    ASSERT_TRUE(form->StandardLayout);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    // With the tabs on the left only the 45-pixel strip remains, so the category's bar is out of
    // sight and has to float to be used.
    ASSERT_EQ(form->pnlLeft()->width(), 45);
    QTabBar* tabs = form->pageCategory()->tabBar();
    TZarnCategory* fin = helper->FindCategory(QStringLiteral("FIN"));
    QWidget* finSheet = form->pageCategory()->widget(fin->PageIndex);

    const QPoint over = tabs->tabRect(fin->PageIndex).center();
    // Sent straight to the tab bar, so the test does not depend on where the real pointer is. No
    // button is pressed: hovering alone must be enough.
    QMouseEvent move(QEvent::MouseMove, QPointF(over), tabs->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tabs, &move);
    auto* host = dynamic_cast<SimpleFloatingHost*>(&form->FloatingHost());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->FloatingControl(), fin->NavBar.data());
    ASSERT_NE(host->Window(), nullptr);
    EXPECT_TRUE(host->Window()->isVisible());
    EXPECT_TRUE(host->Window()->isAncestorOf(fin->NavBar));
    // The window starts at the left edge of the page, beside the tabs and not over them, and at
    // the top edge of the whole tab widget. The x and the y come from two different widgets for
    // that reason.
    EXPECT_EQ(host->Window()->pos(), QPoint(finSheet->mapToGlobal(QPoint(0, 0)).x(),
                                            form->pageCategory()->mapToGlobal(QPoint(0, 0)).y()));

    // Right of the tab strip nothing floats anew.
    EXPECT_FALSE(form->FloatCategoryAt(QPoint(tabs->width() + 20, over.y())));

    // Opening a module hides the window; the bar goes back to its page.
    form->OpenModule(indexOf("M_EIT_QUARTER"), false);
    // The host keeps its window and only hides it. The bar must get its old parent back, or it
    // would be gone from its page when the page is shown.
    EXPECT_FALSE(host->Window()->isVisible());
    EXPECT_EQ(fin->NavBar->parentWidget(), finSheet);
}

namespace {

// What is measured of the left side in each layout, taken at one moment so that the checks speak
// of the same state. `logoSheet` is the object name of the page shown in the tool stack, or empty
// when there is no such stack.
struct LeftSide {
    int width;
    bool handleShown;
    int logoHeight;
    QString logoSheet;
};

LeftSide leftSide(TZarnMainForm& form)
{
    auto* splitter = qobject_cast<QSplitter*>(form.centralWidget());
    auto* pageTool = form.findChild<QStackedWidget*>(QStringLiteral("pageTool"));
    // In a QSplitter, handle 1 lies between the first and the second widget; handle 0 exists but
    // is always hidden.
    return {form.pnlLeft()->width(), splitter && splitter->handle(1)->isVisible(),
            form.findChild<QWidget*>(QStringLiteral("pnlLogo"))->height(),
            pageTool ? pageTool->currentWidget()->objectName() : QString()};
}

} // namespace

TEST_F(MainFormTest, DesignedSimpleAndStandardLayouts)
{
    // Sizes are final only when the window is exposed and the pending layout events have run, so
    // this comes before every measurement. A failed ASSERT leaves just the lambda; the test goes
    // on to measure.
    const auto settle = [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    };
    // Both tab positions run through the same three layouts. Only the standard one differs between
    // them.
    for (const bool leftTabs : {false, true}) {
        SCOPED_TRACE(leftTabs ? "tabs on the left" : "tabs above");
        setRow(0, QStringLiteral("UI.CATEGORYPAGELEFTTAB"), leftTabs ? QStringLiteral("1") : QStringLiteral("0"),
               QStringLiteral("0"));
        config->Load();
        ASSERT_EQ(config->Flag(ConfigKey::CategoryPageLeftTab), leftTabs);
        form = std::make_unique<TZarnMainForm>();
        form->RefreshAfterLogin();
        // A bottom bar without buttons is never shown, which would make the visibility checks
        // below say nothing about the layout.
        ASSERT_FALSE(form->barBtTool()->actions().isEmpty());

        // Designed: the wide left side with the splitter and the full logo.
        form->show();
        settle();
        LeftSide side = leftSide(*form);
        EXPECT_EQ(side.width, 307);
        EXPECT_TRUE(side.handleShown);
        EXPECT_EQ(side.logoHeight, 70);
        EXPECT_EQ(side.logoSheet, QStringLiteral("sheetTool"));
        EXPECT_FALSE(form->SimpleStyle);
        EXPECT_FALSE(form->StandardLayout);

        // Simple: the left side is the whole window.
        form->SetSimpleStyle(true);
        settle();
        side = leftSide(*form);
        EXPECT_FALSE(form->pagesMain()->isVisible());
        EXPECT_FALSE(side.handleShown);
        // The left side is compared with the central widget and not with a fixed number, since the
        // window's width may be held up by its own minimum.
        EXPECT_EQ(side.width, form->centralWidget()->width());
        EXPECT_EQ(side.logoHeight, 70);
        EXPECT_TRUE(form->barBtTool()->isVisible());
        EXPECT_FALSE(form->StandardLayout);

        // Standard: the 45-pixel strip with the compact logo when the tabs
        // are on the left, else the designed left side.
        form->SetSimpleStyle(false);
        settle();
        side = leftSide(*form);
        EXPECT_TRUE(form->pagesMain()->isVisible());
        EXPECT_EQ(form->StandardLayout, leftTabs);
        EXPECT_EQ(form->pnlLeft()->x(), 0);
        EXPECT_EQ(side.width, leftTabs ? 45 : 307);
        EXPECT_EQ(side.handleShown, !leftTabs);
        EXPECT_EQ(side.logoHeight, leftTabs ? 26 : 70);
        EXPECT_EQ(side.logoSheet, leftTabs ? QStringLiteral("tabLogo") : QStringLiteral("sheetTool"));
        EXPECT_EQ(form->barBtTool()->isVisible(), !leftTabs);
        // Ends this round's window before the next one changes the configuration.
        form.reset();
    }
}

// Closing the last tab turns the window simple; however wide its own minimum
// keeps it, the whole window stays on the screen.
TEST_F(MainFormTest, ClosingTheLastTabPlacesTheWindowByItsRealWidth)
{
    form->RefreshAfterLogin();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->OpenModule(indexOf("M_EIT_QUARTER"), false);
    ASSERT_GT(form->pagesMain()->count(), 0);
    // Emits what a click on the first tab's close button would emit. The count falls only while
    // the frames agree to close: with fcaKeep this loop would never end.
    while (form->pagesMain()->count() > 0)
        emit form->pagesMain()->tabCloseRequested(0);
    QApplication::processEvents();
    ASSERT_TRUE(form->SimpleStyle);
    // The available area leaves out task bars and the like, so the check is stricter than the full
    // screen size.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    EXPECT_GE(frame.left(), area.left());
    // QRect::right is the last pixel inside, left + width - 1, so equality is still on the screen:
    // a frame at 0 that is 800 wide ends at 799. The frame geometry includes the window's borders.
    EXPECT_LE(frame.right(), area.right()) << "window at " << frame.x() << ", " << frame.width() << " wide";
}

TEST_F(MainFormTest, CompactLayoutShowsTheSmallLogoAndNoBottomBar)
{
    form->RefreshAfterLogin();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* button = form->findChild<QToolButton*>(QStringLiteral("btnMenu2"));
    ASSERT_NE(button, nullptr);
    // The small button opens the same menu object as the full one, so no second menu has to be
    // kept up to date.
    EXPECT_EQ(button->menu(), form->dxBarPopupMainMenu());

    form->SetCompactLayout(true);
    QApplication::processEvents();
    EXPECT_EQ(leftSide(*form).logoSheet, QStringLiteral("tabLogo"));
    EXPECT_EQ(leftSide(*form).logoHeight, 26);
    // The negative position moves part of the button outside its parent, where it is clipped.
    EXPECT_EQ(button->pos(), QPoint(-22, -5));
    EXPECT_FALSE(form->barBtTool()->isVisible());

    form->SetCompactLayout(false);
    QApplication::processEvents();
    EXPECT_EQ(leftSide(*form).logoSheet, QStringLiteral("sheetTool"));
    EXPECT_EQ(leftSide(*form).logoHeight, 70);
    EXPECT_TRUE(form->barBtTool()->isVisible());

    // Without buttons the bottom bar stays hidden.
    form->barBtTool()->clear();
    // Leaving the compact layout normally shows the bar again, as checked above, so the same call
    // without buttons must make an exception.
    form->SetCompactLayout(false);
    EXPECT_FALSE(form->barBtTool()->isVisible());
}

TEST_F(MainFormTest, TrayMenuEntries)
{
    QMenu* tray = form->popTray();
    ASSERT_NE(tray, nullptr);
    QStringList texts;
    for (QAction* a : tray->actions())
        texts << a->text();
    // The whole list is compared. A separator would appear here as an empty text.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("修改系统配置(&S)"), QStringLiteral("关于Zarn(&A)"),
                                  QStringLiteral("帮助(&H)"), QStringLiteral("打开(&O)"), QStringLiteral("退出(&X)")}));
    QAction* configure = tray->findChild<QAction*>(QStringLiteral("actConfigure"));
    QAction* help = tray->findChild<QAction*>(QStringLiteral("actHelp"));
    ASSERT_TRUE(configure && help);
    EXPECT_TRUE(configure->isEnabled());
    EXPECT_TRUE(tray->findChild<QAction*>(QStringLiteral("actAbout"))->isEnabled());

    const QString chm = TZarnGlobals::Instance().BinFolder() + QStringLiteral("help.chm");
    // The help entry depends on this file, so it is removed first to begin from a known state and
    // written again for the second half.
    QFile::remove(chm);
    config->Load();
    TZarnGlobals::Instance().LoggedIn = false;
    // The entries' visibility is worked out when the menu is about to show. Emitting the signal
    // runs that code without opening a menu, which would wait for input.
    emit tray->aboutToShow();
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(configure->isVisible());  // configurable, nobody logged in
    writeFile(chm, "help");
    TZarnGlobals::Instance().LoggedIn = true;
    emit tray->aboutToShow();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(configure->isVisible());
    // The globals live as long as the process, so the login flag must be set back for the next
    // test. Here it also makes the configuration entry usable again.
    TZarnGlobals::Instance().LoggedIn = false;
    QFile::remove(chm);

    // The configuration window opens modal, made on first use and kept.
    QWidget* shown = nullptr;
    // Has to be prepared before the trigger: the modal window blocks inside that call, and only
    // this callback can close it.
    WhenModal([&](QWidget* modal) {
        shown = modal;
        modal->close();
    });
    configure->trigger();
    // The pointer may be used after the window was closed, because the form keeps the window as
    // its child. The next check counts exactly one.
    EXPECT_NE(qobject_cast<TZarnSystemConfigForm*>(shown), nullptr);
    EXPECT_EQ(form->findChildren<TZarnSystemConfigForm*>().size(), 1);

    // "Open" shows the login window's stand-in while nobody is logged in: the main window.
    form->hide();
    tray->findChild<QAction*>(QStringLiteral("actOpen"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 2000));
}

// The tray icon is the program's picture: the tray shows no blank square
// and Qt has no "No Icon set" to complain about.
TEST_F(MainFormTest, TheTrayIconIsTheProgramsPicture)
{
    // Static, because a message handler is a plain function pointer and the lambda may therefore
    // capture nothing; a static variable can be used without capture. It is cleared because it
    // outlives the test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    emit form->trayWatch()->TrayCreated();
    // Restored before the first assertion, since an ASSERT that fails leaves the test at once and
    // would leave the handler installed.
    qInstallMessageHandler(previous);
    ASSERT_NE(form->trayIcon(), nullptr);
    const QString said = warnings.join(QLatin1Char('\n'));
    EXPECT_FALSE(said.contains(QStringLiteral("No Icon set"))) << said.toStdString();
    const QImage picture = form->trayIcon()->icon().pixmap(32, 32).toImage();
    ASSERT_FALSE(picture.isNull());
    // The pixel in the middle of the 32 by 32 picture must be fully opaque. An icon can be
    // non-null and still draw nothing.
    EXPECT_EQ(qAlpha(picture.pixel(16, 16)), 255);  // drawn, not transparent
}

// A desktop without a tray reaches the configuration window through the
// menu, while the installation allows it to be changed.
TEST_F(MainFormTest, TheMenuOffersTheConfigurationWindow)
{
    config->Load();
    form->RefreshAfterLogin();
    TZarnGlobals::Instance().LoggedIn = true;
    form->show();
    QMenu* menu = form->dxBarPopupMainMenu();
    QAction* entry = form->menuSystemConfig();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().last(), entry);
    EXPECT_EQ(entry->text(), QStringLiteral("修改系统配置(&S)"));

    bool offered = false;
    // Set up before the click that opens the menu. The work is queued and not done in the
    // callback, so that the menu has finished showing before it receives the key.
    ShowWatch<QMenu> menuShown([&](QMenu* shownMenu) {
        if (shownMenu != menu)
            return;
        QMetaObject::invokeMethod(
            shownMenu,
            [&, shownMenu] {
                // Read while the menu is open, as visibility is decided when it is about to show.
                offered = entry->isVisible();
                shownMenu->setActiveAction(entry);
                // Return triggers the active entry, so the test takes the same way as a user at
                // the keyboard and not a direct trigger.
                QTest::keyClick(shownMenu, Qt::Key_Return);
            },
            Qt::QueuedConnection);
    });
    QWidget* shown = nullptr;
    // Also prepared before the click, since the window opened from the menu is modal and would
    // otherwise wait for an answer.
    WhenModal([&](QWidget* modal) {
        shown = modal;
        modal_driver::Refuse(modal);
    });
    auto* button = form->findChild<QToolButton*>(QStringLiteral("btnMenu"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != nullptr; }, 10000));
    EXPECT_TRUE(offered);
    EXPECT_NE(qobject_cast<TZarnSystemConfigForm*>(shown), nullptr);

    // An installation that does not allow it does not offer it.
    setRow(0, QStringLiteral("SYSTEM.CONFIGURABLE"), QStringLiteral("0"), QString());
    // The changed row counts only after loading, and the entry follows only at the next
    // aboutToShow, so both steps are needed in this order.
    config->Load();
    emit menu->aboutToShow();
    EXPECT_FALSE(entry->isVisible());
    TZarnGlobals::Instance().LoggedIn = false;
}

// The options page of this window shows the service addresses that the
// configuration window stores: after a save there it shows the stored
// address, while what the user typed on the page and has not applied stays.
TEST_F(MainFormTest, TheOptionsPageFollowsWhatTheConfigurationWindowStored)
{
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), QStringLiteral("http://127.0.0.1:8080/zarn"), QString());
    const qint32 userBefore = TZarnGlobals::Instance().CurrentUserId;
    // Kept in a global, so the old value is saved above and put back at the end of the test.
    TZarnGlobals::Instance().CurrentUserId = 1;
    config->Load();
    // Owned by the form as its child, so the test does not delete it.
    auto* prefs = new TSystemPrefsFrame(form.get());
    prefs->SetActive(true);
    ZarnPropertyGrid& grid = *prefs->vgPrefs();
    const QString tax = QStringLiteral("SYSTEM_ZARNSERVICEURLTAX");
    const QString askAccount = QStringLiteral("SYSTEM_QUERYCREATEACCOUNT");
    // The address can be seen on this page but not edited, so it can be updated without losing
    // input. The other property can be edited and stands for input that must survive.
    ASSERT_TRUE(grid.IsReadOnly(tax));
    ASSERT_EQ(grid.Value(askAccount).toString(), QStringLiteral("1"));
    grid.SetValue(askAccount, QStringLiteral("0"));  // typed, not applied

    const QString address = QStringLiteral("http://127.0.0.1:18181/zarn");
    WhenModal([&](QWidget* modal) {
        auto* window = qobject_cast<TZarnSystemConfigForm*>(modal);
        ASSERT_NE(window, nullptr);
        window->vgPrefs()->SetValue(tax, address);
        // Set before the click, because applying shows a message that would otherwise wait for an
        // answer.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        window->btnApply()->click();
        window->close();
    });
    // Returns only after the callback has closed the window, so the checks below see the finished
    // state.
    form->ShowSystemConfig();
    EXPECT_EQ(config->Text(ConfigKey::TaxServiceURL), address);
    EXPECT_EQ(grid.Value(tax).toString(), address);
    EXPECT_TRUE(grid.IsReadOnly(tax));
    // The page must take over the stored address alone: reloading all its values would turn this
    // typed "0" back into "1".
    EXPECT_EQ(grid.Value(askAccount).toString(), QStringLiteral("0"));
    TZarnGlobals::Instance().CurrentUserId = userBefore;
}

// The tray's exit reaches the program while the configuration window is open
// over everything: what was typed there is asked about first. 否 keeps the
// program, the window and what was typed; 是 ends the program.
TEST_F(MainFormTest, TheExitAsksAboutUnsavedConfiguration)
{
    TZarnGlobals::Instance().LoggedIn = false;  // the tray offers the window then
    QAction* exit = form->popTray()->findChild<QAction*>(QStringLiteral("actExit"));
    ASSERT_NE(exit, nullptr);
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), QStringLiteral("http://127.0.0.1:8080/zarn"), QString());
    config->Load();
    const QString row = QStringLiteral("SYSTEM_ZARNSERVICEURLTAX");
    const QString typed = QStringLiteral("http://127.0.0.1:18181/typed");
    QList<ZarnMessageBox::Record> askedOnNo, askedOnYes;
    bool keptOnNo = false, closedOnYes = false;
    WhenModal([&](QWidget* modal) {
        auto* window = qobject_cast<TZarnSystemConfigForm*>(modal);
        ASSERT_NE(window, nullptr);
        auto* line = qobject_cast<QLineEdit*>(window->vgPrefs()->EditorWidget(row));
        ASSERT_NE(line, nullptr);
        // Goes into the editor itself, as typing would, and nothing is applied. This is the
        // unsaved change that the exit must ask about.
        line->setText(typed);
        // Cleared before each of the two exits, so that each list holds only the questions of its
        // own exit.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        // Triggered from inside the modal window's own event loop, which is the situation under
        // test. The exit has run its course when trigger returns, so the results are read directly
        // after it.
        exit->trigger();
        askedOnNo = ZarnMessageBox::Shown();
        // Saved in flags and checked only after ShowSystemConfig has returned, because the second
        // exit changes the same window.
        keptOnNo = window->isVisible() && window->vgPrefs()->Value(row).toString() == typed;
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        exit->trigger();
        askedOnYes = ZarnMessageBox::Shown();
        closedOnYes = !window->isVisible();
    });
    form->ShowSystemConfig();
    ASSERT_EQ(askedOnNo.size(), 1);
    EXPECT_EQ(askedOnNo.front().text, QStringLiteral("放弃所有未保存的修改？"));
    EXPECT_TRUE(keptOnNo);
    ASSERT_EQ(askedOnYes.size(), 1);
    EXPECT_EQ(askedOnYes.front().text, QStringLiteral("放弃所有未保存的修改？"));
    EXPECT_TRUE(closedOnYes);
    // Answering 是 discards the typed address: leaving the program must not store it.
    EXPECT_EQ(config->Text(ConfigKey::TaxServiceURL), QStringLiteral("http://127.0.0.1:8080/zarn"));
}

// The exit comes while the configuration window's own question is open
// (重置's 放弃所有未保存的修改？): it asks once more for the typed values,
// and 是 ends the program with both boxes gone.
TEST_F(MainFormTest, TheExitWhileTheConfigurationWindowsQuestionIsOpen)
{
    TZarnGlobals::Instance().LoggedIn = false;
    QAction* exit = form->popTray()->findChild<QAction*>(QStringLiteral("actExit"));
    ASSERT_NE(exit, nullptr);
    // QPointers turn null when their object is deleted, so the final checks hold whether the exit
    // closes the two windows or destroys them.
    QPointer<TZarnSystemConfigForm> window;
    QPointer<QWidget> question;
    bool asked = false;
    WhenModal([&](QWidget* modal) {
        window = qobject_cast<TZarnSystemConfigForm*>(modal);
        ASSERT_NE(window, nullptr);
        auto* line = qobject_cast<QLineEdit*>(window->vgPrefs()->EditorWidget(window->vgPrefs()->EditorNames().front()));
        ASSERT_NE(line, nullptr);
        line->setText(QStringLiteral("typed"));
        // Nested and set up before the reset click, because that click blocks on the question.
        // This inner callback then runs while two modal windows are open.
        WhenModal([&](QWidget* box) {
            question = box;
            // Makes sure that the callback caught the question and not the configuration window a
            // second time, which would test the simpler case again.
            asked = box != window;
            // Removes the record of the reset's own question, so the count of 1 below belongs to
            // the exit alone.
            ZarnMessageBox::ClearLastShown();
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            exit->trigger();
        });
        window->btnReset()->click();
    });
    form->ShowSystemConfig();
    ASSERT_TRUE(asked);
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 1);
    EXPECT_FALSE(question && question->isVisible());
    EXPECT_FALSE(window && window->isVisible());
}

// Hidden, the window could come back only through a tray icon: without a
// tray closing it is an exit, asked first while a user is logged in.
TEST_F(MainFormTest, ClosingWithoutATrayExitsAfterTheQuestion)
{
    ASSERT_FALSE(form->trayWatch()->Available());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TZarnGlobals::Instance().LoggedIn = true;
    // The question contains the application's title, so it is put together here the same way and
    // not written out.
    const QString question = QStringLiteral("确认退出") + TZarnGlobals::Instance().ApplicationTitle + QStringLiteral("吗？");
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    form->close();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, question);
    // After 否 the close event must be refused, so the window is still there for the second
    // attempt.
    EXPECT_TRUE(form->isVisible());

    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    form->close();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, question);
    EXPECT_FALSE(form->isVisible());
    TZarnGlobals::Instance().LoggedIn = false;
}

// A tray that comes after the start (or back after a restart) gets the
// platform's icon, once, with the tray menu.
TEST_F(MainFormTest, TrayIconFollowsTheTray)
{
    ASSERT_NE(form->trayWatch(), nullptr);
    // No tray offscreen: no icon yet.
    ASSERT_FALSE(form->trayWatch()->Available());
    EXPECT_EQ(form->trayIcon(), nullptr);
    // Stands for the arrival of a tray. The offscreen platform never reports one, so the test
    // emits the signal itself.
    emit form->trayWatch()->TrayCreated();
    QSystemTrayIcon* icon = form->trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->contextMenu(), form->popTray());
    // The tooltip is cut to 63 characters: a title of 70 would lose its last 7.
    EXPECT_EQ(icon->toolTip(), TZarnGlobals::Instance().ApplicationTitle.left(63));
    // The signal can come more than once in the life of the program. The second one must reuse the
    // icon, or the tray would show two.
    emit form->trayWatch()->TrayCreated();
    EXPECT_EQ(form->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_TRUE(form->trayIcon()->isVisible());
}
