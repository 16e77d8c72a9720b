// The instant mail's "录制": the recorder embedded in the play panel, and
// what its two ways out leave in the attachment list.
#include "AvRecorderTestSupport.h"
#include "InstantMailWindowFixture.h"
#include "RecorderEntry.h"
#include "SessionTestSupport.h"
#include "TJabberIBBController.h"
#include "TMessagingMedia.h"
#include "TMivoWindows.h"
#include "TZarnGlobals.h"
#include "TfrmRiser.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include <QListWidget>
#include <QTemporaryDir>

// Adds the recorder's hooks, a microphone for tests and a download folder to the mail window
// fixture. Hooks, devices and media are process-wide, so what SetUp installs is taken out again in
// Release.
class RecorderMailTest : public InstantMailWindowFixture
{
protected:
    void SetUp() override
    {
        InstantMailWindowFixture::SetUp();
        RecorderEntry::InstallMailHooks();
        // Needs the session that the base SetUp made, so it comes after that call.
        controller = std::make_unique<TJabberIBBController>(*rig->session);
        TPrefController& prefs = rig->session->Prefs();
        // The recordings are expected in this folder, so it is set before a test opens a recorder.
        prefs.SetString(IMConst::PrefXferPath, root.path() + QStringLiteral("/downloads"));
        WriteAvDeviceChoice(prefs, AvDevicePref::WavInDriver, {0, "test-mic"});
        devices.fastSound = true;
        AvDevices::SetProvider(&devices);
    }
    void Release() override
    {
        SetRecorderHook(false);
        // The provider is a member of this fixture, so leaving it installed would keep a pointer
        // to a destroyed object.
        AvDevices::SetProvider(nullptr);
        TMessagingMedia::Install(nullptr);
        controller.reset();
    }
    static void SetRecorderHook(bool on)
    {
        if (on) {
            RecorderEntry::InstallMailHooks();
            return;
        }
        // Works on a copy of the hooks and empties one entry, so the other media hooks stay as
        // they were when the set is put back.
        TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
        hooks.CreateRecorder = nullptr;
        TMivoWindows::Install().SetMediaHooks(std::move(hooks));
    }
    TInstantForm* OpenMail()
    {
        auto* form = new TInstantForm(*rig->session, *controller);
        form->SetMode(TInstantForm::ModeSend);
        form->SetPeerJid(QStringLiteral("bob@localhost"));
        form->resize(640, 480);
        form->show();
        return form;
    }
    // Starts the recorder from "录制", records half a second and leaves by
    // the button; the recorder it used.
    QPointer<TAvRecForm> RecordAndLeave(TInstantForm& form, const char* button)
    {
        form.findChild<QToolButton*>(QStringLiteral("AttachAV"))->click();
        auto* panel = form.findChild<QWidget*>(QStringLiteral("pnlPlay"));
        // A QPointer, because leaving by either button deletes the recorder and the tests check
        // for that.
        QPointer<TAvRecForm> recorder = panel->findChild<TAvRecForm*>();
        if (!recorder)
            return recorder;
        recorder->findChild<QPushButton*>(QStringLiteral("btnRecord"))->click();
        // On a timeout the recorder is returned without having been left, so the caller's checks
        // on the panel and the list fail.
        if (!WaitFor([&] { return recorder->ElapsedMs() >= 500; }))
            return recorder;
        recorder->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return recorder;
    }

    std::unique_ptr<TJabberIBBController> controller;
    RecorderDevices devices;
};

