// The dock frame that shows the form editor window as a main-window tab:
// activation opens the form, the tab's close runs the window's close
// question and detaches the frame, and a new window replaces the old one.
#include "EditFrameFixture.h"
#include "FormFileRoutines.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sets up a plain widget as the tab, the frame on it and the editor windows of the test. The frame
// is a child of the tab and goes with it; the windows belong to the vector, since a detached
// window has no parent left to delete it.
class EditFormFrameTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
        context.Misc = misc;
        typeId = addFormType(QStringLiteral("TAX"), QStringLiteral("QYSDS"), QStringLiteral("demo-form"));
        // The tab the main window would put the frame on.
        sheet = std::make_unique<QWidget>();
        sheet->resize(900, 700);
        dock = new TZarnEditFormFrame(sheet.get());
    }
    void TearDown() override
    {
        // Tab and frame go first, then the windows. The base comes last, because the editing
        // frames inside the windows were made with the fixture's context.
        sheet.reset();
        windows.clear();
        EditFrameFixture::TearDown();
    }

    // Opening needs both parts made here, the record and a file under the record's URL. The
    // counter keeps the names apart (demo-form_1.zfd, demo-form_2.zfd), so one test can use
    // several forms.
    qint32 addSavedForm()
    {
        workbook::Workbook book;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx"), book);
        TZarnFormMD form;
        form.AccountID = accountId;
        form.FormType = typeId;
        form.URL = QStringLiteral("demo-form_%1.zfd").arg(++forms);
        form.BizDateBegin = date(2024, 1, 1);
        form.BizDateEnd = date(2024, 12, 31);
        form.CreateDate = form.ModifiedDate = QDateTime::currentDateTime();
        const qint32 id = formHelper->InsertForm(form, QStringLiteral("op1"));
        writeFormFile(book, form.URL);
        return id;
    }

    // A window with a new editing frame for a saved form, as a host makes it.
    TZarnEditForm* editorFor(qint32 formId)
    {
        // The window lives on the heap, so the pointer returned stays good when the vector grows.
        // FormID is merely noted here; the form is opened when the frame holding the window
        // becomes active.
        windows.push_back(std::make_unique<TZarnEditForm>());
        TZarnEditForm* window = windows.back().get();
        auto* frame = new TZarnEditFrame(nullptr, context);
        frame->AccountID = accountId;
        window->SetEditFrame(frame);
        window->FormID = formId;
        return window;
    }

    // The window has to be set before the activation, because SetActive(true) opens the form of
    // the window it finds in the frame.
    TZarnEditForm* dockOpened(qint32 formId)
    {
        TZarnEditForm* window = editorFor(formId);
        dock->SetEditForm(window);
        dock->SetActive(true);
        return window;
    }

    // Starts from fcaFree, a value no test here expects, so fcaDetach or fcaKeep must have been
    // set by QueryClose.
    FrameCloseAction closeTab()
    {
        FrameCloseAction action = fcaFree;
        dock->QueryClose(sheet.get(), action, false);
        return action;
    }

    int forms = 0;
    std::unique_ptr<QWidget> sheet;
    TZarnEditFormFrame* dock = nullptr;
    std::vector<std::unique_ptr<TZarnEditForm>> windows;
};

TEST_F(EditFormFrameTest, ActivationOpensTheEmbeddedForm)
{
    const qint32 id = addSavedForm();
    TZarnEditForm* window = dockOpened(id);
    EXPECT_EQ(dock->EditForm(), window);
    EXPECT_EQ(window->parentWidget(), dock->pnlClient());
    // Once it sits in the panel the editor is a child widget, no longer a window of its own.
    EXPECT_FALSE(window->isWindow());
    ASSERT_NE(window->EditFrame(), nullptr);
    EXPECT_TRUE(window->EditFrame()->Loaded());
    ASSERT_NE(window->FormMD(), nullptr);
    EXPECT_EQ(window->FormMD()->ID, id);
    EXPECT_TRUE(dock->Active());

    // Escape, which would hide a dialog, leaves the embedded window alone.
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EditFormFrameTest, AnUnchangedFormDetachesWithoutAQuestion)
{
    TZarnEditForm* window = dockOpened(addSavedForm());
    ASSERT_NE(window->EditFrame(), nullptr);
    ASSERT_FALSE(window->EditFrame()->Modified());
    EXPECT_EQ(closeTab(), fcaDetach);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    // The window let its form go and left the frame; the frame keeps
    // referring to it until the next docking.
    EXPECT_EQ(window->EditFrame(), nullptr);
    EXPECT_EQ(window->FormMD(), nullptr);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(dock->EditForm(), window);
}

