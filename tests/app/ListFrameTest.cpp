// The forms list on a seeded database inside a real main window: the list of
// the current account, deletion with its guards, the docked editor and the
// new-form wizard by class name.
#include "AppClasses.h"
#include "FormFileRoutines.h"
#include "FormListContext.h"
#include "FormTablesFixture.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TAccountDM.h"
#include "TZarnAccountHelper.h"
#include "OpenFormRecord.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnListFrame.h"
#include "TZarnListModel.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnTemplateHelpers.h"
#include "FilingClasses.h"
#include "ServicesClasses.h"
#include "TWizardNewForm.h"
#include "TZarnException.h"
#include "TZarnMiscHelper.h"
#include "TZarnWizrdForm.h"
#include "TableQuery.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// The main window's icons live under the process's root.
class ProcessRoot : public ::testing::Environment {
public:
    // Googletest runs this once before the first test, so the root and the icon folder are there
    // by the time a fixture builds a main window.
    void SetUp() override
    {
        // Set before ImagesFolder is asked below, so that the path is taken with the temporary
        // root already in place.
        qputenv("ZARN_ROOT", dir.path().toLocal8Bit());
        QDir().mkpath(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    }
    // Deletes the folder with its contents when the environment object is destroyed, which is
    // after the last test.
    QTemporaryDir dir;
};
// The static initialiser registers the environment before the tests are run. Googletest takes
// ownership of the object and deletes it, so this pointer must not be deleted here.
ProcessRoot* const g_processRoot = static_cast<ProcessRoot*>(::testing::AddGlobalTestEnvironment(new ProcessRoot));

// An editing frame that does not load a workbook: the list's part ends at
// handing over the form.
class StubEditFrame : public TZarnEditFrame {
public:
    using TZarnEditFrame::TZarnEditFrame;
    // Because nothing is read on activation, the form files may hold the few plain bytes that
    // writeFile puts in them. What the list hands over, such as FileName, FormMD and the module,
    // can still be checked.
    void Activated() override {}
};

// An editor window class a module may name for its own forms.
class StubEditForm : public TZarnEditForm {
public:
    using TZarnEditForm::TZarnEditForm;
};

// A list whose wizard's before-create answer the test sets.
class HookedList : public TZarnListFrame {
public:
    using TZarnListFrame::TZarnListFrame;
    // True by default, so a test that wants the wizard refused clears it before calling AddItem.
    bool allowCreate = true;
    int periodsChosen = 0;
    // The list's hook, called with the wizard before a form is made. False stops the creation and
    // leaves NewFormID at -1.
    bool WizardBeforeCreate(TWizardNewForm* wizard) override
    {
        EXPECT_TRUE(wizard);
        return allowCreate;
    }
    // Agrees to the period and counts the call. The count is compared with "at least one", so the
    // wizard may ask more than once.
    bool WizardPeriodChosen(TWizardNewForm*) override
    {
        ++periodsChosen;
        return true;
    }
    // Finds the wizard after AddItem has returned, so a test can read the results, such as
    // NewFormID, from it.
    TWizardNewForm* Wizard() const { return findWizard(); }

private:
    // Looks through the application's top-level widgets and gives the first wizard, or null when
    // there is none. It tells wizards apart by class, not by title.
    static TWizardNewForm* findWizard()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<TWizardNewForm*>(w))
                return wizard;
        return nullptr;
    }
};