TEST_F(RecorderMailTest, RecorderSitsCentredInThePlayPanel)
{
    TInstantForm* form = OpenMail();
    auto* attachAV = form->findChild<QToolButton*>(QStringLiteral("AttachAV"));
    auto* panel = form->findChild<QWidget*>(QStringLiteral("pnlPlay"));
    ASSERT_TRUE(attachAV && panel);
    EXPECT_EQ(attachAV->text(), QStringLiteral("录制"));
    EXPECT_TRUE(attachAV->isEnabled());
    EXPECT_FALSE(panel->isVisible());
    // One attachment is already there before recording, which is what makes the recorder's number
    // below 2 and not 1.
    form->AddAttachment(rig->im.File(QStringLiteral("ZarnIM.xml")));
    ASSERT_EQ(form->Attachments()->count(), 1);

    attachAV->click();
    EXPECT_FALSE(attachAV->isEnabled());
    EXPECT_TRUE(panel->isVisible());
    auto* recorder = panel->findChild<TAvRecForm*>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_EQ(recorder->SequenceNo(), 2);
    // The preference was written without a slash at the end; the recorder's folder has one.
    EXPECT_EQ(recorder->Folder(), root.path() + QStringLiteral("/downloads/"));
    RunPosted();
    EXPECT_EQ(panel->width(), recorder->width() + 8);
    EXPECT_EQ(recorder->x(), 4);
    // 386 is the recorder's height. A panel 480 high puts it at 47, and one lower than 386 puts it
    // at the top, at 0, instead of a negative position.
    EXPECT_EQ(recorder->y(), qMax((panel->height() - 386) / 2, 0));

    // The panel's size reaches the recorder.
    form->resize(700, 900);
    RunPosted();
    EXPECT_EQ(recorder->y(), qMax((panel->height() - 386) / 2, 0));
    // Without this, a panel that had stayed too low would pass the line above with 0 on both
    // sides.
    EXPECT_GT(recorder->y(), 0);
    // So does the recorder's own, when its options open.
    recorder->findChild<QPushButton*>(QStringLiteral("btnOption"))->click();
    RunPosted();
    // Compared with the recorder's present width and not with a fixed number, because opening the
    // options changes it.
    EXPECT_EQ(panel->width(), recorder->width() + 8);
    EXPECT_EQ(recorder->x(), 4);
    ShootWindow(*form, QStringLiteral("instant-mail-recorder.png"));
}

TEST_F(RecorderMailTest, AddingAttachesTheRecordingAndClosingAddsNothing)
{
    TInstantForm* form = OpenMail();
    auto* attachAV = form->findChild<QToolButton*>(QStringLiteral("AttachAV"));
    auto* panel = form->findChild<QWidget*>(QStringLiteral("pnlPlay"));

    QPointer<TAvRecForm> first = RecordAndLeave(*form, "btnAdd");
    // The list is empty when the recorder starts, so the recording gets number 1.
    const QString file = root.path() + QStringLiteral("/downloads/VOICEMSG1.wav");
    EXPECT_EQ(form->AttachmentPaths(), QStringList({file}));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(attachAV->isEnabled());
    // The recorder is deleted from the event loop, not within its own button's click, so the
    // pointer is checked only after the posted events have run.
    RunPosted();
    EXPECT_TRUE(first.isNull());

    // The next recorder numbers the next attachment; "关闭" adds nothing.
    QPointer<TAvRecForm> second = RecordAndLeave(*form, "btnClose");
    // Number 2 because one file is attached. The recording stays on disk after closing; only the
    // list is left alone.
    EXPECT_TRUE(QFileInfo::exists(root.path() + QStringLiteral("/downloads/VOICEMSG2.wav")));
    EXPECT_EQ(form->AttachmentPaths(), QStringList({file}));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(attachAV->isEnabled());
    RunPosted();
    EXPECT_TRUE(second.isNull());

    // "添加到附件" without a recording adds nothing either.
    attachAV->click();
    auto* third = panel->findChild<TAvRecForm*>();
    ASSERT_NE(third, nullptr);
    third->findChild<QPushButton*>(QStringLiteral("btnAdd"))->click();
    EXPECT_EQ(form->Attachments()->count(), 1);
    EXPECT_TRUE(attachAV->isEnabled());
}

TEST_F(RecorderMailTest, WithoutARecorderTheButtonStaysOff)
{
    // Taken out before the window is made, because the button's state is checked as soon as the
    // window opens.
    SetRecorderHook(false);
    TInstantForm* form = OpenMail();
    EXPECT_FALSE(form->findChild<QToolButton*>(QStringLiteral("AttachAV"))->isEnabled());
}

TEST_F(RecorderMailTest, ARecorderThatCannotBeMadeLeavesThePanelHidden)
{
    // No session to take the preferences from: the hook makes nothing.
    TInstantForm* form = OpenMail();
    // Cleared only after the window has been built from the fixture's session, so it is the
    // recorder's hook that meets the missing session.
    MainSession = nullptr;
    auto* attachAV = form->findChild<QToolButton*>(QStringLiteral("AttachAV"));
    attachAV->click();
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("pnlPlay"))->isVisible());
    // The failed attempt must not leave the button disabled, as it is while a recorder is open.
    EXPECT_TRUE(attachAV->isEnabled());
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("pnlPlay"))->findChild<TAvRecForm*>(), nullptr);
}
