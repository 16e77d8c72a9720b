// The update status window as a periodic run reports three packages.
#include "TUpdateStatusForm.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWindow>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

TEST(UpdateStatusFormTest, ItCountsTheFilesAndSaysWhenTheyWaitForTheNextStart)
{
    TUpdateStatusForm form;
    EXPECT_EQ(TUpdateStatusForm::Instance(), &form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("自动更新"));
    struct Case {
        int done;
        const char* info;
        const char* count;
        bool running;
    } cases[] = {
        {0, "系统正在下载更新程序...", "已下载0个文件, 还剩3个文件", true},
        {1, "系统正在下载更新程序...", "已下载1个文件, 还剩2个文件", true},
        {2, "系统正在下载更新程序...", "已下载2个文件, 还剩1个文件", true},
        {3, "系统已经成功下载3个升级包", "升级包将在下次启动的时候自动安装，建议您现在重新启动软件以便安装更新。", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        form.WMUPDATESTS(c.done, 3);
        // The run's result, after its last file.
        if (c.done == 3)
            form.ShowDownloadReport({3, {}});
        EXPECT_EQ(form.lblInfo()->text(), QString::fromUtf8(c.info));
        EXPECT_EQ(form.lblCount()->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(form.Running(), c.running);
        EXPECT_EQ(form.progress()->isVisible(), c.running);
        EXPECT_TRUE(form.isVisible());
    }
    form.close();  // closing only hides it
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(TUpdateStatusForm::Instance(), &form);
    ShowUpdateStatusForm();
    EXPECT_TRUE(form.isVisible());
}

// A run that ends with packages missing, whether after its last package or
// cut short by an error, says which and why instead of that all arrived.
TEST(UpdateStatusFormTest, ARunWithMissingPackagesSaysWhichAndWhy)
{
    const TZarnUpdateEngine::DownloadReport report{
        2, {{QStringLiteral("校验规则"), QStringLiteral("升级包不完整或已损坏（校验码不符）")},
            {QStringLiteral("程序文件"), QStringLiteral("磁盘已满")}}};
    for (const int last : {4, 3}) {
        SCOPED_TRACE(last);
        TUpdateStatusForm form;
        for (int done = 0; done <= last; ++done)
            form.WMUPDATESTS(done, 4);
        form.ShowDownloadReport(report);
        EXPECT_EQ(form.lblInfo()->text(), QStringLiteral("系统已经下载2个升级包，另有2个升级包未能下载："));
        EXPECT_EQ(form.lblCount()->text(),
                  QStringLiteral("校验规则：升级包不完整或已损坏（校验码不符）\n程序文件：磁盘已满\n"
                                 "系统将在下次检查更新时重新下载未完成的升级包。"));
        EXPECT_FALSE(form.Running());
        EXPECT_FALSE(form.progress()->isVisible());
        EXPECT_TRUE(form.isVisible());
    }
    // A whole run keeps its own words.
    TUpdateStatusForm form;
    form.WMUPDATESTS(0, 1);
    form.WMUPDATESTS(1, 1);
    form.ShowDownloadReport({1, {}});
    EXPECT_EQ(form.lblInfo()->text(), QStringLiteral("系统已经成功下载1个升级包"));
}

#include "ManualUpdateCheck.h"

TEST(ManualUpdateCheckTest, ABusyUnansweredOrIncompleteCheckIsNeverTheNewestVersion)
{
    using O = TZarnUpdateEngine::Outcome;
    using Missing = TZarnUpdateEngine::DownloadReport::Missing;
    const std::vector<Missing> one{{QStringLiteral("报表模板"), QStringLiteral("磁盘已满")}};
    struct Case {
        int count;
        O outcome;
        int arrived;
        std::vector<Missing> missing;
        const char* text;
    } cases[] = {
        {2, O::Done, 2, {}, "系统已经自动下载2个升级包，建议您立即重新启动软件以安装更新。"},
        {0, O::Done, 0, {}, "您正在使用的是最新版本的软件。"},
        {0, O::Busy, 0, {}, "系统正在下载更新，请稍后再检查。"},
        {0, O::Unreachable, 0, {}, "无法连接更新服务器，请检查网络设置或稍后再试。"},
        {2, O::Done, 1, one,
         "系统已经下载1个升级包，另有1个升级包未能下载：\n报表模板：磁盘已满\n系统将在下次检查更新时重新下载未完成的升级包。"},
        {0, O::Done, 0, one, "有1个升级包未能下载：\n报表模板：磁盘已满\n系统将在下次检查更新时重新下载未完成的升级包。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManualUpdateResultText({c.count, c.outcome, {c.arrived, c.missing}}), QString::fromUtf8(c.text));
}

// The window opens in front of the main window that is active at the time,
// whichever report opens it.
TEST(UpdateStatusFormTest, ItOpensInFrontOfTheActiveWindow)
{
    const TZarnUpdateEngine::DownloadReport missing{0, {{QStringLiteral("程序文件"), QStringLiteral("磁盘已满")}}};
    const struct {
        const char* name;
        std::function<void(TUpdateStatusForm&)> open;
    } cases[] = {
        {"a run starts", [](TUpdateStatusForm& f) { f.WMUPDATESTS(0, 2); }},
        {"a run ends", [](TUpdateStatusForm& f) { f.ShowDownloadReport({2, {}}); }},
        {"packages missing", [&](TUpdateStatusForm& f) { f.ShowDownloadReport(missing); }},
        {"shown again", [](TUpdateStatusForm&) { ShowUpdateStatusForm(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget main;
        main.resize(800, 600);
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        TUpdateStatusForm form;
        c.open(form);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::activeWindow(), &form);
    }
}

// The last file of a run counted says nothing of how the files arrived:
// until the run's result, the window does not say they all did.
TEST(UpdateStatusFormTest, OnlyTheRunsResultSaysThePackagesArrived)
{
    TUpdateStatusForm form;
    form.WMUPDATESTS(0, 2);
    form.WMUPDATESTS(1, 2);
    form.WMUPDATESTS(2, 2);
    EXPECT_FALSE(form.lblInfo()->text().contains(QStringLiteral("成功")));
    form.ShowDownloadReport({0, {{QStringLiteral("程序文件"), QStringLiteral("磁盘已满")},
                                 {QStringLiteral("报表模板"), QStringLiteral("磁盘已满")}}});
    EXPECT_EQ(form.lblInfo()->text(), QStringLiteral("有2个升级包未能下载："));
    EXPECT_FALSE(form.Running());
}

// Opened while a modal box is up (the About box's check and its answer),
// the window takes input: its close works, and it is an ordinary window
// again afterwards.
TEST(UpdateStatusFormTest, OpenedOverAModalBoxItsCloseWorks)
{
    const TZarnUpdateEngine::DownloadReport missing{0, {{QStringLiteral("程序文件"), QStringLiteral("磁盘已满")}}};
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.resize(300, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    TUpdateStatusForm form;
    form.ShowDownloadReport(missing);
    ASSERT_TRUE(form.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Through the window system, as a user's click comes: input to a window
    // a modal box blocks goes nowhere.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.btnClose()->mapTo(&form, form.btnClose()->rect().center()));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    box.hide();
    // Shown again with no box open, it leaves the other windows their input.
    ShowUpdateStatusForm();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