// A second account, used to show that lists keep accounts apart. Forms are stored under it, but
// these tests add no Account row for it.
const QString kOther = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// SetUp seeds four forms and builds the main window, but no list. A test calls open() to make one,
// puts the focus on a row and then runs a command, whose message box must have been given its
// answer beforehand.
class ListFrameTest : public FormTablesFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the database, the configuration and the helpers used below are its
        // members.
        FormTablesFixture::SetUp();
        // The factory captures this fixture and asks for the context only when a frame is made, so
        // it must not run once the fixture is gone. Each test registers it again with its own
        // fixture.
        ZarnClassRegistry::Instance().Register(QStringLiteral("TStubEditFrame"), [this](QWidget* owner) {
            return new StubEditFrame(owner, editContext());
        });
        ZarnClassRegistry::Instance().Register(QStringLiteral("TStubEditForm"),
                                               [](QWidget* owner) { return new StubEditForm(owner); });
        // Only a plain pointer is handed over here and for the module helper below; the fixture
        // keeps ownership, and TearDown takes both pointers back.
        TZarnSytemConfig::SetInstance(config.get());
        modules = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(modules.get());
        // Built after the configuration and the module helper are installed as the shared
        // instances, and freed before they are withdrawn.
        mainForm = std::make_unique<TZarnMainForm>();
        mainForm->resize(1000, 700);

        // The current account exists: without one 新建报表 stops before the wizard.
        tabledb::Query(dm->Database(), QStringLiteral("insert into Account (ID, FullName, TaxpayerID, AccountType) "
                                                      "values (:id, '示例公司', '440301000000001', '0')"))
            .bind(QStringLiteral("id"), kAccount)
            .exec();
        // Category TAX and sub-category QYSDS are the same words as the module's BizCategory and
        // ModuleName below. That match is what makes forms of this type belong to the list.
        typeId = addFormType(QStringLiteral("TAX"), QStringLiteral("QYSDS"), QStringLiteral("QYSDS_A"));
        const qint32 otherType = addFormType(QStringLiteral("TAX"), QStringLiteral("ZZS"), QStringLiteral("ZZS_A"));
        // Of the four forms added here only mine1 and mine2 may be listed. The third differs from
        // mine1 just in its account and the fourth just in its type, so a wrong row points to the
        // filter that failed.
        mine1 = addForm(kAccount, typeId, date(2024, 1, 1), date(2024, 3, 31), QStringLiteral("op1"));
        mine2 = addForm(kAccount, typeId, date(2024, 4, 1), date(2024, 6, 30), QStringLiteral("op1"));
        addForm(kOther, typeId, date(2024, 1, 1), date(2024, 3, 31), QStringLiteral("op1"));
        addForm(kAccount, otherType, date(2024, 1, 1), date(2024, 3, 31), QStringLiteral("op1"));

        module.ModuleName = QStringLiteral("QYSDS");
        module.DisplayName = QStringLiteral("企业所得税");
        module.BizCategory = QStringLiteral("TAX");
        // The entries are separated by commas: first the wizard's page flags, then the class name
        // of the editing frame, then optionally the class name of an editor window. Here the third
        // is left out, so the shared window is used.
        module.ExtProps = QStringLiteral("0111,TStubEditFrame");
        // Forgets boxes shown before the test, so that LastShown speaks of the test's own
        // commands.
        ZarnMessageBox::ClearLastShown();
    }

    void TearDown() override
    {
        // The shared editor window outlives the test: its form goes now.
        if (TZarnEditForm* form = TZarnEditFormFrame::Instance()->EditForm())
            form->FormClose();
        // The list holds a pointer to the main window, so it goes first. Both go while the shared
        // instances are still installed.
        frame.reset();
        mainForm.reset();
        // Withdraws the pointer only; the helper object itself lives until the fixture is
        // destroyed.
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
        FormTablesFixture::TearDown();
    }

    TZarnEditFrameContext editContext() { return facades->EditContext(); }

    TZarnListFrameContext listContext() { return FormListContext(*facades); }

    // Makes the list and activates it; the rows can be read as soon as this returns. The module
    // and the main window are set before SetActive. A second call replaces the list, so references
    // from an earlier call are then no longer valid.
    TZarnListFrame& open()
    {
        frame = std::make_unique<TZarnListFrame>(nullptr, listContext());
        frame->SetModule(&module);
        frame->SetMainWindow(mainForm.get());
        frame->SetActive(true);
        return *frame;
    }

    // Chooses a row by form ID, since row numbers shift when forms come and go. If the ID is not
    // listed, the current row stays as it was and the check at the end fails.
    void focus(qint32 formId)
    {
        TZarnListModel* model = frame->ListModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->FormID(row) == formId)
                frame->gridMain()->setCurrentIndex(model->index(row, 0));
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(frame->FocusedFormID(), formId);
    }

    // The path depends on the file name held in the form's row. A test that deletes the form
    // therefore takes the path beforehand.
    QString fileOf(qint32 formId) { return formHelper->GetFormFilePath(kAccount, formId); }
    void writeFile(const QString& path)
    {
        // Opening a QFile for writing does not create missing folders, so the path to it is made
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("zfd");
    }
    // Reads the row back by ID. For a form that has gone, the record returned carries some other
    // ID, which makes the comparison false.
    bool rowExists(qint32 formId) { return formHelper->GetFormMD(formId).ID == formId; }
    // Writes the table directly, past the form helper, to plant a file name the program would not
    // give. A list that is already open is refreshed afterwards by the test.
    void setUrl(qint32 formId, const QString& url)
    {
        tabledb::Query(dm->Database(), QStringLiteral("update Form set URL=:u where ID=:i"))
            .bind(QStringLiteral("u"), url)
            .bind(QStringLiteral("i"), formId)
            .exec();
    }
    // The form open in the docked editor window, if any.
    static TZarnEditForm* dockedForm()
    {
        // The dock frame may exist without being docked, and may be without a form or an editing
        // frame. The conditions run from left to right, so each pointer is tested before it is
        // followed; if one fails the result is null.
        TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
        return dock->IsDocked() && dock->EditForm() && dock->EditForm()->EditFrame() ? dock->EditForm() : nullptr;
    }
    // Recognises editor tabs by the start of their caption, whatever module follows, so "编辑报表:
    // 企业所得税" counts as one.
    int editorTabs()
    {
        int tabs = 0;
        for (int i = 0; i < mainForm->pagesMain()->count(); ++i)
            tabs += mainForm->pagesMain()->tabText(i).startsWith(QStringLiteral("编辑报表: ")) ? 1 : 0;
        return tabs;
    }

    // Members are destroyed in reverse order, so the list would go before the main window and the
    // main window before the helper even without the resets in TearDown.
    std::unique_ptr<TZarnModuleHelper> modules;
    std::unique_ptr<TZarnMainForm> mainForm;
    std::unique_ptr<TZarnListFrame> frame;
    // The list is given the address of this object, not a copy. It must outlive the list, and a
    // test may change ExtProps while the list is open.
    TZarnModule module;
    qint32 typeId = 0;
    // The first quarter of 2024; mine2 is the second quarter, which puts it above this one in the
    // list.
    qint32 mine1 = 0;
    qint32 mine2 = 0;
};

