// The audio and video set-up wizard on a PulseAudio server of the test's
// own: its pages, the stored choice, the loop-back test and the volumes.
#include "AvWizardTestSupport.h"
#include "ImTestSupport.h"
#include "PulseAudioServer.h"
#include "SharedFixture.h"
#include "TAVWizardForm.h"
#include "TAvDeviceChoice.h"
#include "TAvLevelMeter.h"
#include "TAvVideoView.h"
#include "TPrefController.h"
#include "WindowShot.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the set-up wizard through its buttons and boxes against a PulseAudio server and generated
// cameras. A wizard test first makes sure the server has started, then opens a wizard on a rig
// that owns preferences and devices, and compares the pages shown, the stored choice, or the live
// sound and volumes. The server is shared, so a volume set in one test is still there in the next.
// The level meter is also tested alone, and the calls that block while the wizard is open are
// driven from a timer.
const QString Speaker = QStringLiteral("zarn_speaker");
const QString Microphone = QStringLiteral("zarn_mic");

// The member is complete before the constructor body runs, so there is a server to export. The
// export has to come before a device list is read, which is why the tests ask for the server in
// their first line.
struct Pulse
{
    PulseAudioServer server;
    Pulse() { server.Export(); }
};

PulseAudioServer& Server()
{
    return SharedFixture<Pulse>::Get().server;
}

// Gives the place of the first device with this id, comparing UTF-8 bytes. The -1 for a missing
// device is useful to the callers: they add 1 for the leading "无" entry, so a missing device
// becomes item 0, which is "无" itself.
int IndexOf(const AvDeviceList& devices, const QString& id)
{
    for (int at = 0; at < devices.size(); ++at)
        if (devices[at].Id == id.toUtf8())
            return at;
    return -1;
}

// Holds what a wizard works on, and has to outlive it: the form is built on these preferences and
// devices, and the page recorder writes into this object. Tests therefore declare the rig before
// the wizard, so that the wizard is destroyed first.
struct WizardRig
{
    WizardRig() : prefs(root.File(QStringLiteral("ZarnIM.xml")))
    {
        // Two cameras, so that a test can choose item 2 and tell a real choice from the default,
        // which is item 1.
        devices.cameras = {{"/dev/video7", QStringLiteral("Test Camera A")}, {"/dev/video9", QStringLiteral("Test Camera B")}};
    }
    std::unique_ptr<TAVWizardForm> Open()
    {
        auto wizard = std::make_unique<TAVWizardForm>(prefs, devices);
        // Connected after the form is built, so the welcome page it starts on is not in the list;
        // the list begins with the first page change.
        QObject::connect(wizard.get(), &TAVWizardForm::PageShown, [this](int page) { pages << page; });
        return wizard;
    }
    template <class T>
    static T* Find(QWidget& wizard, const char* name)
    {
        return wizard.findChild<T*>(QString::fromLatin1(name));
    }
    static void Choose(QWidget& wizard, const char* box, int index)
    {
        Find<QComboBox>(wizard, box)->setCurrentIndex(index);
    }
    // The combo index of a device id (1 + its place in the list).
    int MicrophoneItem() const { return IndexOf(devices.AudioInputs(), PulseAudioServer::Capture(Microphone)) + 1; }
    // The speaker is looked up by its sink name, while the microphone is looked up by the capture
    // source of its sink.
    int SpeakerItem() const { return IndexOf(devices.AudioOutputs(), Speaker) + 1; }

    // The order matters: members are built from top to bottom, and the preferences take their file
    // name from the root.
    ImRoot root;
    TPrefController prefs;
    TestAvDevices devices;
    QList<int> pages;
};

