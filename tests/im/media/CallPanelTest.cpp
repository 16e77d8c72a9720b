// The chat window's call panel offscreen: picture sizes and where everything goes, the level
// meters in the volume sliders, and the sliders on the device volumes of a PulseAudio server of
// the test's own.
#include "CallPanelLayout.h"
#include "PulseAudioServer.h"
#include "PulseVolume.h"
#include "SharedFixture.h"
#include "SyntheticSources.h"
#include "TAvVideoView.h"
#include "TCallPanel.h"
#include "TCallTrackBar.h"
#include "WindowShot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks the chat window's call panel from its layout to its sound controls. The first tests click
// the size buttons, report frame sizes and compare geometry and signals; the next feed peaks to
// the meters and read pixels from the drawn panel. The last group binds the volume sliders to
// devices of a shared PulseAudio server and changes the volume from both sides. Slider positions
// run against the volume: 0 at the top is full volume, 32767 is silence.
const QString Speaker = QStringLiteral("zarn_speaker");
const QString Microphone = QStringLiteral("zarn_mic");
constexpr QSize Big{320, 240};
constexpr QSize Small{160, 120};

// Looks the child up by object name at any depth, so a part inside a sub-panel is found from the
// panel itself. The plain widget type is the default, which is enough where just the geometry is
// compared.
template <class T = QWidget>
T* Find(const QWidget& panel, const char* name)
{
    T* child = panel.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Click(const QWidget& panel, const char* button)
{
    Find<QAbstractButton>(panel, button)->click();
}

// ---- Picture sizes -------------------------------------------------------------------------

struct SizeCase
{
    // The clicks to make and the layout they must give. The sizes are those of the two pictures;
    // width and height are those of the whole panel.
    const char* capture;   // button clicked, or null for the start
    const char* display;
    QSize received;        // frame size told before the clicks (empty: none)
    QSize captureSize;
    QSize displaySize;
    int width;
    int height;
};

class Sizes : public ::testing::TestWithParam<SizeCase>
{};

TEST_P(Sizes, PicturesPanelsButtonsAndLabelsGoWhereTheChosenSizesPutThem)
{
    const SizeCase& c = GetParam();
    TCallPanel panel;
    if (!c.received.isEmpty())
        panel.SetReceivedFrameSize(c.received);
    // The frame size is told first and the buttons are clicked afterwards, so a fixed display size
    // has to win over a frame size that is already known.
    if (c.capture)
        Click(panel, c.capture);
    if (c.display)
        Click(panel, c.display);

    EXPECT_EQ(panel.objectName(), QStringLiteral("pnlRight"));
    EXPECT_EQ(panel.CaptureSize(), c.captureSize);
    EXPECT_EQ(panel.DisplaySize(), c.displaySize);
    // The wider picture decides the width, with 25 pixels added: 320 + 25 = 345, or 160 + 25 = 185
    // when both are small.
    EXPECT_EQ(panel.PanelWidth(), c.width);
    // The height is both pictures, 21 pixels under each for buttons and label, and 8 for the
    // margins. At the start that is 120 + 21 + 240 + 21 + 8 = 410.
    EXPECT_EQ(panel.RequiredHeight(), c.height);
    EXPECT_EQ(panel.width(), c.width);
    EXPECT_EQ(panel.minimumHeight(), c.height);
    EXPECT_EQ(panel.sizeHint(), QSize(c.width, c.height));

    struct Expect
    {
        const char* panel;
        const char* picture;
        const char* trackBar;
        const char* label;
        QList<const char*> buttons;
        QSize size;
    };
    const Expect parts[] = {
        {"pnlCap", "VideoCap", "TrackBarMic", "lbSend", {"btnCapBig", "btnCapSmall"}, c.captureSize},
        {"pnlDisp", "VideoDisp", "TrackBarSpk", "lbRcv", {"btnDispBig", "btnDispSmall", "btnDispAuto"}, c.displaySize},
    };
    // The first sub-panel begins 2 pixels down. The loop moves this on by each sub-panel's height
    // and a gap of 4, so under a small camera picture the second starts at 2 + 141 + 4 = 147.
    int top = 2;
    for (const Expect& part : parts) {
        SCOPED_TRACE(part.panel);
        const QSize size = part.size;
        auto* sub = Find(panel, part.panel);
        EXPECT_EQ(sub->geometry(), QRect(0, top, c.width, size.height() + 21));
        top += size.height() + 21 + 4;
        EXPECT_EQ(Find(panel, part.picture)->geometry(), QRect(QPoint(2, 0), size));
        const QRect slider = Find(panel, part.trackBar)->geometry();
        EXPECT_GT(slider.left(), 2 + size.width());
        // The right edge of a QRect is its last pixel, not the one after it, so this keeps the
        // slider inside the panel.
        EXPECT_LE(slider.right(), c.width);
        EXPECT_EQ(slider.top(), 0);
        EXPECT_EQ(slider.height(), size.height());
        int checked = 0;
        for (const char* name : part.buttons) {
            auto* button = Find<QAbstractButton>(panel, name);
            EXPECT_EQ(button->y(), size.height() + 1) << name;
            EXPECT_LE(button->geometry().bottom(), size.height() + 21) << name;
            // A checked button adds 1, so a sum of 1 means that exactly one size is marked as
            // chosen in this group.
            checked += button->isChecked();
        }
        EXPECT_EQ(checked, 1);
        const QRect label = Find(panel, part.label)->geometry();
        EXPECT_EQ(label.top(), size.height() + 4);
        EXPECT_LE(label.right(), 2 + size.width());
    }
    // The loop added a gap after the last sub-panel too; it is taken off and the bottom margin of
    // 2 added. At the start that is 412 - 4 + 2 = 410, just the required height.
    EXPECT_LE(top - 4 + 2, c.height);
    auto* quant = Find(panel, "TrackBarquant");
    EXPECT_EQ(quant->parentWidget(), Find(panel, "pnlCap"));
    EXPECT_EQ(quant->y(), c.captureSize.height() + 1);
}

// The widest case shows the limit on received frames: 4000×1000 is scaled by 720 / 4000 = 0.18 to
// 720×180, and the panel becomes 720 + 25 = 745 wide.
INSTANTIATE_TEST_SUITE_P(
    CallPanel, Sizes,
    ::testing::Values(
        // At the start: a small camera picture; "自动" shows the frame size, 320×240 until one arrives.
        SizeCase{nullptr, nullptr, {}, Small, Big, 345, 120 + 21 + 240 + 21 + 8},
        SizeCase{"btnCapBig", nullptr, {}, Big, Big, 345, 240 + 21 + 240 + 21 + 8},
        SizeCase{"btnCapBig", "btnDispSmall", {}, Big, Small, 345, 240 + 21 + 120 + 21 + 8},
        SizeCase{nullptr, "btnDispSmall", {}, Small, Small, 185, 120 + 21 + 120 + 21 + 8},
        SizeCase{nullptr, "btnDispBig", QSize(176, 144), Small, Big, 345, 120 + 21 + 240 + 21 + 8},
        SizeCase{nullptr, nullptr, QSize(352, 288), Small, QSize(352, 288), 377, 120 + 21 + 288 + 21 + 8},
        SizeCase{nullptr, "btnDispAuto", QSize(176, 144), Small, QSize(176, 144), 201, 120 + 21 + 144 + 21 + 8},
        SizeCase{"btnCapSmall", "btnDispSmall", QSize(352, 288), Small, Small, 185, 120 + 21 + 120 + 21 + 8},
        // Frame sizes from the wire are only shown up to 720×576, in their proportions.
        SizeCase{nullptr, nullptr, QSize(4000, 1000), Small, QSize(720, 180), 745, 120 + 21 + 180 + 21 + 8},
        SizeCase{nullptr, nullptr, QSize(0, 288), Small, Big, 345, 120 + 21 + 240 + 21 + 8}));

TEST(CallPanel, AutomaticFollowsTheFramesAndTheFixedSizesDoNot)
{
    TCallPanel panel;
    QSignalSpy layout(&panel, &TCallPanel::LayoutChanged);
    panel.SetReceivedFrameSize(QSize(352, 288));
    EXPECT_EQ(panel.DisplaySize(), QSize(352, 288));
    EXPECT_EQ(layout.count(), 1);
    panel.SetReceivedFrameSize(QSize(352, 288));
    // The same frame size again is no change, so the window is not told a second time.
    EXPECT_EQ(layout.count(), 1);

    Click(panel, "btnDispSmall");
    EXPECT_EQ(panel.DisplaySize(), Small);
    EXPECT_EQ(layout.count(), 2);
    // With a fixed size chosen the frame size is remembered but has no effect on the layout. The
    // click on "自动" further down shows that the last one was kept.
    panel.SetReceivedFrameSize(QSize(176, 144));
    EXPECT_EQ(panel.DisplaySize(), Small);
    Click(panel, "btnDispBig");
    panel.SetReceivedFrameSize(QSize(640, 480));
    EXPECT_EQ(panel.DisplaySize(), Big);
    EXPECT_EQ(layout.count(), 3);
    // Back to "自动": the last frame size counts.
    Click(panel, "btnDispAuto");
    EXPECT_EQ(panel.DisplaySize(), QSize(640, 480));
    EXPECT_EQ(Find(panel, "VideoDisp")->size(), QSize(640, 480));
    EXPECT_EQ(layout.count(), 4);
    // A change that keeps width and height needs (the camera's picture decides the width, the
    // heights match) lays the panel out again without telling the window.
    Click(panel, "btnDispSmall");
    Click(panel, "btnCapBig");
    // The camera picture is 320×240 here and the display 160×120. A 320×120 frame keeps the width
    // at 345 and the height at 240 + 21 + 120 + 21 + 8 = 410, so switching to it changes the
    // picture but not the panel's needs.
    panel.SetReceivedFrameSize(QSize(320, 120));
    const int before = layout.count();
    Click(panel, "btnDispAuto");
    EXPECT_EQ(panel.DisplaySize(), QSize(320, 120));
    EXPECT_EQ(Find(panel, "VideoDisp")->size(), QSize(320, 120));
    Click(panel, "btnDispSmall");
    EXPECT_EQ(Find(panel, "VideoDisp")->size(), Small);
    EXPECT_EQ(panel.PanelWidth(), 345);
    EXPECT_EQ(layout.count(), before);
}

TEST(CallPanel, CaptureSizeChangesAreToldOncePerRealChange)
{
    TCallPanel panel;
    QSignalSpy changed(&panel, &TCallPanel::CaptureSizeChanged);
    QSignalSpy layout(&panel, &TCallPanel::LayoutChanged);
    // Small is the size at the start, so this click chooses nothing new and must not be reported.
    Click(panel, "btnCapSmall");
    EXPECT_EQ(changed.count(), 0);
    Click(panel, "btnCapBig");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toSize(), Big);
    Click(panel, "btnCapBig");
    EXPECT_EQ(changed.count(), 1);
    Click(panel, "btnCapSmall");
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toSize(), Small);
    // Both real changes also alter the height the panel needs, from 410 to 530 and back, so the
    // window is told twice.
    EXPECT_EQ(layout.count(), 2);
    // Display choices never re-open the camera.
    Click(panel, "btnDispSmall");
    Click(panel, "btnDispBig");
    EXPECT_EQ(changed.count(), 2);
}

