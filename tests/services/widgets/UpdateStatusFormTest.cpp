// The update status window as a periodic run reports three packages.
#include "TUpdateStatusForm.h"

#include <QLabel>
#include <QProgressBar>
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

#include "ManualUpdateCheck.h"

TEST(ManualUpdateCheckTest, ABusyOrUnansweredCheckIsNeverTheNewestVersion)
{
    using O = TZarnUpdateEngine::Outcome;
    struct Case {
        int count;
        O outcome;
        const char* text;
    } cases[] = {
        {2, O::Done, "系统已经自动下载2个升级包，建议您立即重新启动软件以安装更新。"},
        {0, O::Done, "您正在使用的是最新版本的软件。"},
        {0, O::Busy, "系统正在下载更新，请稍后再检查。"},
        {0, O::Unreachable, "无法连接更新服务器，请检查网络设置或稍后再试。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManualUpdateResultText({c.count, c.outcome}), QString::fromUtf8(c.text));
}