TEST_F(ListFrameTest, ListsTheCurrentAccountsFormsOfTheModuleOnly)
{
    TZarnListFrame& list = open();
    TZarnListModel* model = list.ListModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->FormID(0), mine2);  // newest first
    EXPECT_EQ(model->FormID(1), mine1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("流水号"));
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("报表类型"));
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral("描述QYSDS_A"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(list.lblListTitle()->text(), QStringLiteral("企业所得税"));
    EXPECT_EQ(list.findChild<QToolButton*>(QStringLiteral("sbtnAddItem"))->text(), QStringLiteral("新建报表"));
    EXPECT_EQ(list.findChild<QToolButton*>(QStringLiteral("sbtnEditItem"))->text(), QStringLiteral("编辑报表"));
    EXPECT_EQ(list.findChild<QToolButton*>(QStringLiteral("sbtnDeleteItem"))->text(), QStringLiteral("删除报表"));
    EXPECT_EQ(list.gridMain()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The same open list is read again for the other account, which has a single form of this
    // type, so two rows become one.
    globals->CurrentAccountId = kOther;
    list.Refresh();
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(ListFrameTest, DeleteRemovesFileAndRowAfterTheQuestion)
{
    const QString file = fileOf(mine1);
    writeFile(file);
    // A bystander: its file must still be there after the other form is deleted.
    writeFile(fileOf(mine2));
    TZarnListFrame& list = open();
    focus(mine1);
    // Two boxes come up. The prepared answer serves the question, and the WhenModal step closes
    // the notice of success. Both are set up first, because DeleteItem does not return until the
    // boxes are done with.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* box) { box->close(); });
    list.DeleteItem();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(fileOf(mine2)));
    EXPECT_FALSE(rowExists(mine1));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("选定的报表已成功删除。"));
    EXPECT_EQ(list.ListModel()->rowCount(), 1);
}

TEST_F(ListFrameTest, AnsweringNoKeepsFileAndRow)
{
    writeFile(fileOf(mine1));
    TZarnListFrame& list = open();
    focus(mine1);
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    list.DeleteItem();
    // The question is still the last box shown, so no notice of success followed the No.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确定删除选定的报表吗？删除的报表不可恢复！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("报表删除"));
    EXPECT_TRUE(QFile::exists(fileOf(mine1)));
    EXPECT_TRUE(rowExists(mine1));
}

// A row whose file name leads out of the account's folder deletes nothing
// there; a name that reduces to a file inside deletes only that file.
TEST_F(ListFrameTest, DeletionNeverReachesOutsideTheAccountFolder)
{
    const QString folder = GetAccountDataPath(*globals, kAccount);
    const QString outside = root.path() + QStringLiteral("/victim.zfd");
    writeFile(outside);
    writeFile(folder + QStringLiteral("keep.zfd"));
    setUrl(mine1, QStringLiteral(".."));
    TZarnListFrame& list = open();
    focus(mine1);
    // The answer is Ok, not Yes, because the refusal is expected in place of the question.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    list.DeleteItem();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该报表的文件不在当前账户的目录中，不能删除！"));
    EXPECT_TRUE(rowExists(mine1));
    // The name ".." leads to the parent of the account's folder, so the test makes sure that the
    // data folder is still standing as well as the file inside the account's own folder.
    EXPECT_TRUE(QDir(globals->DataFolder()).exists());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("keep.zfd")));

    // An absolute path this time. Only its last part counts, so "/victim.zfd" under the root
    // becomes victim.zfd inside the account's folder. No such file is there: the row is deleted
    // and the outside file stays.
    setUrl(mine2, outside);
    list.Refresh();
    focus(mine2);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* box) { box->close(); });
    list.DeleteItem();
    EXPECT_FALSE(rowExists(mine2));
    EXPECT_TRUE(QFile::exists(outside));
}

// A form another window's editor holds: 编辑报表 brings that editor to the
// front instead of docking a second one, 删除报表 is refused, and a form
// deleted in another window leaves the list.
TEST_F(ListFrameTest, AFormHeldElsewhereIsBroughtToTheFrontAndNotDeleted)
{
    writeFile(fileOf(mine1));
    writeFile(fileOf(mine2));
    // Taken now, because the row that names the file is gone when the check is made.
    const QString secondFile = fileOf(mine2);
    TZarnListFrame& list = open();
    StubEditFrame elsewhere(nullptr, editContext());
    // With this attribute show() makes the widget count as visible without a window appearing, so
    // isVisible below can tell whether EditItem brought it up.
    elsewhere.setAttribute(Qt::WA_DontShowOnScreen);
    // Null means that nobody else held the file and the claim was granted to this frame.
    ASSERT_EQ(OpenFormRecord::Instance().Claim(fileOf(mine1), mine1, &elsewhere), nullptr);
    focus(mine1);
    list.EditItem();
    EXPECT_EQ(editorTabs(), 0);
    EXPECT_FALSE(dockedForm());
    EXPECT_TRUE(elsewhere.isVisible());

    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    list.DeleteItem();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您已经打开报表，请先关闭报表再删除。"));
    // Exactly one box since the record was cleared: the refusal came without the question whether
    // to delete.
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 1);
    EXPECT_TRUE(rowExists(mine1));
    EXPECT_TRUE(QFile::exists(fileOf(mine1)));

    ASSERT_EQ(list.ListModel()->rowCount(), 2);
    // Deleted through the form helper, as another window would do it. The test does not call
    // Refresh, so the drop to one row shows that the list follows by itself.
    formHelper->DeleteForm(mine2);
    EXPECT_FALSE(QFile::exists(secondFile));
    ASSERT_EQ(list.ListModel()->rowCount(), 1);
    EXPECT_EQ(list.ListModel()->FormID(0), mine1);
    // The record holds a pointer to this local frame, so the claim is given back before the frame
    // goes out of scope.
    OpenFormRecord::Instance().Release(&elsewhere);
}

