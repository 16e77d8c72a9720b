/*
 * Drives a scripted wizard, the stock dialogs, the progress form and the wait form through their
 * real modal loops and checks the results they return. Execute and exec block until the window
 * closes, so each test hands WhenModal its clicks first; the callback then runs inside that loop,
 * and checks on the open window have to be made there. TestWizard takes its page flags and answers
 * from the test and records what the base class called.
 */
#include "ModalDriver.h"
#include "ModalResult.h"
#include "TShowProgressForm.h"
#include "TWaitForm.h"
#include "TZarnCustomDialog.h"
#include "TZarnWizrdForm.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A wizard with three pages after the welcome page, recording its calls.
class TestWizard : public TZarnWizrdForm {
public:
    // The flags are only stored here; the base class sees them when InitWizard assigns PageFlags.
    // The labels become pages 1 to 3, as page 0 is the welcome page. A list shorter than four is
    // allowed, and pages without an entry are passed over.
    explicit TestWizard(std::vector<int> flags) : flags_(std::move(flags))
    {
        for (int i = 0; i < 3; ++i)
            AddPage(new QLabel(QStringLiteral("page %1").arg(i + 1)));
    }
    bool finishAnswer = true;
    bool canFinishAnswer = true;
    // -1 matches no page index, so no page refuses or throws until a test names one.
    int refuseLeave = -1;
    int throwOnEnter = -1;
    bool throwOnInit = false;
    int finishCalls = 0;
    // Set from showEvent, so it stays true after the window has closed and can prove that Execute
    // ended without ever opening one.
    bool shown = false;

protected:
    bool InitWizard() override
    {
        if (throwOnInit)
            throw std::runtime_error("init failed");
        PageFlags = flags_;
        return true;
    }
    bool LeavePage(int index) override { return index != refuseLeave; }
    bool EnterPage(int index) override
    {
        if (index == throwOnEnter)
            throw std::runtime_error("enter failed");
        return true;
    }
    bool Finish() override
    {
        ++finishCalls;
        return finishAnswer;
    }
    bool CanFinish(int) override { return canFinishAnswer; }
    void showEvent(QShowEvent* e) override
    {
        shown = true;
        TZarnWizrdForm::showEvent(e);
    }

private:
    std::vector<int> flags_;
};

} // namespace