TEST(CallPanel, QualitySliderGivesTheQuantiser)
{
    TCallPanel panel;
    auto* quant = Find<QSlider>(panel, "TrackBarquant");
    EXPECT_EQ(quant->minimum(), 0);
    EXPECT_EQ(quant->maximum(), 10);
    EXPECT_EQ(quant->value(), 7);
    // The quantiser is 13 minus the position: 7 gives 6, and the ends 0 and 10 give 13 and 3.
    // Moving the slider up in value therefore lowers the quantiser.
    EXPECT_EQ(panel.Quantiser(), 6);
    for (const auto& [position, quantiser] : {std::pair{0, 13}, {10, 3}, {4, 9}}) {
        quant->setValue(position);
        EXPECT_EQ(panel.Quantiser(), quantiser);
    }
}

TEST(CallPanel, ByteCountsPicturesAndTimer)
{
    TCallPanel panel;
    panel.SetSentBytes(1234);
    panel.SetReceivedBytes(64);
    EXPECT_EQ(Find<QLabel>(panel, "lbSend")->text(), QStringLiteral("1234"));
    EXPECT_EQ(Find<QLabel>(panel, "lbRcv")->text(), QStringLiteral("64"));

    EXPECT_EQ(panel.VideoCap(), Find(panel, "VideoCap"));
    EXPECT_EQ(panel.VideoDisp(), Find(panel, "VideoDisp"));
    // Before a call both pictures are hidden behind their placeholders.
    EXPECT_TRUE(panel.VideoCap()->isHidden());
    // The panel is never shown in this test, so nothing in it is visible. Asking for the hidden
    // state tells what the panel itself has switched off.
    EXPECT_TRUE(panel.VideoDisp()->isHidden());
    EXPECT_FALSE(Find(panel, "VideoCapHolder")->isHidden());
    panel.SetCameraShown(true);
    EXPECT_FALSE(panel.VideoCap()->isHidden());
    EXPECT_TRUE(Find(panel, "VideoCapHolder")->isHidden());
    // The two pictures are switched independently: showing the camera must not uncover the
    // display.
    EXPECT_TRUE(panel.VideoDisp()->isHidden());
    panel.SetDisplayShown(true);
    EXPECT_FALSE(panel.VideoDisp()->isHidden());
    EXPECT_TRUE(Find(panel, "VideoDispHolder")->isHidden());
    panel.SetCameraShown(false);
    EXPECT_TRUE(panel.VideoCap()->isHidden());
    EXPECT_FALSE(Find(panel, "VideoCapHolder")->isHidden());

    auto* timer = Find<QTimer>(panel, "Timer1");
    EXPECT_EQ(timer->interval(), 3000);
    // The timer runs from the start, without a call being set up first.
    EXPECT_TRUE(timer->isActive());
}

