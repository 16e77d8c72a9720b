// Adding and editing user modules through their dialog, and choosing the
// modules shown on the module page, on a seeded database and the real main
// window.
#include "ModalDriver.h"
#include "ModalResult.h"
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "TAddNewModuleDialog.h"
#include "TSystemModuleFrame.h"
#include "TZarnGlobals.h"
#include "TZarnMainForm.h"
#include "TZarnModuleHelper.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "SideWindowsShots.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Sets up once per process what the tests share: a temporary data root before the first test, and
// the release of the shared module dialog after the last one. The directory lives as long as this
// object, so files written under it stay available to every test.
class ProcessRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Set before TZarnGlobals is asked for a folder on the next line, so a root taken from the
        // environment is already the temporary one.
        qputenv("ZARN_ROOT", dir.path().toLocal8Bit());
        // The name is appended without a separator, so this relies on ImagesFolder() ending in
        // one; mkpath also creates the missing parents.
        QDir().mkpath(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    }
    void TearDown() override { TAddNewModuleDialog::ReleaseInstance(); }
    QTemporaryDir dir;
};
// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which must therefore not be deleted here.
const auto* const g_processRoot = ::testing::AddGlobalTestEnvironment(new ProcessRoot);

// Gives each test a fresh module helper and main window over the ShellFixture database and
// configuration. The dialog is the exception: one instance serves all the tests, so each test
// prepares it again before use.
class ModuleAdminTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Written before the helper and the window exist, so whichever of them reads the Module
        // table finds the filter. ModulePageListsVisibleModulesByCategory depends on it to get
        // M_VAT hidden.
        dm->Database().executeScript(QStringLiteral("update Module set VisibleFilter='0010' where ModuleName='M_VAT';"));
        // The window is constructed without arguments, so the configuration and helper instances
        // are registered first. Both are passed as raw pointers to objects the fixture owns, and
        // TearDown has to unregister them.
        TZarnSytemConfig::SetInstance(config.get());
        helper = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(helper.get());
        form = std::make_unique<TZarnMainForm>();
        form->RefreshAfterLogin();
        // The record of the last box outlives a test; left in place, it could satisfy a
        // LastShown() check in a test that showed no box at all.
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
    }
    void TearDown() override
    {
        // The window goes while the helper and the configuration are still registered, so its
        // destructor can still reach them. The helper object itself is destroyed later, with the
        // fixture's members.
        form.reset();
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
    }
    TAddNewModuleDialog& dialog() { return TAddNewModuleDialog::Instance(); }
    // The result of FindCategory is used unchecked, so the code must be one that the seeded
    // database contains.
    int categoryIndex(const char* code) { return helper->FindCategory(QLatin1String(code))->ArrayIndex; }
    QString storedColumn(const QString& name, const char* column)
    {
        tabledb::Query query(dm->Database(),
                             QStringLiteral("select %1 from Module where ModuleName=:n").arg(QLatin1String(column)));
        query.bind(QStringLiteral("n"), name);
        return query.next() ? query.value(0).toString() : QStringLiteral("<none>");
    }
    // Chooses `text` from the next pop-up menu.
    static void chooseFromMenu(const QString& text)
    {
        // Call this before the code that opens the menu: the timer fires from the event loop that
        // runs while the menu is open, and the callers check results as soon as ShowModuleMenu
        // returns.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No pop-up is open yet, so the next tick, 10 ms later, looks again.
            if (!menu)
                return;
            // Stopped before the key press, because the chosen action can open a modal dialog
            // whose own event loop would let the timer tick again. deleteLater is needed since
            // this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            for (QAction* action : menu->actions())
                if (action->text() == text && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            // With no enabled entry of that text the menu is closed, so the test goes on to fail
            // at its own checks and does not hang.
            menu->close();
        });
        timer->start(10);
    }

    // Declared before the window, so that it is destroyed after it even if TearDown did not reset
    // the window.
    std::unique_ptr<TZarnModuleHelper> helper;
    std::unique_ptr<TZarnMainForm> form;
};

} // namespace