TEST_F(ListFrameTest, EditDocksOneEditorAndAnOpenFormCannotBeDeleted)
{
    writeFile(fileOf(mine1));
    TZarnListFrame& list = open();
    focus(mine1);
    list.EditItem();
    ASSERT_EQ(editorTabs(), 1);
    EXPECT_EQ(mainForm->pagesMain()->tabText(mainForm->pagesMain()->currentIndex()),
              QStringLiteral("编辑报表: 企业所得税"));
    TZarnEditForm* editor = dockedForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor, list.EditForm());
    EXPECT_EQ(editor->FormID, mine1);
    EXPECT_FALSE(editor->IsNewForm);
    // StubEditFrame declares no Q_OBJECT, so qobject_cast could not tell it from its base class;
    // dynamic_cast can. This proves that the class named in ExtProps was used.
    ASSERT_NE(dynamic_cast<StubEditFrame*>(editor->EditFrame()), nullptr);
    EXPECT_EQ(editor->EditFrame()->FileName, fileOf(mine1));
    EXPECT_EQ(editor->EditFrame()->FormMD->ID, mine1);
    EXPECT_EQ(editor->EditFrame()->Module(), &module);
    EXPECT_EQ(TZarnEditFormFrame::Instance()->Module(), &module);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    list.DeleteItem();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该报表已经打开，不能删除！"));
    EXPECT_TRUE(rowExists(mine1));
    EXPECT_TRUE(QFile::exists(fileOf(mine1)));

    // A second form asks first; No leaves the open editor alone.
    focus(mine2);
    // The answer is to the question whether the open form may be closed to make room for the next
    // one.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    list.EditItem();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("不能同时打开多个报表,如果打开新的报表将会关闭当前编辑的报表,是否要继续?"));
    ASSERT_EQ(dockedForm(), editor);
    EXPECT_EQ(editor->FormID, mine1);
    EXPECT_EQ(editorTabs(), 1);

    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    list.EditItem();
    // Objects given to deleteLater go only when their events are delivered, and no event loop runs
    // here. Delivering them now lets the checks below see the state after the old tab has really
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorTabs(), 1);
    // The closed tab gave the dock frame back; the same frame and window
    // show the next form.
    EXPECT_EQ(TZarnEditFormFrame::Instance(), dock);
    // The window is the same object as before; only the form and the editing frame inside it have
    // changed.
    EXPECT_EQ(dockedForm(), editor);
    ASSERT_NE(dockedForm(), nullptr);
    EXPECT_EQ(dockedForm()->FormID, mine2);
    EXPECT_EQ(dockedForm()->EditFrame()->FormMD->ID, mine2);

    // The former form is closed now and may go.
    focus(mine1);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* box) { box->close(); });
    list.DeleteItem();
    EXPECT_FALSE(rowExists(mine1));
}

// A module naming its own editor window class gets a window of that class,
// kept by the list and freed with it; without one the shared window serves.
TEST_F(ListFrameTest, TheModulesOwnEditorWindowClassIsKeptByTheList)
{
    writeFile(fileOf(mine1));
    module.ExtProps = QStringLiteral("0111,TStubEditFrame,TStubEditForm");
    TZarnListFrame& list = open();
    focus(mine1);
    list.EditItem();
    TZarnEditForm* editor = dockedForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<StubEditForm*>(editor), nullptr);
    EXPECT_EQ(list.EditForm(), editor);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    ASSERT_TRUE(list.CloseOpenEditor());
    // A QPointer turns null when its object is destroyed, so it can tell, without touching freed
    // memory, that the window went with the list.
    QPointer<TZarnEditForm> own = editor;
    frame.reset();
    EXPECT_TRUE(own.isNull());

    // A class name that is not registered is no error: the form opens in the shared window, just
    // as when no name is given.
    module.ExtProps = QStringLiteral("0111,TStubEditFrame,TNoSuchEditForm");
    TZarnListFrame& other = open();
    focus(mine1);
    other.EditItem();
    ASSERT_NE(dockedForm(), nullptr);
    EXPECT_EQ(dynamic_cast<StubEditForm*>(dockedForm()), nullptr);
}