// ---- Meters ----------------------------------------------------------------------------------

TEST(CallPanel, PeaksShowAsSelectionsAndBars)
{
    TCallPanel panel;
    auto* mic = Find<TCallTrackBar>(panel, "TrackBarMic");
    auto* spk = Find<TCallTrackBar>(panel, "TrackBarSpk");
    // A selection that starts and ends at 32767 is empty, which is how silence is held.
    EXPECT_EQ(mic->SelStart(), 32767);
    EXPECT_EQ(mic->SelEnd(), 32767);
    EXPECT_EQ(mic->Bars(), 0);
    struct Case
    {
        int peak;
        int selStart;
        int bars;
    };
    // The selection starts at 32767 minus the size of the peak, and each full 1024 of its length
    // is one bar. A peak of 20000 gives 12767 and 19 bars. Anything of 32767 or more stops at 0,
    // so 31 bars is the most this meter shows.
    for (const Case& c : {Case{0, 32767, 0}, Case{1023, 31744, 0}, Case{1024, 31743, 1}, Case{-1024, 31743, 1},
                          Case{20000, 12767, 19}, Case{-32768, 0, 31}, Case{32767, 0, 31}, Case{1 << 30, 0, 31}}) {
        SCOPED_TRACE(c.peak);
        panel.ShowMicPeak(c.peak);
        EXPECT_EQ(mic->SelStart(), c.selStart);
        EXPECT_EQ(mic->Bars(), c.bars);
        // The speaker gets the opposite sign but the same expected result, so the sign of a peak
        // must not matter on either meter.
        panel.ShowSpeakerPeak(-c.peak);
        EXPECT_EQ(spk->SelStart(), c.selStart);
        EXPECT_EQ(spk->Bars(), c.bars);
    }
    // Both meters are moved away from silence first, otherwise the reset would have nothing to
    // show.
    panel.ShowMicPeak(5000);
    panel.ShowSpeakerPeak(7000);
    panel.ResetMeters();
    EXPECT_EQ(mic->SelStart(), 32767);
    EXPECT_EQ(spk->SelStart(), 32767);
    // The meters never move the sliders.
    EXPECT_EQ(mic->value(), 0);
}

