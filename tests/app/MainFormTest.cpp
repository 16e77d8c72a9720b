// The main window on a seeded database: navigation from the registry,
// condition bits, opening by kind and the close protocol.
#include "MessageBus.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "TZarnMainForm.h"
#include "TZarnModuleHelper.h"
#include "TableDatabase.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The process's install root (the main window's icons live there).
class ProcessRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("ZARN_ROOT", dir.path().toLocal8Bit());
        QDir().mkpath(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    }
    QTemporaryDir dir;
};
ProcessRoot* const g_processRoot = static_cast<ProcessRoot*>(::testing::AddGlobalTestEnvironment(new ProcessRoot));

void writeIcon(const QString& name)
{
    QFile file(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16/") + name);
    file.open(QIODevice::WriteOnly);
    file.write("icon");
}

// A page whose close answer the test sets.
class AnsweringFrame : public TZarnCustomFrame {
public:
    using TZarnCustomFrame::TZarnCustomFrame;
    static inline FrameCloseAction answer = fcaFree;
    static inline int activations = 0;
    void Activated() override { ++activations; }
    void QueryClose(QObject*, FrameCloseAction& action, bool) override { action = answer; }
};

class MainFormTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ZarnClassRegistry::Instance().Register(QStringLiteral("TAnsweringFrame"),
                                               [](QWidget* owner) { return new AnsweringFrame(owner); });
        dm->Database().executeScript(QStringLiteral(
            "update Module set FrameClassName='TAnsweringFrame' where ActionType=1 and ModuleName<>'M_LEDGER_IMPORT';"
            "update Module set VisibleFilter='0010' where ModuleName='M_VAT';"));
        AnsweringFrame::answer = fcaFree;
        TZarnSytemConfig::SetInstance(config.get());
        helper = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(helper.get());
        form = std::make_unique<TZarnMainForm>();
    }
    void TearDown() override
    {
        form.reset();
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
    }
    int indexOf(const char* name) { return helper->FindModule(QLatin1String(name))->ArrayIndex; }

    std::unique_ptr<TZarnModuleHelper> helper;
    std::unique_ptr<TZarnMainForm> form;
};

} // namespace

TEST_F(MainFormTest, NavigationMenusAndToolBarComeFromTheRegistry)
{
    form->RefreshAfterLogin();
    ASSERT_EQ(form->pageCategory()->count(), 3);
    EXPECT_EQ(form->pageCategory()->tabText(0), QStringLiteral("税务申报"));
    auto* bar = form->pageCategory()->widget(0)->findChild<QToolBox*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->itemText(0), QStringLiteral("申报表"));
    EXPECT_NE(form->findChild<QToolButton*>(QStringLiteral("navItem_M_EIT_ANNUAL")), nullptr);

    QStringList menus;
    for (QAction* a : form->dxBarPopupMainMenu()->actions())
        menus << a->text();
    EXPECT_EQ(menus.mid(0, 3), (QStringList{QStringLiteral("申报(&T)"), QStringLiteral("财务(&F)"), QStringLiteral("系统(&S)")}));
    EXPECT_TRUE(menus.contains(QStringLiteral("帮助网站")));

    QStringList tools;
    for (QAction* a : form->barBtTool()->actions())
        tools << a->text();
    EXPECT_EQ(tools, (QStringList{QStringLiteral("企业所得税年度申报"), QStringLiteral("资产负债表"),
                                  QStringLiteral("纳税人账户管理"), QStringLiteral("退出系统")}));
}

TEST_F(MainFormTest, ConditionBitsHideAndShowModules)
{
    form->SetConditionBit(3, true);
    EXPECT_EQ(form->ConditionBits, QStringLiteral("001"));
    form->SetConditionBit(9, false);
    EXPECT_EQ(form->ConditionBits, QStringLiteral("001"));
    form->RefreshAfterLogin();
    EXPECT_FALSE(helper->FindModule(QStringLiteral("M_VAT"))->Visible);
    form->SetConditionBit(3, false);
    form->RefreshAfterLogin({3});
    EXPECT_TRUE(helper->FindModule(QStringLiteral("M_VAT"))->Visible);
}

TEST_F(MainFormTest, StartModuleOpensAsTheCurrentTab)
{
    form->RefreshAfterLogin();
    const int annual = indexOf("M_EIT_ANNUAL");  // StartupIndex 1
    EXPECT_EQ(form->CurrentModule, annual);
    EXPECT_EQ(form->pagesMain()->count(), 1);
    EXPECT_NE(helper->Module(annual)->Frame, nullptr);
}