// With no row chosen, 编辑报表 and 删除报表 open and delete nothing and say why.
TEST_F(ListFrameTest, OnAnEmptyListEditAndDeleteSayNoFormIsChosen)
{
    // An account without forms, which gives an empty list and so no focused row.
    globals->CurrentAccountId = QStringLiteral("NOBODY");
    TZarnListFrame& list = open();
    ASSERT_EQ(list.ListModel()->rowCount(), 0);
    // Pairs each command with the caption its box must have, so that both go through the same
    // checks.
    struct Case {
        const char* caption;
        void (TZarnListFrame::*command)();
    } const cases[] = {
        {"编辑报表", &TZarnListFrame::EditItem},
        {"报表删除", &TZarnListFrame::DeleteItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        (list.*c.command)();
        const std::optional<ZarnMessageBox::Record> box = ZarnMessageBox::LastShown();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, QStringLiteral("请先在报表列表中选择一个报表。"));
        EXPECT_EQ(box->caption, QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(editorTabs(), 0);
}

// The time columns read in full at the window's default size.
TEST_F(ListFrameTest, TheTimeColumnsFitTheirTexts)
{
    TZarnListFrame& list = open();
    ASSERT_GT(list.ListModel()->rowCount(), 0);
    // That is 793 pixels, the width in which both time columns must show their whole text.
    list.resize(1100 - 307, 600);  // the default main window less its navigation side
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    QTableView* grid = list.gridMain();
    for (const int column : {2, 3}) {
        SCOPED_TRACE(column);
        const QString text = list.ListModel()->index(0, column).data().toString();
        ASSERT_EQ(text.size(), 19) << text.toStdString();  // yyyy-MM-dd HH:mm:ss
        // Asks for the text's width in the grid's own font plus six pixels, so the check holds for
        // whichever font the machine has.
        EXPECT_GE(grid->columnWidth(column), grid->fontMetrics().horizontalAdvance(text) + 6)
            << "column " << grid->columnWidth(column) << " for " << text.toStdString();
    }
}

TEST_F(ListFrameTest, PageFlagsComeFromTheFirstExtPropsEntry)
{
    TZarnListFrame& list = open();
    // One flag for each character: "0111" gives 0, 1, 1, 1. The module is read again at each call,
    // so the changes below take effect without reopening the list. An empty text gives no flags,
    // and the x in "01x1" throws.
    EXPECT_EQ(list.GetWizardPageFlags(), (std::vector<int>{0, 1, 1, 1}));
    module.ExtProps = QString();
    EXPECT_TRUE(list.GetWizardPageFlags().empty());
    module.ExtProps = QStringLiteral("01x1");
    EXPECT_THROW(list.GetWizardPageFlags(), TZarnException);
}

TEST_F(ListFrameTest, NewFormWithoutARegisteredWizardSaysSo)
{
    // The registry is shared by the whole process and nothing here unregisters a class. This test
    // must therefore run before those that register the wizard, such as the ListFrameWizardTest
    // cases, or in a process of its own.
    ASSERT_FALSE(ZarnClassRegistry::Instance().IsRegistered(QStringLiteral("TWizardNewForm")));
    TZarnListFrame& list = open();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    list.AddItem();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("新建报表向导（TWizardNewForm）未安装，不能新建报表。"));
    EXPECT_EQ(list.ListModel()->rowCount(), 2);
}

// A row whose form has gone since the list was read (deleted with its
// account in another window) says so and leaves the list.
TEST_F(ListFrameTest, EditingARowWhoseFormHasGoneSaysSoAndReadsTheListAgain)
{
    TZarnListFrame& list = open();
    ASSERT_EQ(list.ListModel()->rowCount(), 2);
    focus(mine1);
    // Deleted directly in the table, so the list hears nothing of it and still shows the row when
    // EditItem is called.
    tabledb::Query(dm->Database(), QStringLiteral("delete from Form where ID=:id")).bind(QStringLiteral("id"), mine1).exec();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    list.EditItem();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该报表已不存在（可能已随企业帐号一起删除），报表列表已刷新。"));
    EXPECT_FALSE(TZarnEditFormFrame::Instance()->IsDocked());
    EXPECT_EQ(list.ListModel()->rowCount(), 1);
}

// The seed's forms lists open side by side, as the main window keeps them:
// whatever another list or an editor does, each list shows its own module's
// forms, and 编辑报表 and 删除报表 act on its own rows under its own caption.
class SeededListsTest : public ListFrameTest {
public:
    // Public: the steps of a case reach them through the fixture.
    struct Entry {
        const char* module;
        std::unique_ptr<TZarnListFrame> list;
        // The IDs this list is expected to show. Tests that add or delete a form change this set
        // too, before comparing it with the rows.
        std::set<qint32> forms;
    };

    void SetUp() override
    {
        ListFrameTest::SetUp();
        modules->LoadModules();
        // The seeded types of the two income-tax lists, and one for each of the others.
        const qint32 quarterType = typeNamed(QStringLiteral("QYSDS_YJ_A"));
        const qint32 annualType = typeNamed(QStringLiteral("QYSDS_ND_DEMO"));
        // A failed ASSERT in SetUp also makes googletest skip the test body, so no case runs
        // without the seeded types.
        ASSERT_GT(quarterType, 0);
        ASSERT_GT(annualType, 0);
        // The quarterly list gets two forms and the others one each, so one list still has a row
        // after a deletion while the others become empty.
        const std::pair<const char*, std::vector<qint32>> types[] = {
            {"M_EIT_ANNUAL", {annualType}},
            {"M_EIT_QUARTER", {quarterType, quarterType}},
            {"M_VAT", {addFormType(QStringLiteral("VAT"), QStringLiteral("M_VAT"), QStringLiteral("VAT_A"))}},
            {"M_BALANCE_SHEET",
             {addFormType(QStringLiteral("CWBB"), QStringLiteral("M_BALANCE_SHEET"), QStringLiteral("ZCFZB"))}},
            {"M_INCOME_STATEMENT",
             {addFormType(QStringLiteral("CWBB"), QStringLiteral("M_INCOME_STATEMENT"), QStringLiteral("LRB"))}},
        };
        // Counts on across all lists, so the six forms take January to June and no two share a
        // period. Ending on the 28th is valid in any month.
        int month = 1;
        for (const auto& [name, typeIds] : types) {
            TZarnModule* module = modules->FindModule(QString::fromLatin1(name));
            ASSERT_TRUE(module) << name;
            // Changes the module object kept by the helper, so that editing uses the stub frame
            // instead of one that loads a workbook.
            module->ExtProps = QStringLiteral("0111,TStubEditFrame");
            Entry entry{name, std::make_unique<TZarnListFrame>(nullptr, listContext()), {}};
            for (qint32 type : typeIds) {
                const qint32 id = addForm(kAccount, type, date(2024, month, 1), date(2024, month, 28), QString());
                writeFile(fileOf(id));
                entry.forms.insert(id);
                ++month;
            }
            entry.list->SetModule(module);
            entry.list->SetMainWindow(mainForm.get());
            // An entry owns its list through a unique_ptr, so it can be moved into the vector but
            // not copied.
            entries.push_back(std::move(entry));
        }
        // Activated only after all the forms are stored, so each list is complete at its first
        // reading.
        for (Entry& entry : entries)
            entry.list->SetActive(true);
    }
    void TearDown() override
    {
        if (TZarnEditForm* form = TZarnEditFormFrame::Instance()->EditForm())
            form->FormClose();
        // The lists go before the base TearDown frees the main window they point to.
        entries.clear();
        ListFrameTest::TearDown();
    }

    qint32 typeNamed(const QString& name)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select ID from FormType where Name = :n"));
        q.bind(QStringLiteral("n"), name);
        // Returns 0 when no type has the name; SetUp takes that as a failure, since real IDs are
        // above it.
        return q.next() ? q.value(0).toInt() : 0;
    }
    // Gives a set, so comparisons ignore the order of the rows, and a form listed twice would not
    // be noticed.
    static std::set<qint32> shown(TZarnListFrame& list)
    {
        std::set<qint32> ids;
        for (int row = 0; row < list.ListModel()->rowCount(); ++row)
            ids.insert(list.ListModel()->FormID(row));
        return ids;
    }
    static void focusOn(TZarnListFrame& list, qint32 formId)
    {
        for (int row = 0; row < list.ListModel()->rowCount(); ++row)
            if (list.ListModel()->FormID(row) == formId)
                list.gridMain()->setCurrentIndex(list.ListModel()->index(row, 0));
        ASSERT_EQ(list.FocusedFormID(), formId);
    }
    // Compares the text, not the pointers, as equal literals need not share an address. An unknown
    // name throws, which googletest reports as a failure of the test.
    Entry& entry(const char* module)
    {
        for (Entry& e : entries)
            if (QLatin1String(e.module) == QLatin1String(module))
                return e;
        throw std::logic_error(module);
    }
    void expectEachListShowsItsOwn()
    {
        for (Entry& e : entries)
            EXPECT_EQ(shown(*e.list), e.forms) << e.module;
    }
    // Closes the docked editor as its tab's close button does.
    void closeEditor(TZarnListFrame& list)
    {
        // Prepared in case closing asks a question, which would otherwise wait for a user.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        ASSERT_TRUE(list.CloseOpenEditor());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(editorTabs(), 0);
    }

    std::vector<Entry> entries;
};