TEST(TAVWizardForm, StartsOnWelcomeWithTheDevicesAfterNone)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    auto wizard = rig.Open();
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("音频和视频调节向导"));
    EXPECT_EQ(wizard->CurrentPage(), TAVWizardForm::WelCome);
    EXPECT_FALSE(WizardRig::Find<QPushButton>(*wizard, "btnBack")->isEnabled());
    EXPECT_EQ(WizardRig::Find<QPushButton>(*wizard, "btnNext")->text(), QStringLiteral("下一步(&N) >"));
    // The window has not been shown, so a plain visibility check would be false for every button.
    // This one asks whether the button would show together with the wizard.
    EXPECT_FALSE(WizardRig::Find<QPushButton>(*wizard, "btnAdvanced")->isVisibleTo(wizard.get()));
    auto* camera = WizardRig::Find<QComboBox>(*wizard, "cbCamera");
    auto* microphone = WizardRig::Find<QComboBox>(*wizard, "cbMicrophone");
    auto* speaker = WizardRig::Find<QComboBox>(*wizard, "cbSpeaker");
    for (QComboBox* box : {camera, microphone, speaker}) {
        EXPECT_EQ(box->itemText(0), QStringLiteral("无"));
        EXPECT_TRUE(box->isEnabled());
        // Nothing stored: the default index 0, the first device.
        EXPECT_EQ(box->currentIndex(), 1);
    }
    EXPECT_EQ(camera->count(), 3);
    EXPECT_EQ(camera->itemText(2), QStringLiteral("Test Camera B"));
    EXPECT_EQ(microphone->count(), rig.devices.AudioInputs().size() + 1);
    EXPECT_EQ(speaker->count(), rig.devices.AudioOutputs().size() + 1);
    // A device missing from the server's list would give item 0, so at least 1 proves that both
    // test devices are offered.
    EXPECT_GE(rig.SpeakerItem(), 1);
    EXPECT_GE(rig.MicrophoneItem(), 1);
}

// One choice of devices with the page sequence it must give in each direction. The flags decide
// which boxes are set to a device and which to "无".
struct WalkCase
{
    const char* name;
    bool camera, microphone, speaker;
    QList<int> forward;   // pages shown by "下一步" from page 0 to the last
    QList<int> backward;  // pages shown by "< 上一步" from the last back to 0
};

class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, SkipsTheTestPagesOfDevicesNotChosen)
{
    ASSERT_TRUE(Server().Started());
    const WalkCase& c = GetParam();
    WizardRig rig;
    auto wizard = rig.Open();
    // Item 2 is the second camera and item 0 is none. Every box is set explicitly, because an
    // untouched box would stand on the first device instead of none.
    WizardRig::Choose(*wizard, "cbCamera", c.camera ? 2 : 0);
    WizardRig::Choose(*wizard, "cbMicrophone", c.microphone ? rig.MicrophoneItem() : 0);
    WizardRig::Choose(*wizard, "cbSpeaker", c.speaker ? rig.SpeakerItem() : 0);
    auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
    auto* back = WizardRig::Find<QPushButton>(*wizard, "btnBack");
    // The list is emptied before each walk, so it holds just the pages of one direction. The page
    // the walk starts on is not part of it.
    rig.pages.clear();
    while (wizard->CurrentPage() != TAVWizardForm::Finish) {
        next->click();
        // The longest expected walk shows four pages, so a fifth is still tolerated and a sixth
        // ends the test instead of letting it go round.
        ASSERT_LE(rig.pages.size(), 5);
        const int page = wizard->CurrentPage();
        // The loop-back needs both the sound page and a microphone. With only a speaker chosen the
        // sound page shows but nothing is looped; with every device chosen the loop-back must have
        // stopped by the time the video page shows.
        EXPECT_EQ(wizard->LoopBackRunning(), page == TAVWizardForm::ATest && c.microphone);
        EXPECT_EQ(wizard->PreviewRunning(), page == TAVWizardForm::VTest && c.camera);
        EXPECT_TRUE(back->isEnabled());
    }
    EXPECT_EQ(rig.pages, c.forward);
    EXPECT_EQ(next->text(), QStringLiteral("结束"));
    rig.pages.clear();
    while (wizard->CurrentPage() != TAVWizardForm::WelCome) {
        back->click();
        ASSERT_LE(rig.pages.size(), 5);
    }
    EXPECT_EQ(rig.pages, c.backward);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(next->text(), QStringLiteral("下一步(&N) >"));
    EXPECT_FALSE(wizard->LoopBackRunning());
}