// Draws the slider and reads the middle of one bar, so the result is what is painted rather than
// what the meter stores. A handle standing over that bar would be read instead.
QColor BarPixel(TCallTrackBar& bar, int index)
{
    return bar.grab().toImage().pixelColor(bar.BarRect(index).center());
}

TEST(CallPanel, MeterBarsAreDrawnInTheWizardsColours)
{
    TCallPanel panel;
    // Without a window to lay it out, the panel has to be given its size before its parts are
    // drawn.
    panel.resize(panel.sizeHint());
    auto* mic = Find<TCallTrackBar>(panel, "TrackBarMic");
    auto* spk = Find<TCallTrackBar>(panel, "TrackBarSpk");
    // The handles at the top (loud), clear of the lower bars checked here.
    mic->setValue(0);
    spk->setValue(0);
    // Silence: a white channel.
    for (int index : {2, 10, 20})
        EXPECT_EQ(BarPixel(*mic, index), QColor(Qt::white)) << index;
    // A full peak lights bars 0 to 30, so the three bars checked are all lit. For the microphone
    // they cover two colours: 2 and 10 are green, 20 is yellow.
    panel.ShowMicPeak(32767);
    panel.ShowSpeakerPeak(32767);
    for (int index : {2, 10, 20}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(BarPixel(*mic, index), TAvLevelMeter::BarColor(TAvLevelMeter::Kind::Microphone, index));
        EXPECT_EQ(BarPixel(*spk, index), TAvLevelMeter::BarColor(TAvLevelMeter::Kind::Speaker, index));
    }
    // Half way: the bars above the level stay white.
    panel.ShowMicPeak(-11 * 1024);
    // A peak of 11 × 1024 lights bars 0 to 10, so bar 10 is the last coloured one and bar 20 is
    // beyond the level.
    EXPECT_EQ(BarPixel(*mic, 10), TAvLevelMeter::BarColor(TAvLevelMeter::Kind::Microphone, 10));
    EXPECT_EQ(BarPixel(*mic, 20), QColor(Qt::white));
}