TEST_F(SeededListsTest, EachListKeepsItsModulesFormsWhateverTheOthersDo)
{
    expectEachListShowsItsOwn();
    // The steps share one fixture and run in order, each going on from the state the last one
    // left: the form opened in the second is saved in the third and closed in the fourth.
    struct Step {
        const char* what;
        std::function<void(SeededListsTest&)> run;
    };
    const Step steps[] = {
        {"each list shown again in turn",
         [](SeededListsTest& t) {
             for (Entry& e : t.entries)
                 e.list->Refresh();
         }},
        {"a quarterly return opened",
         [](SeededListsTest& t) {
             TZarnListFrame& quarter = *t.entry("M_EIT_QUARTER").list;
             focusOn(quarter, *t.entry("M_EIT_QUARTER").forms.begin());
             quarter.EditItem();
             ASSERT_TRUE(dockedForm());
         }},
        {"the quarterly return saved",
         [](SeededListsTest&) {
             TZarnEditForm* editor = dockedForm();
             ASSERT_TRUE(editor && editor->OnSaved);
             // Calls the callback directly, so the list reacts as to a save although the stub
             // frame has nothing to write.
             editor->OnSaved(editor);
         }},
        {"the quarterly return closed", [](SeededListsTest& t) { t.closeEditor(*t.entry("M_EIT_QUARTER").list); }},
        {"the annual return opened, saved and closed",
         [](SeededListsTest& t) {
             TZarnListFrame& annual = *t.entry("M_EIT_ANNUAL").list;
             // No row is chosen first: this list holds a single form, and the step relies on it
             // having the focus already.
             annual.EditItem();
             ASSERT_TRUE(dockedForm());
             dockedForm()->OnSaved(dockedForm());
             t.closeEditor(annual);
         }},
        {"a balance sheet opened from its list, then a quarterly return in place of it",
         [](SeededListsTest& t) {
             t.entry("M_BALANCE_SHEET").list->EditItem();
             // The balance sheet is still open, so opening the return asks whether to close it.
             ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
             t.entry("M_EIT_QUARTER").list->EditItem();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             ASSERT_TRUE(dockedForm());
             dockedForm()->OnSaved(dockedForm());
             t.closeEditor(*t.entry("M_EIT_QUARTER").list);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // An ASSERT that fails inside a step ends only that step's function; the checks below
        // still run and show what became of the lists.
        step.run(*this);
        expectEachListShowsItsOwn();
        EXPECT_EQ(editorTabs(), dockedForm() ? 1 : 0);
    }
}

// A form added by any road joins the open list of its module and account,
// the focus of every list staying on its row; the other modules' lists and a
// form of another account leave the lists as they were.
TEST_F(SeededListsTest, AnAddedFormJoinsTheListOfItsModuleOnly)
{
    struct Road {
        const char* name;
        bool throughHelper;  // else the data module's insert, as a restore or import writes the row
        bool ofListedAccount;
    };
    const Road roads[] = {
        {"新建报表 as the wizard records it", true, true},
        {"a restore or import writing the row", false, true},
        {"a form of another account", true, false},
    };
    // The keys are compared as pointers, not as text. That works because the same e.module pointer
    // is used to store and to look up.
    std::map<const char*, qint32> focused;
    for (Entry& e : entries) {
        // The highest ID is the form added last. Rows added later may move it, so the focus is
        // compared by form ID and not by row number.
        focusOn(*e.list, *e.forms.rbegin());
        focused[e.module] = *e.forms.rbegin();
    }
    int month = 1;
    for (const Road& road : roads) {
        for (Entry& target : entries) {
            SCOPED_TRACE(std::string(road.name) + " / " + target.module);
            // Copied from a form already in the list, so the type fits the module; the account,
            // file name and dates are then replaced. ID is set to 0 because the insert supplies
            // the new one.
            TZarnFormMD form = formHelper->GetFormMD(*target.forms.begin());
            form.ID = 0;
            form.AccountID = road.ofListedAccount ? kAccount : QStringLiteral("another-account");
            form.URL = QStringLiteral("added%1.zfd").arg(month);
            form.BizDateBegin = date(2025, month, 1);
            form.BizDateEnd = date(2025, month, 28);
            ++month;
            const qint32 id = road.throughHelper ? formHelper->InsertForm(form, QString())
                                                 : formsDM->InsertForm(form, QString());
            ASSERT_GT(id, 0);
            if (road.ofListedAccount) {
                // The news of the new row arrives through the event queue, so the list is given up
                // to five seconds to show it.
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown(*target.list).count(id) == 1; }, 5000));
                target.forms.insert(id);
            } else {
                // The queued news has been handled once the events are.
                QCoreApplication::processEvents();
                // A second pass takes care of events posted while the first was being handled.
                QCoreApplication::processEvents();
            }
            expectEachListShowsItsOwn();
            for (Entry& e : entries)
                EXPECT_EQ(e.list->FocusedFormID(), focused[e.module]) << e.module;
        }
    }
}