using P = TAVWizardForm::Page;
// Either sound device is enough to keep the sound page, as the speaker-only case shows, while the
// video page depends on the camera alone. With nothing chosen the walk goes from the device page
// straight to the last one.
INSTANTIATE_TEST_SUITE_P(
    Wizard, Walks,
    ::testing::Values(
        WalkCase{"all_devices", true, true, true, {P::DriverSelect, P::ATest, P::VTest, P::Finish},
                 {P::VTest, P::ATest, P::DriverSelect, P::WelCome}},
        WalkCase{"no_camera", false, true, true, {P::DriverSelect, P::ATest, P::Finish}, {P::ATest, P::DriverSelect, P::WelCome}},
        WalkCase{"speaker_only", false, false, true, {P::DriverSelect, P::ATest, P::Finish},
                 {P::ATest, P::DriverSelect, P::WelCome}},
        WalkCase{"camera_only", true, false, false, {P::DriverSelect, P::VTest, P::Finish},
                 {P::VTest, P::DriverSelect, P::WelCome}},
        WalkCase{"nothing", false, false, false, {P::DriverSelect, P::Finish}, {P::DriverSelect, P::WelCome}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TAVWizardForm, FinishStoresIndexAndIdAndTheIdWinsAfterAReorder)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    {
        // The first wizard lives in its own block, so it is gone before the preferences are read
        // back.
        auto wizard = rig.Open();
        WizardRig::Choose(*wizard, "cbCamera", 2);
        WizardRig::Choose(*wizard, "cbMicrophone", rig.MicrophoneItem());
        WizardRig::Choose(*wizard, "cbSpeaker", 0);
        auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
        while (wizard->CurrentPage() != TAVWizardForm::Finish)
            next->click();
        // On the last page the same button finishes the wizard, so this extra click is the one
        // that stores the choice.
        next->click();
        EXPECT_EQ(wizard->result(), QDialog::Accepted);
    }
    // Read back from the file, as the next start of the program does.
    TPrefController stored(rig.prefs.FileName());
    const TAvDeviceChoice camera = ReadAvDeviceChoice(stored, AvDevicePref::CamDriver);
    const TAvDeviceChoice microphone = ReadAvDeviceChoice(stored, AvDevicePref::WavInDriver);
    const TAvDeviceChoice speaker = ReadAvDeviceChoice(stored, AvDevicePref::WavOutDriver);
    // The stored index counts devices without the "无" entry: box item 2 becomes index 1.
    EXPECT_EQ(camera.Index, 1);
    EXPECT_EQ(camera.Id, QByteArray("/dev/video9"));
    EXPECT_EQ(microphone.Index, rig.MicrophoneItem() - 1);
    EXPECT_EQ(microphone.Id, PulseAudioServer::Capture(Microphone).toUtf8());
    // None is stored as index -1 without an id, and the raw text below is then just the number.
    EXPECT_EQ(speaker.Index, -1);
    EXPECT_TRUE(speaker.Id.isEmpty());
    EXPECT_EQ(stored.GetString(AvDevicePref::WavOutDriver), QStringLiteral("-1"));

    // The cameras and microphones come back in another order: the ids decide.
    std::reverse(rig.devices.cameras.begin(), rig.devices.cameras.end());
    // The server's own order cannot be turned round, so a reversed copy of its list replaces it in
    // the test's devices.
    AvDeviceList inputs = rig.devices.AudioInputs();
    std::reverse(inputs.begin(), inputs.end());
    rig.devices.inputs = inputs;
    auto again = rig.Open();
    EXPECT_EQ(WizardRig::Find<QComboBox>(*again, "cbCamera")->currentText(), QStringLiteral("Test Camera B"));
    // Camera B was stored with index 1, which after the reversal is camera A. Found by its id it
    // is now at place 0, so box item 1.
    EXPECT_EQ(WizardRig::Find<QComboBox>(*again, "cbCamera")->currentIndex(), 1);
    // The expected item is worked out again here from the reversed list, so it follows the device
    // to its new place.
    EXPECT_EQ(WizardRig::Find<QComboBox>(*again, "cbMicrophone")->currentIndex(), rig.MicrophoneItem());
    EXPECT_EQ(WizardRig::Find<QComboBox>(*again, "cbSpeaker")->currentIndex(), 0);
}

TEST(TAVWizardForm, CancelLeavesThePreferences)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    // The stored values differ from what is chosen below in each of the three boxes, so a choice
    // that leaked through would show up in the file.
    WriteAvDeviceChoice(rig.prefs, AvDevicePref::CamDriver, {0, "/dev/video7"});
    WriteAvDeviceChoice(rig.prefs, AvDevicePref::WavInDriver, {-1, {}});
    WriteAvDeviceChoice(rig.prefs, AvDevicePref::WavOutDriver, {rig.SpeakerItem() - 1, Speaker.toUtf8()});
    QFile file(rig.prefs.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    auto wizard = rig.Open();
    EXPECT_EQ(WizardRig::Find<QComboBox>(*wizard, "cbMicrophone")->currentIndex(), 0);
    EXPECT_EQ(WizardRig::Find<QComboBox>(*wizard, "cbSpeaker")->currentIndex(), rig.SpeakerItem());
    WizardRig::Choose(*wizard, "cbCamera", 0);
    WizardRig::Choose(*wizard, "cbMicrophone", rig.MicrophoneItem());
    WizardRig::Choose(*wizard, "cbSpeaker", 0);
    auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
    // Cancelling on the last page is the hardest case, because the new choices have by then been
    // carried through the whole wizard.
    while (wizard->CurrentPage() != TAVWizardForm::Finish)
        next->click();
    WizardRig::Find<QPushButton>(*wizard, "btnCancel")->click();
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    // The file and the values in memory are checked separately, since a change could reach one
    // without the other.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(rig.prefs.GetInt(AvDevicePref::WavOutDriver), rig.SpeakerItem() - 1);
    EXPECT_EQ(rig.prefs.GetInt(AvDevicePref::WavInDriver), -1);
}

// Sound played into the microphone's sink reaches the meters and comes out
// of the chosen speaker.
TEST(TAVWizardForm, LoopBackPlaysTheMicrophoneOnTheSpeakerAndMovesTheMeters)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    auto wizard = rig.Open();
    WizardRig::Choose(*wizard, "cbCamera", 0);
    WizardRig::Choose(*wizard, "cbMicrophone", rig.MicrophoneItem());
    WizardRig::Choose(*wizard, "cbSpeaker", rig.SpeakerItem());
    // What the speaker plays, recorded from its capture source.
    std::unique_ptr<AudioSource> heard = rig.devices.OpenAudioSource(PulseAudioServer::Capture(Speaker).toUtf8());
    ASSERT_TRUE(heard);
    int loudest = 0;
    // A peak can be negative, so its size is taken. The largest so far is kept because a single
    // quiet buffer says nothing about what the speaker played.
    QObject::connect(heard.get(), &AudioSource::BufferReady,
                     [&](const QByteArray& b) { loudest = std::max(loudest, std::abs(MeasurePeak(VoicePcm(), b).Left)); });
    // Listening starts before the voice does. The sound then goes from the voice into the
    // microphone's sink, out of its capture source into the wizard, on to the speaker, and back
    // here through the speaker's capture source.
    ASSERT_TRUE(heard->Start(VoicePcm(), 160));
    // The "voice" at the microphone: a sweep at half scale played into its sink.
    SyntheticAudioSource voice;
    std::unique_ptr<AudioSink> mouth = rig.devices.OpenAudioSink(Microphone.toUtf8());
    ASSERT_TRUE(mouth && mouth->Start(VoicePcm()));
    QObject::connect(&voice, &AudioSource::BufferReady, mouth.get(), [&](const QByteArray& b) {
        // Buffers are dropped while 20 are waiting, so a slow sink cannot build up an ever longer
        // delay. That is at most 20 × 160 = 3200 bytes of sound in the queue.
        if (mouth->QueuedBuffers() < 20)
            mouth->Queue(b);
    });
    // The voice starts last, when the connection that passes its buffers on is in place.
    ASSERT_TRUE(voice.Start(VoicePcm(), 160));

    auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
    next->click();
    next->click();
    ASSERT_EQ(wizard->CurrentPage(), TAVWizardForm::ATest);
    ASSERT_TRUE(wizard->LoopBackRunning());
    auto* micMeter = WizardRig::Find<TAvLevelMeter>(*wizard, "MicMeter");
    auto* spkMeter = WizardRig::Find<TAvLevelMeter>(*wizard, "SpkMeter");
    // Twelve bars need a peak of at least 12 × 1024 = 12288, which a sweep at half scale, about
    // 16384, reaches with room to spare.
    ASSERT_TRUE(QTest::qWaitFor([&] { return micMeter->Bars() >= 12; }, 60000)) << micMeter->Value();
    // No events run between the end of the wait and this line, so both meters are read in the same
    // state.
    EXPECT_EQ(spkMeter->Bars(), micMeter->Bars());
    // This wait is separate from the one for the meters: they show what was recorded, while this
    // proves that it also left the chosen speaker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loudest > 12000; }, 60000)) << loudest;
    ShootWindow(*wizard, QStringLiteral("avwizard-3-atest.png"));
    // The voice stops before the sink it feeds, so no buffer is queued on a stopped sink.
    voice.Stop();
    mouth->Stop();
    heard->Stop();
    WizardRig::Find<QPushButton>(*wizard, "btnCancel")->click();
}