// ---- Screenshots -----------------------------------------------------------------------------

class Shots : public ::testing::TestWithParam<const char*>
{};

TEST_P(Shots, BothPicturesShowTheirFrames)
{
    TCallPanel panel;
    Click(panel, GetParam());
    panel.SetReceivedFrameSize(QSize(352, 288));
    panel.SetCameraShown(true);
    panel.SetDisplayShown(true);
    // The frame is made in the size the clicked button chose, so it fills the camera picture. The
    // received frame matches the reported size in the same way.
    panel.VideoCap()->ShowFrame(SyntheticVideoSource::Frame(panel.CaptureSize(), 10));
    panel.VideoDisp()->ShowFrame(SyntheticVideoSource::Frame(QSize(352, 288), 40));
    panel.ShowMicPeak(22000);
    panel.ShowSpeakerPeak(-12000);
    panel.SetSentBytes(1874);
    panel.SetReceivedBytes(2312);
    panel.resize(panel.sizeHint());
    const QImage shot = panel.grab().toImage();
    for (TAvVideoView* view : {panel.VideoCap(), panel.VideoDisp()}) {
        // The views sit inside sub-panels, so their centre has to be converted to the panel's
        // coordinates before the pixel is read from the panel's picture.
        const QPoint centre = view->mapTo(&panel, view->rect().center());
        EXPECT_NE(shot.pixelColor(centre), QColor(Qt::black)) << view->objectName().toStdString();
        EXPECT_EQ(view->FramesShown(), 1);
    }
    ShootWindow(panel, QStringLiteral("callpanel-%1.png").arg(QLatin1String(GetParam())));
}

TEST(CallPanel, BeforeACallThePlaceholdersShow)
{
    TCallPanel panel;
    panel.resize(panel.sizeHint());
    const QImage shot = panel.grab().toImage();
    for (const char* name : {"VideoCapHolder", "VideoDispHolder"}) {
        const QWidget* holder = Find(panel, name);
        EXPECT_NE(shot.pixelColor(holder->mapTo(&panel, holder->rect().center())), QColor(Qt::black)) << name;
    }
    ShootWindow(panel, QStringLiteral("callpanel-start.png"));
}

