/*
 * Puts the service console, the facade around it and the password dialog through the statuses and
 * clicks of a service call. The status number decides which lines appear, which buttons can be
 * used and whether the console may close; most console tests set it on a console of their own. The
 * facade and password tests share TZarnServiceCommonUI::Instance(), whose windows and state last
 * from one call to the next. Modal calls block, so WhenModal has to be given its handler before
 * the call that opens the window.
 */
#include "ModalDriver.h"
#include "ModalResult.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"
#include "TZarnServiceCommonUI.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QStringList lines(const TOSCUConsoleForm& console)
{
    // Splitting an empty text would give one empty line instead of none.
    const QString text = console.memoInfo()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

TEST(ServiceConsole, EachStatusAddsItsLineOnce)
{
    TOSCUConsoleForm console;
    console.SetStatus(0);  // a new console is at 0 already
    EXPECT_TRUE(lines(console).isEmpty());
    console.SetStatus(1);
    console.SetStatus(1);
    console.SetStatus(2);
    console.SetStatus(3);
    console.SetStatus(0);
    console.SetStatus(11);
    // Seven calls leave four lines: the repeated 1 and both zeros add nothing.
    EXPECT_EQ(lines(console), (QStringList{QStringLiteral("发送请求..."), QStringLiteral("请求处理完毕。接受结果信息..."),
                                           QStringLiteral("请求已成功处理。"), QStringLiteral("服务初始化成功。")}));
    EXPECT_EQ(console.Status(), 11);
    EXPECT_TRUE(console.btnClose()->isEnabled());
}

TEST(ServiceConsole, BusyStatesRefuseEveryWayOfClosing)
{
    for (int status = 0; status <= 11; ++status) {
        SCOPED_TRACE(status);
        TOSCUConsoleForm console;
        // Another status comes first, so that setting the tested one is a real change: 0 is
        // reached from 4, the others from 0.
        console.SetStatus(status == 0 ? 4 : 0);
        console.SetStatus(status);
        const bool busy = status == 1 || status == 2 || status == 5 || status == 7;
        EXPECT_EQ(TOSCUConsoleForm::IsBusy(status), busy);
        EXPECT_EQ(console.btnClose()->isEnabled(), !busy);
        // The console has not been shown yet, so isVisible() would be false for any child;
        // isHidden() tells what the status asked for. Status 0 shows the loader without being
        // busy.
        EXPECT_EQ(!console.gifLoader()->isHidden(), status == 0 || busy);
        console.show();
        EXPECT_EQ(console.close(), !busy);
        // An accepted close has hidden the console, so it is shown again for reject(), the
        // separate way out that Escape takes.
        console.show();
        console.reject();
        EXPECT_EQ(console.isVisible(), busy);
    }
}

TEST(ServiceConsole, AConsoleHeldOpenRefusesEveryWayOfClosingUntilReleased)
{
    TOSCUConsoleForm console;
    // This status alone would allow closing, so the refusals below come from the hold.
    console.SetStatus(scsSucceeded);
    console.HoldOpen(true);
    EXPECT_FALSE(console.btnClose()->isEnabled());
    console.show();
    QTest::keyClick(&console, Qt::Key_Escape);
    EXPECT_TRUE(console.isVisible());
    EXPECT_FALSE(console.close());
    console.HoldOpen(false);
    EXPECT_TRUE(console.btnClose()->isEnabled());
    QTest::keyClick(&console, Qt::Key_Escape);
    EXPECT_FALSE(console.isVisible());
}

TEST(ServiceConsole, CancelIsOfferedOnlyWhileARequestThatCanBeAbandonedRuns)
{
    TOSCUConsoleForm console;
    int cancels = 0;
    console.show();
    console.SetStatus(scsSending);
    EXPECT_TRUE(console.btnCancel()->isHidden());  // nobody can abandon this one
    // The action itself moves the console out of its busy status.
    console.SetCancelAction([&] {
        ++cancels;
        console.SetStatus(scsFailed);
    });
    for (int status : {scsSending, scsReceiving, scsChecking, scsQueryingResult}) {
        SCOPED_TRACE(status);
        // Leaving the busy status between rounds proves that Cancel comes back for each one. The
        // last round ends busy, ready for the click below.
        console.SetStatus(scsInitialised);
        EXPECT_TRUE(console.btnCancel()->isHidden());
        console.SetStatus(status);
        EXPECT_TRUE(console.btnCancel()->isVisible());
        EXPECT_FALSE(console.btnClose()->isEnabled());
    }
    QTest::mouseClick(console.btnCancel(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(console.Status(), scsFailed);
    EXPECT_TRUE(console.btnCancel()->isHidden());
    EXPECT_TRUE(console.btnClose()->isEnabled());
    // A click that comes after the request ended abandons nothing.
    console.btnCancel()->click();
    EXPECT_EQ(cancels, 1);
    console.SetStatus(scsSending);
    // Taking the action away hides Cancel at once, but the request still counts as running, so
    // closing stays refused.
    console.SetCancelAction({});
    EXPECT_TRUE(console.btnCancel()->isHidden());
    EXPECT_FALSE(console.close());
}

TEST(ServiceConsole, TheFacadeAnswersWithoutAConsoleAndClosesAfterFailure)
{
    TZarnServiceCommonUI& ui = TZarnServiceCommonUI::Instance();
    // The instance is shared by the process, so an earlier test may have made its console already.
    // The fallback value is answered only while there is none.
    if (!ui.Console()) {
        EXPECT_EQ(ui.GetConsoleStatus(42), 42);
    }
    ui.PrepareConsole(nullptr, true);
    ui.AddConsoleLine(QStringLiteral("first"));
    // Preparing again empties the console, so "first" is gone.
    ui.PrepareConsole(nullptr, true);
    EXPECT_TRUE(lines(*ui.Console()).isEmpty());
    ui.SetConsoleStatus(1);
    ui.SetConsoleStatus(2);
    WhenModal([&](QWidget*) {
        ui.CloseConsole();  // refused while busy
        EXPECT_TRUE(ui.Console()->isVisible());
        // Status 4 is not busy, so the click can close the console and let the blocked
        // ShowConsole() return.
        ui.SetConsoleStatus(4);
        ui.Console()->btnClose()->click();
    });
    ui.ShowConsole();
    EXPECT_FALSE(ui.Console()->isVisible());
    // The status outlives the closing, so the fallback 42 is not used.
    EXPECT_EQ(ui.GetConsoleStatus(42), 4);
}

TEST(ServicePassword, BlankOkKeepsTheDialogCancelGivesEmpty)
{
    TZarnServiceCommonUI& ui = TZarnServiceCommonUI::Instance();
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TOSCUGetPasswordDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Spaces alone count as blank and keep the dialog open; spaces around other text are
        // accepted and returned untrimmed.
        dialog->edtPassword()->setText(QStringLiteral("   "));
        dialog->btnOK()->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->edtPassword()->setText(QStringLiteral(" s3cret "));
        dialog->btnOK()->click();
    });
    EXPECT_EQ(ui.AskServicePassword(nullptr), QStringLiteral(" s3cret "));
    EXPECT_EQ(ui.PasswordDialog()->edtPassword()->echoMode(), QLineEdit::Password);

    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TOSCUGetPasswordDialog*>(modal);
        EXPECT_EQ(dialog->edtPassword()->text(), QStringLiteral(" s3cret "));  // kept from last time
        dialog->btnCancel()->click();
    });
    // The field still holds the earlier text, so the empty result comes from cancelling.
    EXPECT_EQ(ui.AskServicePassword(nullptr), QString());
}