TEST(TAVWizardForm, SlidersFollowAndSetTheDeviceVolumes)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    // The volumes are set before the wizard opens, so the sliders must pick up what the server
    // already has rather than a change notice.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("100%")}));
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-source-volume"), PulseAudioServer::Capture(Microphone), QStringLiteral("50%")}));
    auto wizard = rig.Open();
    WizardRig::Choose(*wizard, "cbMicrophone", rig.MicrophoneItem());
    WizardRig::Choose(*wizard, "cbSpeaker", rig.SpeakerItem());
    auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
    next->click();
    next->click();
    ASSERT_TRUE(wizard->MixerOpen());
    auto* mic = WizardRig::Find<QSlider>(*wizard, "RxSliderMic");
    auto* spk = WizardRig::Find<QSlider>(*wizard, "RxSliderSpk");
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_TRUE(spk->isEnabled());
    EXPECT_EQ(mic->maximum(), 65535);
    EXPECT_EQ(mic->pageStep(), 1024);
    // Full volume is 65536 on the server, one more than the slider's top, so it shows as 65535.
    // Half volume is 32768, and the check below allows one step for rounding.
    EXPECT_EQ(spk->value(), 65535);
    EXPECT_NEAR(mic->value(), 32768, 1);

    // Another program turns the speaker down: the slider follows.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("30%")}));
    // 30% of 65536 is 19660.8, so 19661 is expected, give or take one. The notice comes through
    // the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(spk->value() - 19661) <= 1; }, 60000)) << spk->value();
    // The user moves the microphone slider: the device follows.
    mic->setValue(40000);
    QByteArray reported;
    ASSERT_TRUE(Server().Pactl({QStringLiteral("get-source-volume"), PulseAudioServer::Capture(Microphone)}, &reported));
    // 40000 / 65536 is 61.04%, which pactl prints as 61%. The slider must also keep exactly 40000
    // instead of jumping to a rounded value that came back.
    EXPECT_TRUE(reported.contains(" 61%")) << reported.toStdString();
    EXPECT_EQ(mic->value(), 40000);

    // Leaving the page closes the mixer: a change no longer moves the slider.
    WizardRig::Find<QPushButton>(*wizard, "btnBack")->click();
    EXPECT_FALSE(wizard->MixerOpen());
    EXPECT_FALSE(wizard->LoopBackRunning());
    // Both devices go back to full volume, because later tests use the same server.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("100%")}));
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-source-volume"), PulseAudioServer::Capture(Microphone), QStringLiteral("100%")}));
}