INSTANTIATE_TEST_SUITE_P(CallPanel, Shots, ::testing::Values("btnCapBig", "btnCapSmall"));

// ---- Volumes ---------------------------------------------------------------------------------

struct Pulse
{
    PulseAudioServer server;
    // The server is already built when this body runs. The volume tests reach it through the
    // accessor below before they bind a panel.
    Pulse() { server.Export(); }
};

PulseAudioServer& Server()
{
    return SharedFixture<Pulse>::Get().server;
}

// The raw volume pactl reports for a device ("Volume: mono: 20001 /  31% ...").
QByteArray RawVolume(const char* what, const QString& device)
{
    QByteArray reported;
    EXPECT_TRUE(Server().Pactl({QLatin1String(what), device}, &reported));
    // The search starts past "Volume:", whose own colon would otherwise be found, and so stops at
    // the colon after the first channel's name. In "Volume: mono: 20001 /  31%" the rest is then "
    // 20001 /  31%", and its first word is 20001.
    const qsizetype colon = reported.indexOf(':', reported.indexOf("Volume:") + 8);
    return reported.mid(colon + 1).trimmed().split(' ').value(0);
}

TEST(CallPanelVolumes, SlidersFollowAndSetTheDeviceVolumes)
{
    ASSERT_TRUE(Server().Started());
    const QString source = PulseAudioServer::Capture(Microphone);
    // Known volumes are set before the panel is bound, so the first positions must come from
    // reading the server.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("100%")}));
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-source-volume"), source, QStringLiteral("50%")}));
    TCallPanel panel;
    auto* mic = Find<QSlider>(panel, "TrackBarMic");
    auto* spk = Find<QSlider>(panel, "TrackBarSpk");
    // Until it is bound to a device a slider has nothing to control, so it starts disabled.
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_FALSE(spk->isEnabled());

    panel.BindVolumes(source.toUtf8(), Speaker.toUtf8());
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_TRUE(spk->isEnabled());
    // Full volume at the top.
    EXPECT_EQ(spk->value(), 0);
    // 50% is 32768 on the server; half of that, 16384, below 32767 gives position 16383.
    EXPECT_EQ(mic->value(), 32767 - 32768 / 2);

    // The user moves the microphone slider: 65534 − 2 × position goes to the device.
    mic->setValue(8191);
    PulseVolume reader;
    ASSERT_TRUE(reader.Open());
    // Read through a connection of its own, so the value comes from the server and not from the
    // panel: 65534 - 2 × 8191 = 49152, three quarters of full volume.
    EXPECT_EQ(reader.Volume(reader.FindControl(MixerControl::Kind::Source, source.toUtf8())), 49152);
    EXPECT_EQ(mic->value(), 8191);

    // Another program sets the speaker: the slider follows and writes nothing back (writing
    // back would store 20000, as the slider's steps are two volume steps wide).
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("20001")}));
    // 20001 / 2 is 10000 in whole numbers, so the slider goes to 22767.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spk->value() == 32767 - 20000 / 2; }, 60000)) << spk->value();
    // Lets waiting events run, so that a write back from the slider would have happened before the
    // volume is read.
    QTest::qWait(0);
    EXPECT_EQ(RawVolume("get-sink-volume", Speaker), "20001");
    // A device the panel is not bound to changes nothing.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Microphone, QStringLiteral("10%")}));
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-source-volume"), source, QStringLiteral("25%")}));
    // This change was made after the one on the unbound sink. Once it shows, the earlier notice
    // has had its chance to move the speaker slider, which the next line rules out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mic->value() == 32767 - 16384 / 2; }, 60000)) << mic->value();
    EXPECT_EQ(spk->value(), 32767 - 20000 / 2);

    // While the user holds the speaker slider the server's notices leave it alone; on release
    // it shows the volume the server has.
    QStyleOptionSlider option;
    // The option that locates the handle is filled in by hand, because the slider's own function
    // for it is protected. It must describe the slider as it stands now, or the press would miss
    // the handle.
    option.initFrom(spk);
    option.orientation = spk->orientation();
    option.minimum = spk->minimum();
    option.maximum = spk->maximum();
    option.sliderPosition = spk->sliderPosition();
    // For a vertical slider Qt sets this flag to the opposite of the inverted appearance; with the
    // wrong value the handle would be looked for at the mirrored place.
    option.upsideDown = !spk->invertedAppearance();
    const QPoint handle = spk->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, spk).center();
    QTest::mousePress(spk, Qt::LeftButton, {}, handle);
    // If the press missed the handle the slider is not held and the checks that follow would mean
    // nothing.
    ASSERT_TRUE(spk->isSliderDown());
    // A second connection tells when the server has sent its notice. Without it, an unchanged
    // slider could just mean that the notice had not arrived yet.
    PulseVolume watcher;
    ASSERT_TRUE(watcher.Open());
    QSignalSpy notices(&watcher, &PulseVolume::VolumeChanged);
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("40000")}));
    ASSERT_TRUE(notices.wait(10000));
    // The panel listens on a connection of its own, so it gets a little more time to receive the
    // same notice.
    QTest::qWait(50);
    EXPECT_EQ(spk->value(), 32767 - 20000 / 2);
    QTest::mouseRelease(spk, Qt::LeftButton, {}, handle);
    EXPECT_FALSE(spk->isSliderDown());
    // 40000 of 65536 is 39999 of 65535, and 39999 / 2 = 19999 in whole numbers gives position
    // 12768.
    EXPECT_EQ(spk->value(), 32767 - 39999 / 2);
    // The release must not write either. Position 12768 would store about 65534 - 25536 = 39998,
    // and the position held before it about 20000, so 40000 shows that nothing was sent.
    EXPECT_EQ(RawVolume("get-sink-volume", Speaker), "40000");

    // Unbinding leaves the sliders disabled and deaf.
    panel.BindVolumes({}, {});
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_FALSE(spk->isEnabled());
    // These changes test the unbound sliders and also leave both devices at full volume for
    // whatever uses the server next.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("100%")}));
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-source-volume"), source, QStringLiteral("100%")}));
    // Nothing is expected to happen, so there is no signal to wait for and a fixed time has to do.
    QTest::qWait(200);
    EXPECT_EQ(spk->value(), 32767 - 39999 / 2);
}