TEST_F(EditFormFrameTest, CancelOnAModifiedFormKeepsTabAndForm)
{
    TZarnEditForm* window = dockOpened(addSavedForm());
    ASSERT_NE(window->EditFrame(), nullptr);
    window->EditFrame()->SetModified(true);
    // Queued for the save question that closeTab() raises. Cancel has to leave tab, window, form
    // and the modified flag as they were.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Cancel);
    EXPECT_EQ(closeTab(), fcaKeep);
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("报表已修改，是否需要保存？"));
    ASSERT_NE(window->EditFrame(), nullptr);
    EXPECT_TRUE(window->EditFrame()->Modified());
    EXPECT_NE(window->FormMD(), nullptr);
    EXPECT_EQ(window->parentWidget(), dock->pnlClient());
    EXPECT_EQ(dock->parentWidget(), sheet.get());
}

TEST_F(EditFormFrameTest, DockingASecondWindowReplacesTheFirst)
{
    TZarnEditForm* first = dockOpened(addSavedForm());
    EXPECT_EQ(closeTab(), fcaDetach);
    // Switched off before the swap, so the SetActive(true) further down is a fresh activation and
    // opens the second form.
    dock->SetActive(false);

    const qint32 second = addSavedForm();
    TZarnEditForm* next = editorFor(second);
    dock->SetEditForm(nullptr);  // ignored
    EXPECT_EQ(dock->EditForm(), first);
    dock->SetEditForm(next);
    EXPECT_EQ(dock->EditForm(), next);
    EXPECT_EQ(next->parentWidget(), dock->pnlClient());
    EXPECT_EQ(first->parentWidget(), nullptr);
    // One item means the first window's place in the layout is gone too, not just its parent.
    EXPECT_EQ(dock->pnlClient()->layout()->count(), 1);
    dock->SetActive(true);
    ASSERT_NE(next->FormMD(), nullptr);
    EXPECT_EQ(next->FormMD()->ID, second);

    // A window replaced while it still sat in the frame leaves it as well.
    TZarnEditForm* third = editorFor(addSavedForm());
    dock->SetActive(false);
    dock->SetEditForm(third);
    EXPECT_EQ(next->parentWidget(), nullptr);
    EXPECT_TRUE(next->isHidden());
    EXPECT_EQ(dock->pnlClient()->layout()->count(), 1);
}

// For an unmodified form, switching the frame off ends like closing its tab: the window lets go of
// its editing frame and is hidden.
TEST_F(EditFormFrameTest, DeactivationClosesTheWindow)
{
    TZarnEditForm* window = dockOpened(addSavedForm());
    ASSERT_NE(window->EditFrame(), nullptr);
    dock->SetActive(false);
    EXPECT_FALSE(dock->Active());
    EXPECT_EQ(window->EditFrame(), nullptr);
    EXPECT_TRUE(window->isHidden());
}

TEST_F(EditFormFrameTest, ThereIsOneFrameForTheProcess)
{
    // Separate from the fixture's dock. Nothing has put it on a tab, so it reports itself
    // undocked.
    TZarnEditFormFrame* shared = TZarnEditFormFrame::Instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(TZarnEditFormFrame::Instance(), shared);
    EXPECT_FALSE(shared->IsDocked());
}

} // namespace
