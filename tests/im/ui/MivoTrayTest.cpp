// The main window's system commands (to the tray and back), the end of the
// desktop session, and its notification-area state: the alert's pictures
// and the refresh when a tray comes.
#include "UiTestSupport.h"

#include "MessageBus.h"
#include "TrayWatch.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QSpontaneKeyEvent>
#include <gtest/gtest.h>

namespace {

// One row is one call of WMSysCommand on a new window. `handled` is the return value to expect,
// `hiddenInTray` the state to expect afterwards; visibility must be its opposite and IsMinimized()
// must equal it.
struct SysCommandCase
{
    const char* name;
    qint64 command;
    bool closeToTray;
    bool quitting;
    bool handled;
    bool hiddenInTray;
};

TEST(MivoTrayTest, SystemCommands)
{
    const SysCommandCase cases[] = {
        {"minimise", TfrmMivo::SC_MINIMIZE, false, false, true, true},
        {"minimise, low bits set", TfrmMivo::SC_MINIMIZE | 0x2, false, false, true, true},
        {"close to tray", TfrmMivo::SC_CLOSE, true, false, true, true},
        {"close without close_min", TfrmMivo::SC_CLOSE, false, false, false, false},
        {"close while quitting", TfrmMivo::SC_CLOSE, true, true, false, false},
        {"something else", 0xF030, true, false, false, false},
    };
    for (const SysCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so the flags and the hidden state of one row cannot carry over
        // to the next.
        MivoRig rig;
        TfrmMivo& mivo = *rig.mivo;
        // Shown first, because the rows that are not handled expect the window to be visible still
        // after the command.
        mivo.show();
        mivo.CloseToTray = c.closeToTray;
        mivo.Quitting = c.quitting;
        EXPECT_EQ(mivo.WMSysCommand(c.command), c.handled);
        EXPECT_EQ(mivo.HiddenInTray, c.hiddenInTray);
        EXPECT_EQ(mivo.isVisible(), !c.hiddenInTray);
        EXPECT_EQ(mivo.IsMinimized(), c.hiddenInTray);
        // Restore brings it back from anywhere.
        EXPECT_TRUE(mivo.WMSysCommand(TfrmMivo::SC_RESTORE));
        EXPECT_FALSE(mivo.HiddenInTray);
        EXPECT_TRUE(mivo.isVisible());
        EXPECT_FALSE(mivo.IsMinimized());
    }
}

TEST(MivoTrayTest, EmbeddedTheHostWindowGoesToTheTray)
{
    QWidget host;
    // The host is declared before the rig and so outlives it. A Qt parent deletes its children,
    // and a host destroyed first would take the window away while the rig still exists.
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    mivo.setParent(&host);
    host.show();
    EXPECT_TRUE(mivo.WMSysCommand(TfrmMivo::SC_MINIMIZE));
    EXPECT_TRUE(mivo.HiddenInTray);
    EXPECT_FALSE(host.isVisible());
    EXPECT_TRUE(mivo.IsMinimized());
    // The platform's tray brings its window back: so is the messaging one.
    host.show();
    // No SC_RESTORE was sent here: the host being shown again must clear the tray state by itself.
    EXPECT_FALSE(mivo.HiddenInTray);
    EXPECT_FALSE(mivo.IsMinimized());
    EXPECT_TRUE(mivo.WMSysCommand(TfrmMivo::SC_MINIMIZE));
    EXPECT_TRUE(mivo.WMSysCommand(TfrmMivo::SC_RESTORE));
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(mivo.isVisible());
}

TEST(MivoTrayTest, CommandsThroughTheBusAndTheWindowSystemsClose)
{
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    mivo.show();
    // What the minimised start posts.
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(&mivo), TfrmMivo::WM_SYSCOMMAND, TfrmMivo::SC_MINIMIZE);
    // The posted command has to be run before its effect can be checked.
    RunPosted();
    EXPECT_TRUE(mivo.HiddenInTray);
    EXPECT_FALSE(mivo.isVisible());
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(&mivo), TfrmMivo::WM_SYSCOMMAND, TfrmMivo::SC_RESTORE);
    RunPosted();
    EXPECT_TRUE(mivo.isVisible());

    // The window system's close with close_min: to the tray, nothing closes.
    mivo.CloseToTray = true;
    QCloseEvent close;
    // An event built in code does not count as coming from the window system until this flag is
    // set.
    QSpontaneKeyEvent::setSpontaneous(&close);
    // Delivered with notify(), because sendEvent() would clear the spontaneous flag again.
    qApp->notify(&mivo, &close);
    // In Qt a close event that is not accepted leaves the window open; neither Quitting nor
    // Closing may be set on the way.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(mivo.HiddenInTray);
    EXPECT_FALSE(mivo.Quitting);
    EXPECT_FALSE(mivo.Closing);
}