TEST(CallPanelVolumes, OnlyTheChosenDevicesSlidersWork)
{
    ASSERT_TRUE(Server().Started());
    TCallPanel panel;
    auto* mic = Find<QSlider>(panel, "TrackBarMic");
    auto* spk = Find<QSlider>(panel, "TrackBarSpk");
    struct Case
    {
        QByteArray microphone;
        QByteArray speaker;
        bool micEnabled;
        bool spkEnabled;
    };
    // The same panel is bound again for each case, so a slider enabled by one case must be
    // disabled by the next. A name the server does not know counts like no device.
    for (const Case& c : {Case{{}, Speaker.toUtf8(), false, true},
                          Case{PulseAudioServer::Capture(Microphone).toUtf8(), {}, true, false},
                          Case{"no_such_source", "no_such_sink", false, false}}) {
        SCOPED_TRACE(c.microphone.toStdString() + "/" + c.speaker.toStdString());
        panel.BindVolumes(c.microphone, c.speaker);
        EXPECT_EQ(mic->isEnabled(), c.micEnabled);
        EXPECT_EQ(spk->isEnabled(), c.spkEnabled);
    }
}

TEST(CallPanelVolumes, WithoutASoundServerTheSlidersAreDisabled)
{
    // The value is kept because the environment belongs to the whole process, and other volume
    // tests need it to find their server.
    const QByteArray server = qgetenv("PULSE_SERVER");
    ExportNoSoundServer();
    TCallPanel panel;
    panel.BindVolumes("zarn_mic_in", "zarn_speaker");
    auto* mic = Find<QSlider>(panel, "TrackBarMic");
    auto* spk = Find<QSlider>(panel, "TrackBarSpk");
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_FALSE(spk->isEnabled());
    // Nothing is compared after these calls; they just have to return when there is no device
    // behind the sliders.
    mic->setValue(1000);
    spk->setValue(2000);
    panel.ShowMicPeak(3000);
    // A null value means the variable was not set at all, which is different from set but empty,
    // so it is removed rather than written back as an empty text.
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
}

} // namespace