TEST(TAVWizardForm, VideoPageShowsTheChosenCamera)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    auto wizard = rig.Open();
    ShootWindow(*wizard, QStringLiteral("avwizard-1-welcome.png"));
    // Item 1 is the first camera. With both sound boxes on none the sound page is skipped, so two
    // clicks lead from the welcome page to the video page.
    WizardRig::Choose(*wizard, "cbCamera", 1);
    WizardRig::Choose(*wizard, "cbMicrophone", 0);
    WizardRig::Choose(*wizard, "cbSpeaker", 0);
    auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
    next->click();
    ShootWindow(*wizard, QStringLiteral("avwizard-2-driverselect.png"));
    next->click();
    ASSERT_EQ(wizard->CurrentPage(), TAVWizardForm::VTest);
    auto* view = WizardRig::Find<TAvVideoView>(*wizard, "VideoCap1");
    // Several frames are awaited, not one, to show that the preview keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FramesShown() >= 3; }, 60000));
    EXPECT_EQ(view->Picture().size(), QSize(160, 120));
    ShootWindow(*wizard, QStringLiteral("avwizard-4-vtest.png"));
    next->click();
    ASSERT_EQ(wizard->CurrentPage(), TAVWizardForm::Finish);
    ShootWindow(*wizard, QStringLiteral("avwizard-5-finish.png"));
    wizard->reject();
}