TEST(MivoTrayTest, SessionEndSetsQuittingAndStopsRestarts)
{
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    EXPECT_TRUE(mivo.QueryEndSession());
    EXPECT_TRUE(mivo.Quitting);
    // While quitting, close goes nowhere near the tray.
    mivo.CloseToTray = true;
    EXPECT_FALSE(mivo.WMSysCommand(TfrmMivo::SC_CLOSE));
    // Cleared by hand, so that the check below proves EndSession() sets the flag itself and does
    // not just find what QueryEndSession() left.
    mivo.Quitting = false;
    mivo.EndSession();
    EXPECT_TRUE(mivo.Quitting);
}

// While the alert is off the picture is the state's own number; `onPicture` is the one shown while
// it is on. States 6 and 16 share picture 13.
struct AlertCase
{
    int state;
    int onPicture;
};

TEST(MivoTrayTest, AlertAlternatesThePicture)
{
    const AlertCase cases[] = {{0, 8}, {1, 9}, {4, 12}, {6, 13}, {16, 13}};
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    // One window serves all rows, so each row has to end with the alert stopped and the picture
    // back at the state's own.
    for (const AlertCase& c : cases) {
        SCOPED_TRACE(c.state);
        mivo.SetTrayIcon(c.state);
        EXPECT_EQ(mivo.TrayState(), c.state);
        EXPECT_EQ(mivo.TrayPicture(), c.state);
        mivo.StartTrayAlert();
        EXPECT_TRUE(mivo.timTrayAlert()->isActive());
        EXPECT_EQ(mivo.timTrayAlert()->interval(), 750);
        // The timer's handler is called directly, with no wait for the 750 ms. For state 1 the
        // first call shows picture 9, the second goes back to 1.
        mivo.timTrayAlertTimer();
        EXPECT_TRUE(mivo.TrayAlertOn());
        EXPECT_EQ(mivo.TrayPicture(), c.onPicture);
        mivo.timTrayAlertTimer();
        EXPECT_FALSE(mivo.TrayAlertOn());
        EXPECT_EQ(mivo.TrayPicture(), c.state);
        // A third call leaves the alert on, so that StopTrayAlert() has a picture to put back.
        mivo.timTrayAlertTimer();
        mivo.StopTrayAlert();
        EXPECT_FALSE(mivo.timTrayAlert()->isActive());
        EXPECT_FALSE(mivo.TrayAlertOn());
        EXPECT_EQ(mivo.TrayPicture(), c.state);
    }
}

TEST(MivoTrayTest, PaintingTheWindowStopsTheAlert)
{
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    mivo.SetTrayIcon(1);
    mivo.StartTrayAlert();
    mivo.timTrayAlertTimer();
    EXPECT_EQ(mivo.TrayPicture(), 9);
    // The paint event is sent by hand, so the test needs no window on the screen.
    QPaintEvent paint(mivo.rect());
    QCoreApplication::sendEvent(&mivo, &paint);
    EXPECT_FALSE(mivo.timTrayAlert()->isActive());
    EXPECT_EQ(mivo.TrayPicture(), 1);
}

TEST(MivoTrayTest, ATrayComingRefreshesTipAndPicture)
{
    MivoRig rig;
    TfrmMivo& mivo = *rig.mivo;
    ASSERT_NE(mivo.TrayWatcher(), nullptr);
    mivo.setWindowTitle(QStringLiteral("Zarn - demo@localhost"));
    EXPECT_EQ(mivo.TrayTip(), QStringLiteral("Zarn - demo@localhost"));
    // The tip is emptied first; it can then come back only if the signal's handler takes it from
    // the window title again.
    mivo.SetTrayTip(QString());
    mivo.SetTrayIcon(2);
    emit mivo.TrayWatcher()->TrayCreated();
    EXPECT_EQ(mivo.TrayTip(), QStringLiteral("Zarn - demo@localhost"));
    EXPECT_EQ(mivo.TrayPicture(), 2);
}

} // namespace