// The first nonzero flag decides the opening page, and the button says 完成 when no later page is
// shown. For {0, 0, 1} pages 0 and 1 are passed over and page 3 has no entry, so page 2 is both
// first and last.
TEST(Wizard, OpensOnTheFirstShownPageWithItsButtons)
{
    struct Case {
        std::vector<int> flags;
        int page;
        bool prevEnabled;
        const char* next;
    } cases[] = {
        {{0, 1, 1}, 1, false, "下一步"},
        {{1, 1, 1, 1}, 0, false, "下一步"},
        {{1, 0, 0, 0}, 0, false, "完成"},
        {{0, 0, 1}, 2, false, "完成"},
        {{0, 1, 0, 0}, 1, false, "完成"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        TestWizard wizard(c.flags);
        // No case expects these starting values, so the checks below fail if the callback never
        // ran.
        int page = -1;
        bool prev = true;
        QString next;
        WhenModal([&](QWidget*) {
            page = wizard.CurrentPage();
            prev = wizard.btnPrev()->isEnabled();
            next = wizard.btnNext()->text();
            // Execute returns only once the window closes, so the callback must end it after
            // taking its readings.
            wizard.btnCancel()->click();
        });
        EXPECT_EQ(wizard.Execute(), mrCancel);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(prev, c.prevEnabled);
        EXPECT_EQ(next, QString::fromUtf8(c.next));
    }
}

// With no page to stop on, Execute goes straight to Finish and takes its answer as the result.
TEST(Wizard, AllPagesPassedOverFinishesWithoutAWindow)
{
    TestWizard wizard({0, 0, 0, 0});
    EXPECT_EQ(wizard.Execute(), mrOk);
    EXPECT_FALSE(wizard.shown);
    EXPECT_EQ(wizard.finishCalls, 1);
}

TEST(Wizard, EmptyFlagsAskOnlyFinish)
{
    TestWizard finished({});
    EXPECT_EQ(finished.Execute(), mrOk);
    EXPECT_FALSE(finished.shown);
    TestWizard refused({});
    refused.finishAnswer = false;
    // A refused Finish without a window leaves nothing to go back to, so the result is mrNone and
    // not mrCancel.
    EXPECT_EQ(refused.Execute(), mrNone);
}

TEST(Wizard, NextOnThePageBeforeAPassedOverLastPageFinishes)
{
    TestWizard wizard({1, 1, 1, 0});
    WhenModal([&](QWidget*) {
        wizard.btnNext()->click();  // to page 1
        wizard.btnNext()->click();  // to page 2, the last shown one
        EXPECT_EQ(wizard.btnNext()->text(), QStringLiteral("完成"));
        EXPECT_TRUE(wizard.btnPrev()->isEnabled());
        wizard.btnNext()->click();
    });
    EXPECT_EQ(wizard.Execute(), mrOk);
    EXPECT_EQ(wizard.finishCalls, 1);
}

// LeavePage(0) answers false, so the click on Next must change neither the page nor the buttons.
TEST(Wizard, RefusedLeaveKeepsPageAndButtons)
{
    TestWizard wizard({1, 1, 1});
    wizard.refuseLeave = 0;
    WhenModal([&](QWidget*) {
        wizard.btnNext()->click();
        EXPECT_EQ(wizard.CurrentPage(), 0);
        EXPECT_EQ(wizard.btnNext()->text(), QStringLiteral("下一步"));
        EXPECT_FALSE(wizard.btnPrev()->isEnabled());
        wizard.reject();
    });
    EXPECT_EQ(wizard.Execute(), mrCancel);
}

// With flags {1, 0, 1, 1} Next goes from 0 to 2 and Previous from 2 back to 0; page 1 is skipped
// both ways.
TEST(Wizard, PreviousPassesOverHiddenPages)
{
    TestWizard wizard({1, 0, 1, 1});
    WhenModal([&](QWidget*) {
        wizard.btnNext()->click();
        EXPECT_EQ(wizard.CurrentPage(), 2);
        wizard.btnPrev()->click();
        EXPECT_EQ(wizard.CurrentPage(), 0);
        wizard.btnCancel()->click();
    });
    wizard.Execute();
}

// The only page is also the last, so Next means finish here. CanFinish is asked before Finish,
// which is why finishCalls stays 0.
TEST(Wizard, CanFinishFalseKeepsTheWizardOpen)
{
    TestWizard wizard({1});
    wizard.canFinishAnswer = false;
    WhenModal([&](QWidget*) {
        wizard.btnNext()->click();
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(wizard.finishCalls, 0);
        wizard.btnCancel()->click();
    });
    EXPECT_EQ(wizard.Execute(), mrCancel);
}

TEST(Wizard, AnErrorWhileNavigatingGivesZeroAndOneInInitReachesTheCaller)
{
    TestWizard shown({1, 1});
    shown.throwOnEnter = 1;
    // Nothing clicks Cancel here: the exception from EnterPage(1) must itself end the modal loop,
    // or Execute would not return.
    WhenModal([&](QWidget*) { shown.btnNext()->click(); });
    EXPECT_EQ(shown.Execute(), mrNone);

    // Page 0 is passed over, so page 1 is entered, and throws, before the window is shown.
    TestWizard early({0, 1});
    early.throwOnEnter = 1;
    EXPECT_EQ(early.Execute(), mrNone);
    EXPECT_FALSE(early.shown);

    TestWizard init({1});
    init.throwOnInit = true;
    EXPECT_THROW(init.Execute(), std::runtime_error);
}

// One dialog is run three times, so each run must set its own result and not keep the one before.
TEST(Dialogs, OkGivesOneCancelAndEscGiveTwo)
{
    TZarnCustomDialog dialog;
    WhenModal([&](QWidget*) { dialog.btnOK()->click(); });
    EXPECT_EQ(dialog.exec(), mrOk);
    WhenModal([&](QWidget*) { dialog.btnCancel()->click(); });
    EXPECT_EQ(dialog.exec(), mrCancel);
    WhenModal([&](QWidget*) { dialog.reject(); });
    EXPECT_EQ(dialog.exec(), mrCancel);

    TZarnCustomInfoDialog info;
    EXPECT_TRUE(info.btnOK()->isHidden());
    EXPECT_FALSE(info.btnOK()->isEnabled());
    EXPECT_EQ(info.btnCancel()->text(), QStringLiteral("关闭"));
}

TEST(ProgressForm, RunsTheWorkOffTheGuiThreadAndReturnsItsError)
{
    TShowProgressForm progress;
    EXPECT_EQ(progress.lblInfo()->text(), QStringLiteral("正在访问服务，请稍候..."));
    std::thread::id workThread;
    progress.RunModal([&] { workThread = std::this_thread::get_id(); });
    EXPECT_TRUE(workThread != std::this_thread::get_id());
    EXPECT_FALSE(progress.isVisible());
    // The exception is thrown on the worker thread and must come out of RunModal on the calling
    // thread.
    EXPECT_THROW(progress.RunModal([] { throw std::runtime_error("service down"); }), std::runtime_error);
}

TEST(WaitForm, DisablesOtherWindowsWhileShown)
{
    HideWaitForm();  // before any ShowWaitForm: nothing happens
    EXPECT_EQ(WaitFormInstance(), nullptr);
    QWidget window;
    window.show();
    ShowWaitForm(&window);
    ASSERT_NE(WaitFormInstance(), nullptr);
    EXPECT_TRUE(WaitFormInstance()->isVisible());
    EXPECT_FALSE(window.isEnabled());
    // The text is set while the form is up and must survive hiding: the later ShowWaitForm passes
    // no text and still shows it, because the same instance is kept.
    SetWaitText(QStringLiteral("正在导入..."));
    HideWaitForm();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(WaitFormInstance()->isVisible());
    ShowWaitForm();
    EXPECT_EQ(WaitFormInstance()->LbText()->text(), QStringLiteral("正在导入..."));
    HideWaitForm();
}