TEST(TAvLevelMeter, RedrawsOnlyWhenAMultipleOf1024IsCrossed)
{
    TAvLevelMeter meter(TAvLevelMeter::Kind::Microphone);
    // Counted from here, so drawing done while the meter was built does not matter.
    const int start = meter.Draws();
    meter.SetValue(100);
    meter.SetValue(1023);
    EXPECT_EQ(meter.Draws(), start);
    // The bar count is the value divided by 1024, rounded down: 1023 gives 0 and 1024 gives 1,
    // while 2047 still gives 1 and so needs no new picture.
    meter.SetValue(1024);
    EXPECT_EQ(meter.Draws(), start + 1);
    EXPECT_EQ(meter.Bars(), 1);
    meter.SetValue(2047);
    EXPECT_EQ(meter.Draws(), start + 1);
    meter.Clear();
    EXPECT_EQ(meter.Draws(), start + 2);
    EXPECT_EQ(meter.Bars(), 0);
}

struct MeterCase
{
    const char* name;
    TAvLevelMeter::Kind kind;
    int value;
    int bars;
};

class MeterPictures : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterPictures, BarsInTheirColoursAndWhiteBeyond)
{
    const MeterCase& c = GetParam();
    TAvLevelMeter meter(c.kind);
    meter.SetValue(c.value);
    // A wrong bar count ends the test here, since the pixel checks below rely on it.
    ASSERT_EQ(meter.Bars(), c.bars);
    const QImage picture = meter.Picture().toImage();
    const int y = picture.height() / 2;
    for (int bar = 0; bar < 32; ++bar) {
        SCOPED_TRACE(bar);
        // Bars repeat every 8 pixels. For bar 0 the samples are at x = 4, inside it, and x = 8, in
        // the gap after it; for bar 31 they are at 252 and 256, so the picture has to be wider
        // than 256 pixels.
        const QColor inside = picture.pixelColor(8 * bar + 4, y);
        const QColor gap = picture.pixelColor(8 * bar + 8, y);
        if (bar < c.bars) {
            EXPECT_EQ(inside, TAvLevelMeter::BarColor(c.kind, bar));
            EXPECT_EQ(gap, QColor(Qt::white));
        } else {
            EXPECT_EQ(inside, QColor(Qt::white));
        }
    }
}