TEST_F(MainFormTest, CloseAnswersDecideWhatHappensToThePage)
{
    form->RefreshAfterLogin();
    const int quarter = indexOf("M_EIT_QUARTER");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        form->OpenModule(quarter, false);
        TZarnModule* module = helper->Module(quarter);
        ASSERT_NE(module->Frame, nullptr);
        const int tab = module->TabIndex;
        AnsweringFrame::answer = c.answer;
        EXPECT_EQ(form->CloseMainPage(tab, true, false), c.closed);
        EXPECT_EQ(module->Frame != nullptr, c.frameKept);
        const bool shown = tab < form->pagesMain()->count() &&
                           helper->Module(quarter)->Frame && form->pagesMain()->isTabVisible(tab) &&
                           form->pagesMain()->widget(tab)->isAncestorOf(helper->Module(quarter)->Frame);
        EXPECT_EQ(shown, c.tabShown);
        AnsweringFrame::answer = fcaFree;
        if (module->Frame && c.answer != fcaKeep) {
            // Reopening reuses the kept page.
            AnsweringFrame* kept = static_cast<AnsweringFrame*>(module->Frame.data());
            form->OpenModule(quarter, false);
            EXPECT_EQ(module->Frame, kept);
        }
        form->CloseModuleByIndex(quarter);
        delete module->Frame.data();
    }
}

TEST_F(MainFormTest, APageThatKeepsItselfCancelsLogoutSilently)
{
    form->RefreshAfterLogin();
    AnsweringFrame::answer = fcaKeep;
    ZarnMessageBox::ClearLastShown();
    EXPECT_THROW(form->CloseAllModules(false), TSilentAbort);
    bool loggedOut = false;
    form->OnLogout = [&] { loggedOut = true; };
    form->Logout();
    EXPECT_FALSE(loggedOut);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    AnsweringFrame::answer = fcaFree;
    form->Logout();
    EXPECT_TRUE(loggedOut);
    EXPECT_EQ(form->pagesMain()->count(), 0);
}

TEST_F(MainFormTest, OpeningByCodeAndByKind)
{
    form->RefreshAfterLogin();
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
    form->SetAction(QStringLiteral("actLogout"), [&](int index) { ran = index; });
    form->OpenModule(indexOf("M_LOGOUT"), false);
    EXPECT_EQ(ran, indexOf("M_LOGOUT"));
}

TEST_F(MainFormTest, SilentModulesGetAHiddenTab)
{
    dm->Database().executeScript(QStringLiteral("update Module set StartupIndex=-1 where ModuleName='M_INCOME_STATEMENT'"));
    form->RefreshAfterLogin();
    TZarnModule* income = helper->FindModule(QStringLiteral("M_INCOME_STATEMENT"));
    ASSERT_NE(income->Frame, nullptr);
    EXPECT_FALSE(form->pagesMain()->isTabVisible(income->TabIndex));
    form->OpenModule(income->ArrayIndex, false);
    EXPECT_TRUE(form->pagesMain()->isTabVisible(income->TabIndex));
}

TEST_F(MainFormTest, UserModulesAreDeletedWithTheirIcons)
{
    dm->Database().executeScript(QStringLiteral(
        "update Module set ModuleType=3, ImageIndex=120 where ModuleName='M_INCOME_STATEMENT'"));
    writeIcon(QStringLiteral("120.bmp"));
    writeIcon(QStringLiteral("121.bmp"));
    form->RefreshAfterLogin();
    const int income = indexOf("M_INCOME_STATEMENT");

    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(form->DeleteUserModule(income));
    EXPECT_EQ(helper->Module(income)->ArrayIndex, income);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(form->DeleteUserModule(income));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确定要删除功能“利润表”吗？"));
    EXPECT_EQ(helper->FindModule(QStringLiteral("M_INCOME_STATEMENT"))->ArrayIndex, -1);
    EXPECT_FALSE(helper->FindModuleInTable(QStringLiteral("M_INCOME_STATEMENT")));
    const QString icons = TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16/");
    EXPECT_FALSE(QFile::exists(icons + QStringLiteral("120.bmp")));
    EXPECT_TRUE(QFile::exists(icons + QStringLiteral("121.bmp")));
}

TEST_F(MainFormTest, PagesOpenModulesByCodeThroughMessage7312)
{
    form->RefreshAfterLogin();
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(form.get()), ipc::kOpenModuleMessage, 0,
                                     QStringLiteral("  M_BALANCE_SHEET "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CurrentModule == indexOf("M_BALANCE_SHEET"); }, 5000));
}