// 编辑报表 opens the list's own focused row under the list's own module's
// caption, after any other list read its forms last.
TEST_F(SeededListsTest, EditOpensTheListsOwnRowUnderItsOwnCaption)
{
    for (Entry& e : entries) {
        SCOPED_TRACE(e.module);
        // Another list read its forms after this one.
        (&e == &entries.front() ? entries.back() : entries.front()).list->Refresh();
        const qint32 formId = *e.forms.rbegin();
        focusOn(*e.list, formId);
        e.list->EditItem();
        ASSERT_TRUE(dockedForm());
        EXPECT_EQ(dockedForm()->FormID, formId);
        EXPECT_EQ(mainForm->pagesMain()->tabText(mainForm->pagesMain()->currentIndex()),
                  TZarnListFrame::EditorTabCaption(e.list->Module()->DisplayName));
        EXPECT_EQ(dockedForm()->EditFrame()->Module(), e.list->Module());
        // Closed before the next list's turn, so that opening its form does not raise the question
        // about replacing an open one.
        closeEditor(*e.list);
    }
}

// 删除报表 deletes the list's own focused row; the other lists keep theirs.
TEST_F(SeededListsTest, DeleteActsOnTheListsOwnRow)
{
    for (Entry& e : entries) {
        SCOPED_TRACE(e.module);
        (&e == &entries.front() ? entries.back() : entries.front()).list->Refresh();
        const qint32 formId = *e.forms.begin();
        // Named while the row still holds the file's name.
        const QString file = fileOf(formId);
        ASSERT_TRUE(QFile::exists(file));
        focusOn(*e.list, formId);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        WhenModal([](QWidget* box) { box->close(); });
        e.list->DeleteItem();
        EXPECT_FALSE(rowExists(formId));
        EXPECT_FALSE(QFile::exists(file));
        // The expectation is changed for this list only. The comparison that follows therefore
        // also fails if another list lost a row.
        e.forms.erase(formId);
        expectEachListShowsItsOwn();
    }
}