// The values sit at the edges of the colour bands. 19 × 1024 lights bars 0 to 18, the green ones;
// 26 × 1024 + 5 lights bars 0 to 25, up to the last yellow one. 32767 is one short of the 32nd
// bar, which takes 32768.
INSTANTIATE_TEST_SUITE_P(
    Meters, MeterPictures,
    ::testing::Values(MeterCase{"silent", TAvLevelMeter::Kind::Microphone, 1023, 0},
                      MeterCase{"green_only", TAvLevelMeter::Kind::Microphone, 19 * 1024, 19},
                      MeterCase{"into_yellow", TAvLevelMeter::Kind::Microphone, 26 * 1024 + 5, 26},
                      MeterCase{"into_red", TAvLevelMeter::Kind::Microphone, 32767, 31},
                      MeterCase{"full_scale", TAvLevelMeter::Kind::Microphone, 32768, 32},
                      MeterCase{"speaker_navy", TAvLevelMeter::Kind::Speaker, 20000, 19}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TAvLevelMeter, ColourBands)
{
    using K = TAvLevelMeter::Kind;
    // The microphone's bands are checked on both sides of each border, 18 to 19 and 25 to 26. The
    // speaker has a single colour, so one high bar is enough.
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Microphone, 0), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Microphone, 18), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Microphone, 19), QColor(Qt::yellow));
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Microphone, 25), QColor(Qt::yellow));
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Microphone, 26), QColor(Qt::red));
    EXPECT_EQ(TAvLevelMeter::BarColor(K::Speaker, 30), QColor(0x00, 0x00, 0x80));
}

TEST(ShowAVWizard, OneWizardAtATime)
{
    ASSERT_TRUE(Server().Started());
    WizardRig rig;
    bool checked = false;
    // The timer is armed before the wizard opens, because that call blocks; the timer then fires
    // inside the wizard's own event loop.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<TAVWizardForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(open);
        // A second call while the first is still open must come back with a message instead of a
        // second window.
        ShowAVWizard(rig.prefs);
        EXPECT_EQ(rig.root.windows.toasts,
                  QStringList{QStringLiteral("22 已经打开了一个音视频向导，不允许同时打开多个个音视频向导。")});
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<TAVWizardForm*>(w); }), 1);
        // A failed assertion leaves just this function, not the test, so the flag tells the test
        // that every step here was reached.
        checked = true;
        // Closing the form lets the blocked outer call return.
        open->reject();
    });
    ShowAVWizard(rig.prefs);
    EXPECT_TRUE(checked);
    // Closed and freed: the next call opens one again.
    rig.root.windows.toasts.clear();
    QTimer::singleShot(0, [] {
        if (auto* open = qobject_cast<TAVWizardForm*>(QApplication::activeModalWidget()))
            open->reject();
    });
    ShowAVWizard(rig.prefs);
    // A refused call would have left a message, so an empty list shows that the closed wizard no
    // longer counts as open.
    EXPECT_TRUE(rig.root.windows.toasts.isEmpty());
}

} // namespace

// Kept apart from the tests above: the main window brings its own root.
#include "TMivoPeerMedia.h"
#include "UiTestSupport.h"

#include <QMenu>

namespace {

// The menu entry must hand the wizard the session's own preferences. The proof is a choice made in
// the wizard, no microphone, that is found again in the session afterwards.
TEST(AVWizardMenu, TheToolsMenuOpensTheWizardOnTheSessionsPreferences)
{
    ASSERT_TRUE(Server().Started());
    MivoRig rig;
    TMivoPeerMedia::Install();
    auto* tools = rig.mivo->findChild<QMenu*>(QStringLiteral("Tools1"));
    ASSERT_NE(tools, nullptr);
    QAction* item = tools->findChild<QAction*>(QStringLiteral("mnuAVWizard"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("音视频向导"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<TAVWizardForm*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        opened = true;
        // None is chosen because it differs from the default index 0, so the -1 read at the end
        // must come from this wizard.
        WizardRig::Choose(*wizard, "cbMicrophone", 0);
        auto* next = WizardRig::Find<QPushButton>(*wizard, "btnNext");
        while (wizard->CurrentPage() != TAVWizardForm::Finish)
            next->click();
        next->click();
    });
    // The checks below rely on this call returning after the wizard has closed; the timer above
    // does the clicking meanwhile.
    item->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(rig.session().Prefs().GetInt(AvDevicePref::WavInDriver), -1);
}

} // namespace