TEST_F(ModuleAdminTest, OnlyWebAddressesCanBeEmbedded)
{
    struct Case {
        const char* target;
        bool embeddable;
    } const cases[] = {
        {"http://example.com/", true}, {"https://example.com/", true}, {"  www.example.com", true},
        {"/usr/bin/xterm", false},     {"ftp://example.com/", false},  {"", false},
    };
    dialog().PrepareAdd(categoryIndex("FIN_DATA"), form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        dialog().beURL()->setText(QStringLiteral("http://first"));
        dialog().cbEmbed()->setChecked(true);
        dialog().beURL()->setText(QString::fromUtf8(c.target));
        EXPECT_EQ(dialog().cbEmbed()->isEnabled(), c.embeddable);
        EXPECT_EQ(dialog().cbEmbed()->isChecked(), c.embeddable);
    }
}

TEST_F(ModuleAdminTest, BrowsingOffersProgramsAndNamesThemAsTheDesktopDoes)
{
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("calc.desktop"));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two decoys precede the wanted line: a Name in another group and a Name for another locale.
    // Only the plain Name under [Desktop Entry], "Calculator", is expected.
    file.write("[Desktop Action New]\nName=Not this\n[Desktop Entry]\nType=Application\nName[zh_CN]=计算器\n"
               "Name=Calculator\nExec=calc\n");
    file.close();
    const QString program = dir.filePath(QStringLiteral("report-tool"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at once.
    // Without a desktop entry to read, the file's own name becomes the display name.
    QFile(program).open(QIODevice::WriteOnly);

    struct Case {
        QString chosen;
        QString name;
    } const cases[] = {
        {entry, QStringLiteral("Calculator")},
        {program, QStringLiteral("report-tool")},
        {dir.filePath(QStringLiteral("gone")), QStringLiteral("kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        dialog().PrepareAdd(categoryIndex("FIN_DATA"), form.get());
        // A known name beforehand shows whether browsing replaced it: the path "gone" does not
        // exist, so the name stays "kept" although the target field still takes the path.
        dialog().edtName()->setText(QStringLiteral("kept"));
        ZarnFileDialog::SetNextName(c.chosen);
        dialog().beURLButton()->click();
        ASSERT_TRUE(ZarnFileDialog::LastShown().has_value());
        EXPECT_EQ(ZarnFileDialog::LastShown()->kind, ZarnFileDialog::Kind::OpenProgram);
        dialog().show();
        SaveShot(&dialog(), "add-module-dialog");
        dialog().hide();
        EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("应用程序可执行文件 (*)"));
        EXPECT_EQ(dialog().beURL()->text(), c.chosen);
        EXPECT_EQ(dialog().edtName()->text(), c.name);
    }
    // A cancelled dialog changes nothing.
    ZarnFileDialog::SetNextName(QString());
    // The name is still "kept" from the last case above, so that case has to stay last for the
    // check below to hold.
    dialog().beURLButton()->click();
    EXPECT_EQ(dialog().edtName()->text(), QStringLiteral("kept"));
}

TEST_F(ModuleAdminTest, MissingNameOrTargetIsRefusedAndNothingWritten)
{
    const size_t before = helper->Modules().size();
    struct Case {
        const char* name;
        const char* target;
        const char* message;
    } const cases[] = {
        {" ", "https://example.com/", "请输入显示名称"},
        {"网站", "  ", "请输入或选择目标地址"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialog().PrepareAdd(categoryIndex("FIN_DATA"), form.get());
        // The dialog is shared, so an accepted result could remain from earlier use. Starting at
        // mrNone makes the same value after the click mean that the input was refused.
        dialog().setResult(mrNone);
        dialog().edtName()->setText(QString::fromUtf8(c.name));
        dialog().beURL()->setText(QString::fromUtf8(c.target));
        // The answer is queued before the click, so the message box is answered without a user.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog().btnOKClick();
        EXPECT_EQ(dialog().result(), mrNone);
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QString::fromUtf8(c.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("信息提示"));
    }
    EXPECT_EQ(helper->Modules().size(), before);
}

TEST_F(ModuleAdminTest, TheModuleMenuAddsWebAndProgramLinks)
{
    TZarnCategory* data = helper->FindCategory(QStringLiteral("FIN_DATA"));
    struct Case {
        const char* name;
        const char* target;
        bool embed;
        int kind;
    } const cases[] = {
        {"税务网站", "https://example.com/tax", true, 6},
        {"记事本", "/usr/bin/env", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = helper->Modules().size();
        // Both steps are armed before the menu opens and run in turn while ShowModuleMenu is
        // working: first the menu choice, then the filling in of the dialog it opens.
        chooseFromMenu(QStringLiteral("添加功能"));
        WhenModal([&](QWidget*) {
            dialog().edtName()->setText(QString::fromUtf8(c.name));
            dialog().beURL()->setText(QString::fromUtf8(c.target));
            dialog().cbEmbed()->setChecked(c.embed);
            dialog().btnOK()->click();
        });
        // A module index of -1 with a category index asks for the menu of the category; the
        // editing test passes them the other way round to get the menu of a module.
        form->ShowModuleMenu(-1, data->ArrayIndex, QPoint(10, 10));
        ASSERT_EQ(helper->Modules().size(), before + 1);
        // Relies on the registry appending new modules at the end.
        TZarnModule* added = helper->Modules().back().get();
        EXPECT_EQ(added->DisplayName, QString::fromUtf8(c.name));
        EXPECT_EQ(added->URL, QString::fromUtf8(c.target));
        EXPECT_EQ(added->ActionType, c.kind);
        EXPECT_EQ(added->ModuleType, 3);
        EXPECT_EQ(added->Category, QStringLiteral("FIN_DATA"));
        ASSERT_NE(added->NavItem, nullptr);
        EXPECT_EQ(added->NavItem->parentWidget(), data->NavGroup.data());
        EXPECT_EQ(storedColumn(added->ModuleName, "ActionType"), QString::number(c.kind));
    }
}

TEST_F(ModuleAdminTest, EditingWritesOnlyWhatChanged)
{
    TZarnModule web;
    web.URL = QStringLiteral("https://example.com/a");
    web.DisplayName = QStringLiteral("网站");
    web.ActionType = 6;
    TZarnModule* module = form->AddUserModule(&web, categoryIndex("FIN_DATA"));
    ASSERT_NE(module, nullptr);
    // A mark behind the registry's back shows whether the row is written.
    dm->Database().executeScript(
        QStringLiteral("update Module set DisplayName='mark' where ModuleName='%1'").arg(module->ModuleName));

    // The fields are filled from the module object and not from its row: the name shown is still
    // 网站 although the table now says "mark".
    dialog().PrepareEdit(module);
    EXPECT_EQ(dialog().edtName()->text(), QStringLiteral("网站"));
    EXPECT_TRUE(dialog().cbEmbed()->isChecked());
    // Nothing was changed, so the dialog accepts but writes no row, and "mark" survives.
    dialog().btnOKClick();
    EXPECT_EQ(dialog().result(), mrOk);
    EXPECT_EQ(storedColumn(module->ModuleName, "DisplayName"), QStringLiteral("mark"));

    // Through the module menu: a new name renames its navigation item too.
    chooseFromMenu(QStringLiteral("编辑功能"));
    WhenModal([&](QWidget*) {
        dialog().edtName()->setText(QStringLiteral("新名称"));
        // Unticking the box turns the stored ActionType from 6 into 7.
        dialog().cbEmbed()->setChecked(false);
        dialog().btnOK()->click();
    });
    form->ShowModuleMenu(module->ArrayIndex, -1, QPoint(10, 10));
    EXPECT_EQ(storedColumn(module->ModuleName, "DisplayName"), QStringLiteral("新名称"));
    EXPECT_EQ(storedColumn(module->ModuleName, "ActionType"), QStringLiteral("7"));
    EXPECT_EQ(module->NavItem->property("text").toString(), QStringLiteral("新名称"));
}

TEST_F(ModuleAdminTest, RegistryErrorsBecomeAMessage)
{
    TZarnModule web;
    web.URL = QStringLiteral("https://example.com/a");
    web.DisplayName = QStringLiteral("网站");
    TZarnModule* module = form->AddUserModule(&web, categoryIndex("FIN_DATA"));
    ASSERT_NE(module, nullptr);
    // Created only after the module was added, so adding it cannot be refused. From here on,
    // SQLite aborts every update of a Module row.
    dm->Database().executeScript(QStringLiteral(
        "create trigger refuse before update on Module begin select raise(abort, 'refused by test'); end;"));
    dialog().PrepareEdit(module);
    // The name has to differ, because an unchanged dialog writes nothing and the trigger would
    // never fire.
    dialog().edtName()->setText(QStringLiteral("别名"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    dialog().btnOKClick();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    // The database's own words and statement are no text for the user.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("功能链接未能保存：数据库操作失败"));
}

TEST_F(ModuleAdminTest, ModulePageListsVisibleModulesByCategory)
{
    // Position 3 hides the VAT module.
    form->SetConditionBit(3, true);
    form->RefreshAfterLogin({3});
    TSystemModuleFrame frame;
    frame.SetActive(true);
    QTreeWidget* grid = frame.vgModules();
    frame.resize(480, 560);
    frame.show();
    SaveShot(&frame, "system-module-frame");
    // Asserted, not just expected, because topLevelItem(3) below returns null when there are fewer
    // rows.
    ASSERT_EQ(grid->topLevelItemCount(), 4);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), QStringLiteral("税务申报"));
    EXPECT_EQ(grid->topLevelItem(3)->text(0), QStringLiteral("即时通讯"));
    QTreeWidgetItem* sysSet = frame.Row(QStringLiteral("SYS_SYS_SET"));
    ASSERT_NE(sysSet, nullptr);
    EXPECT_EQ(sysSet->parent(), frame.Row(QStringLiteral("SYS")));
    EXPECT_EQ(sysSet->text(0), QStringLiteral("系统设置"));

    QTreeWidgetItem* accounts = frame.Row(QStringLiteral("M_ACCOUNTS"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->parent(), sysSet);
    // Each module row carries the module's registry index under kTagRole, which links the row back
    // to its module.
    EXPECT_EQ(accounts->data(0, TSystemModuleFrame::kTagRole).toInt(),
              helper->FindModule(QStringLiteral("M_ACCOUNTS"))->ArrayIndex);
    // The program's own modules cannot be unticked.
    EXPECT_FALSE(accounts->flags() & Qt::ItemIsUserCheckable);
    QTreeWidgetItem* balance = frame.Row(QStringLiteral("M_BALANCE_SHEET"));
    ASSERT_NE(balance, nullptr);
    EXPECT_TRUE(balance->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(balance->toolTip(0), QStringLiteral("企业会计准则资产负债表"));
    // Hidden by the condition bits: not listed.
    EXPECT_EQ(frame.Row(QStringLiteral("M_VAT")), nullptr);
}

TEST_F(ModuleAdminTest, UntickingHidesTheModuleEverywhereAtOnce)
{
    TZarnModule* balance = helper->FindModule(QStringLiteral("M_BALANCE_SHEET"));
    ASSERT_TRUE(balance->NavItem && balance->MenuButton && balance->ToolButton);
    // Checked first, so that the button being invisible later is known to come from applying the
    // change.
    ASSERT_TRUE(balance->MenuButton->isVisible());
    TSystemModuleFrame frame;
    frame.SetActive(true);
    // The tick sits in column 1; column 0 holds the name. Changing it takes effect only when Apply
    // is clicked.
    frame.Row(QStringLiteral("M_BALANCE_SHEET"))->setCheckState(1, Qt::Unchecked);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnApply()->click();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("保存系统模块设置成功"));
    EXPECT_FALSE(balance->Active);
    // isHidden() asks about the item itself, whereas isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(balance->NavItem->isHidden());
    EXPECT_FALSE(balance->MenuButton->isVisible());
    EXPECT_FALSE(balance->ToolButton->isVisible());
    EXPECT_EQ(storedColumn(QStringLiteral("M_BALANCE_SHEET"), "Active"), QStringLiteral("0"));

    // Reset shows the registry's state; ticking again shows it again.
    frame.btnReset()->click();
    // Looked up again after the reset, so the test does not depend on the grid keeping its old
    // items.
    QTreeWidgetItem* row = frame.Row(QStringLiteral("M_BALANCE_SHEET"));
    EXPECT_EQ(row->checkState(1), Qt::Unchecked);
    row->setCheckState(1, Qt::Checked);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnApply()->click();
    EXPECT_FALSE(balance->NavItem->isHidden());
    EXPECT_TRUE(balance->ToolButton->isVisible());
}