// Rows read for an account that is no longer current (another window made
// another account current) are not acted on: the list reads the current
// account's forms and says so.
TEST_F(SeededListsTest, RowsOfAnAccountNoLongerCurrentAreReadAgainFirst)
{
    TZarnListFrame& quarter = *entry("M_EIT_QUARTER").list;
    const qint32 formId = *entry("M_EIT_QUARTER").forms.begin();
    for (const bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "编辑报表" : "删除报表");
        // The first round leaves the other account current, so the second has to switch back
        // before it can read and focus the row again.
        globals->CurrentAccountId = kAccount;
        quarter.Refresh();
        focusOn(quarter, formId);
        // Changed without a Refresh, so the rows on show now belong to an account that is no
        // longer current.
        globals->CurrentAccountId = kOther;
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        if (edit)
            quarter.EditItem();
        else
            quarter.DeleteItem();
        // One box only: neither command went on to its own question after the notice.
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(ZarnMessageBox::LastShown()->text,
                  QStringLiteral("当前企业帐号已经改变，报表列表已刷新，请重新选择报表。"));
        EXPECT_FALSE(dockedForm());
        EXPECT_TRUE(rowExists(formId));
        // The other account has a form of the QYSDS type but none of the quarterly types, so the
        // list read again is empty.
        EXPECT_TRUE(shown(quarter).empty());
    }
}

TEST_F(ListFrameTest, ModuleRowsNameTheListByItsClassName)
{
    RegisterAppClasses();
    EXPECT_TRUE(ZarnClassRegistry::Instance().IsRegistered(QStringLiteral("TZarnListFrame")));
}

// The real wizard, created by its registered name, with only its type page
// shown: one click on "完成" makes the form from the type's template.
class ListFrameWizardTest : public ListFrameTest {
protected:
    void SetUp() override
    {
        ListFrameTest::SetUp();
        RegisterServicesClasses();
        RegisterFilingClasses();
        QDir().mkpath(globals->TemplateFolder());
        // The template carries the name of the form type, QYSDS_A. Its content does not matter
        // here, as the stub frame loads nothing.
        writeFile(globals->TemplateFolder() + QStringLiteral("QYSDS_A.xlsx"));
        // The flags "01" hide the first page and show the second, which leaves the type page as
        // the only one.
        module.ExtProps = QStringLiteral("01,TStubEditFrame");
        list = new HookedList(nullptr, listContext());
        // The frame pointer owns the list, so the inherited TearDown frees it. The list member is
        // the same object under its own class, which gives access to the hooks.
        frame.reset(list);
        list->SetModule(&module);
        list->SetMainWindow(mainForm.get());
        list->SetActive(true);
        ASSERT_EQ(list->ListModel()->rowCount(), 2);
    }

    // Presses "完成" on the wizard's only page; Cancel when it stays open.
    void addItemFinishing()
    {
        // Set up before AddItem, which does not return while the wizard is open; the steps run
        // from inside its modal loop.
        WhenModal([](QWidget* modal) {
            auto* wizard = qobject_cast<TWizardNewForm*>(modal);
            ASSERT_TRUE(wizard);
            EXPECT_EQ(wizard->Category, QStringLiteral("TAX"));
            EXPECT_EQ(wizard->SavedSubCategory, QStringLiteral("QYSDS"));
            // The only page is also the last one, so the button for the next page already reads
            // 完成.
            EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成"));
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            // When creation is refused the wizard stays open, and AddItem would never return.
            // Cancel ends it.
            if (wizard->isVisible())
                QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        });
        list->AddItem();
    }

    HookedList* list = nullptr;
};

TEST_F(ListFrameWizardTest, AFinishedWizardDocksTheNewFormAndListsIt)
{
    addItemFinishing();
    TWizardNewForm* wizard = list->Wizard();
    ASSERT_TRUE(wizard);
    ASSERT_GT(wizard->NewFormID, 0);
    EXPECT_EQ(wizard->FormTypeID, typeId);
    // Shows that the wizard's question about the period reached the list's own override.
    EXPECT_GE(list->periodsChosen, 1);
    // The two seeded forms and the new one, listed without the test calling Refresh.
    EXPECT_EQ(list->ListModel()->rowCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(fileOf(wizard->NewFormID)));
    ASSERT_NE(dockedForm(), nullptr);
    EXPECT_EQ(dockedForm()->FormID, wizard->NewFormID);
    EXPECT_TRUE(dockedForm()->IsNewForm);
    EXPECT_TRUE(dockedForm()->EditFrame()->IsNewForm);
    EXPECT_EQ(editorTabs(), 1);
}

TEST_F(ListFrameWizardTest, ABeforeCreateHookThatSaysNoLeavesTheListAsItWas)
{
    list->allowCreate = false;
    addItemFinishing();
    ASSERT_TRUE(list->Wizard());
    // Still -1, so no form was made, although the wizard itself had been opened and its button
    // pressed.
    EXPECT_EQ(list->Wizard()->NewFormID, -1);
    EXPECT_EQ(list->ListModel()->rowCount(), 2);
    EXPECT_EQ(editorTabs(), 0);
}

} // namespace
