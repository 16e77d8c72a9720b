/*
 * Runs a five-page wizard in which the user picks camera, microphone and speaker, tries them out
 * and saves the choice. The pages are built first and the device boxes filled once; NextClick and
 * BackClick then release the devices in use, skip test pages that have no chosen device, open what
 * the next page needs and show it. The audio page loops the microphone to the speaker and ties two
 * sliders to the mixer, and the video page shows the camera. Preferences are written on the last
 * page alone, and ShowAVWizard keeps a single wizard open.
 */
#include "TAVWizardForm.h"

#include "TAvDeviceChoice.h"
#include "TAvLevelMeter.h"
#include "TAvVideoView.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int ToastImage = 22;
// Must equal the number of pages the constructor adds, since the last index, 4, is where Next
// becomes the closing button.
constexpr int PageCount = 5;
// The loop-back test's buffers: 20 ms of 8 kHz 16-bit mono sound.
constexpr int TestBufferBytes = 320;
// At most this many buffers wait for the speaker; a speaker that falls
// behind loses sound instead of gathering it without bound.
constexpr int TestQueueLimit = 10;
constexpr QSize PreviewSize(160, 120);
constexpr int PreviewRate = 15;

// The one open wizard, or null. The guarded pointer clears itself when the wizard is destroyed, so
// nobody has to reset it.
QPointer<TAVWizardForm>& OpenWizard()
{
    static QPointer<TAVWizardForm> open;
    return open;
}

QLabel* Title(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    label->setFont(font);
    return label;
}

QLabel* Body(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QSlider* VolumeSlider(const char* name)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    // Slider values go to the mixer and come from it unconverted, so this range has to be the
    // mixer's scale. A step of 1024 crosses it in about 64 steps.
    slider->setRange(0, 65535);
    slider->setSingleStep(1024);
    slider->setPageStep(1024);
    slider->setFixedWidth(TAvLevelMeter::Width);
    return slider;
}

// Puts "无" before the devices, so device i stands at entry i + 1 and entry 0 means none. Chosen
// reverses this shift.
void Fill(QComboBox* box, const AvDeviceList& devices, const TAvDeviceChoice& choice)
{
    box->addItem(QStringLiteral("无"));
    for (const AvDeviceInfo& device : devices)
        box->addItem(device.Name);
    box->setCurrentIndex(0);
    // With no device there is nothing to pick, so the box stays on "无" and is disabled.
    if (box->count() < 2) {
        box->setEnabled(false);
        return;
    }
    // The saved choice is looked up among the devices present now by index and id; a result of -1
    // lands on "无".
    box->setCurrentIndex(ResolveDevice(devices, choice.Index, choice.Id) + 1);
}

// Turns the box's entry back into a device: entry 2 is devices[1]. Entry 0, or one beyond the
// list, gives index -1, which the callers test as "none". The list must be the one the box was
// filled from.
TAvDeviceChoice Chosen(const QComboBox* box, const AvDeviceList& devices)
{
    TAvDeviceChoice choice;
    choice.Index = box->currentIndex() - 1;
    if (choice.Index >= 0 && choice.Index < devices.size())
        choice.Id = devices[choice.Index].Id;
    else
        choice.Index = -1;
    return choice;
}

} // namespace

TAVWizardForm::TAVWizardForm(TPrefController& prefs, AvDeviceProvider& devices, QWidget* parent)
    : QDialog(parent), m_prefs(prefs), m_devices(devices)
{
    setObjectName(QStringLiteral("TAVWizardForm"));
    setWindowTitle(QStringLiteral("音频和视频调节向导"));

    // The order of these calls fixes the page indexes, and the constants WelCome, ATest and VTest
    // have to agree with it.
    nbWizard = new QStackedWidget(this);
    nbWizard->setObjectName(QStringLiteral("nbWizard"));
    nbWizard->addWidget(MakeWelcomePage());
    nbWizard->addWidget(MakeDriverPage());
    nbWizard->addWidget(MakeAudioTestPage());
    nbWizard->addWidget(MakeVideoTestPage());
    nbWizard->addWidget(MakeFinishPage());

    btnBack = new QPushButton(QStringLiteral("< 上一步(&B)"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("下一步(&N) >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnBack, &QPushButton::clicked, this, &TAVWizardForm::BackClick);
    connect(btnNext, &QPushButton::clicked, this, &TAVWizardForm::NextClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(8);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nbWizard, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    setFixedSize(470, 340);

    // Comes after the pages, which create the boxes it fills, and ShowPage after the buttons,
    // which it changes.
    FillDevices();
    ShowPage(WelCome);
}

// The devices are stopped while the meters and the video view still exist; those child widgets are
// destroyed later, by the base class, and ClosePreview still clears the view.
TAVWizardForm::~TAVWizardForm()
{
    StopLoopBack();
    m_mixer.reset();
    ClosePreview();
}

QWidget* TAVWizardForm::MakeWelcomePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("WelCome"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(QStringLiteral("欢迎使用音频和视频调节向导")));
    layout->addWidget(Body(QStringLiteral(
        "本向导帮助您选择语音和视频对话所用的摄象机、麦克风和扬声器，并调节它们。\n\n"
        "开始之前，请：\n"
        "    关闭其他正在使用视频或声音的程序；\n"
        "    插好摄象机、扬声器和麦克风。\n\n"
        "单击“下一步”继续。")));
    layout->addStretch(1);
    return page;
}

QWidget* TAVWizardForm::MakeDriverPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DriverSelect"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(QStringLiteral("选择设备")));
    layout->addWidget(Body(QStringLiteral("请选择您要使用的设备：")));
    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const QString& caption, const char* name) {
        auto* box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumWidth(280);
        auto* label = new QLabel(caption);
        // The buddy lets the caption's shortcut move the focus to the box.
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        return box;
    };
    cbCamera = addRow(0, QStringLiteral("摄象机(&C):"), "cbCamera");
    cbMicrophone = addRow(1, QStringLiteral("麦克风(M):"), "cbMicrophone");
    cbSpeaker = addRow(2, QStringLiteral("扬声器(&S):"), "cbSpeaker");
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget* TAVWizardForm::MakeAudioTestPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ATest"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(QStringLiteral("音量调节")));
    layout->addWidget(Body(QStringLiteral("调节麦克风和扬声器音量大小至您需要的大小。")));
    MicMeter = new TAvLevelMeter(TAvLevelMeter::Kind::Microphone);
    MicMeter->setObjectName(QStringLiteral("MicMeter"));
    SpkMeter = new TAvLevelMeter(TAvLevelMeter::Kind::Speaker);
    SpkMeter->setObjectName(QStringLiteral("SpkMeter"));
    RxSliderMic = VolumeSlider("RxSliderMic");
    RxSliderSpk = VolumeSlider("RxSliderSpk");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("麦克风")), 0, 0);
    grid->addWidget(MicMeter, 0, 1);
    grid->addWidget(RxSliderMic, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("扬声器")), 2, 0);
    grid->addWidget(SpkMeter, 2, 1);
    grid->addWidget(RxSliderSpk, 3, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    // The control is read when the slider moves, not when it is connected: OpenMixer finds the
    // controls later, each time the audio page opens.
    connect(RxSliderMic, &QSlider::valueChanged, this, [this](int value) { SliderMoved(MicControlId, value); });
    connect(RxSliderSpk, &QSlider::valueChanged, this, [this](int value) { SliderMoved(SpeakerControlId, value); });
    layout->addStretch(1);
    return page;
}

QWidget* TAVWizardForm::MakeVideoTestPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("VTest"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(QStringLiteral("视频测试")));
    layout->addWidget(Body(QStringLiteral("您应当能在下面看到摄象机的图像。")));
    VideoCap1 = new TAvVideoView;
    VideoCap1->setObjectName(QStringLiteral("VideoCap1"));
    VideoCap1->setFixedSize(PreviewSize);
    // The camera's own settings dialog does not exist on this system.
    btnAdvanced = new QPushButton(QStringLiteral("高级"));
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setVisible(false);
    auto* row = new QHBoxLayout;
    row->addWidget(VideoCap1);
    row->addWidget(btnAdvanced, 0, Qt::AlignBottom);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

QWidget* TAVWizardForm::MakeFinishPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Finish"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(QStringLiteral("完成")));
    layout->addWidget(Body(QStringLiteral("设备已经调节好。单击“结束”保存您的选择并关闭向导。")));
    layout->addStretch(1);
    return page;
}

// The lists are kept as members because Chosen indexes them by box entry. Fetching them again
// without refilling the boxes would make entries point at other devices.
void TAVWizardForm::FillDevices()
{
    m_cameras = m_devices.Cameras();
    m_microphones = m_devices.AudioInputs();
    m_speakers = m_devices.AudioOutputs();
    Fill(cbCamera, m_cameras, ReadAvDeviceChoice(m_prefs, AvDevicePref::CamDriver));
    Fill(cbMicrophone, m_microphones, ReadAvDeviceChoice(m_prefs, AvDevicePref::WavInDriver));
    Fill(cbSpeaker, m_speakers, ReadAvDeviceChoice(m_prefs, AvDevicePref::WavOutDriver));
}

int TAVWizardForm::CurrentPage() const
{
    return nbWizard->currentIndex();
}

// One of the two is enough for the audio page: a microphone alone still moves the meters.
bool TAVWizardForm::AudioChosen() const
{
    return cbMicrophone->currentIndex() > 0 || cbSpeaker->currentIndex() > 0;
}

bool TAVWizardForm::CameraChosen() const
{
    return cbCamera->currentIndex() > 0;
}

// Shows a page and sets the buttons to match; devices are opened and closed by the callers. The
// signal comes last, when the page is in place.
void TAVWizardForm::ShowPage(int page)
{
    nbWizard->setCurrentIndex(page);
    btnBack->setEnabled(page > 0);
    btnNext->setText(page == PageCount - 1 ? QStringLiteral("结束") : QStringLiteral("下一步(&N) >"));
    emit PageShown(page);
}

// Called on each page change, so that no device stays in use on a page that does not need it and a
// test page starts with fresh ones.
void TAVWizardForm::ResetDevices()
{
    ClosePreview();
    m_mixer.reset();
    StopLoopBack();
}

// Goes one page on, or further where a test has no device. The audio test is checked before the
// video test, so both can be skipped in one click: from page 1 with nothing chosen, page becomes
// 2, then 3, then 4.
void TAVWizardForm::NextClick()
{
    int page = CurrentPage();
    if (page == PageCount - 1) {
        // The single place where choices are saved; Cancel leaves the preferences alone. Volumes
        // moved by the sliders have gone to the mixer already and are not undone.
        SavePrefs();
        accept();
        return;
    }
    ++page;
    ResetDevices();
    if (page == ATest) {
        // A slider without its device is disabled. BackClick need not repeat this, as the choice
        // cannot change without passing through here again.
        RxSliderMic->setEnabled(cbMicrophone->currentIndex() > 0);
        RxSliderSpk->setEnabled(cbSpeaker->currentIndex() > 0);
        if (AudioChosen())
            StartAudioTest();
        else
            ++page;
    }
    if (page == VTest) {
        if (!CameraChosen())
            ++page;
        // Harmless when the page was skipped: with no camera chosen, OpenPreview returns without
        // opening anything.
        OpenPreview();
    }
    ShowPage(page);
}

// The mirror of NextClick, so the video test is checked first here: with nothing chosen, page 4
// becomes 3, then 2, then 1.
void TAVWizardForm::BackClick()
{
    int page = CurrentPage();
    if (page == 0)
        return;
    --page;
    ResetDevices();
    if (page == VTest) {
        if (!CameraChosen())
            --page;
        OpenPreview();
    }
    if (page == ATest) {
        if (AudioChosen())
            StartAudioTest();
        else
            --page;
    }
    ShowPage(page);
}

// The two parts are independent: if the mixer does not open, the sound loop still runs.
void TAVWizardForm::StartAudioTest()
{
    OpenMixer();
    StartLoopBack();
}

void TAVWizardForm::OpenMixer()
{
    m_mixer = std::make_unique<PulseVolume>();
    if (!m_mixer->Open()) {
        // A null mixer is the mark for "no volume control": SliderMoved tests it and leaves the
        // sliders without effect.
        m_mixer.reset();
        return;
    }
    const TAvDeviceChoice microphone = Chosen(cbMicrophone, m_microphones);
    const TAvDeviceChoice speaker = Chosen(cbSpeaker, m_speakers);
    // An unchosen device gets an empty control, so that one from an earlier visit to the page is
    // not kept.
    MicControlId = microphone.Index >= 0 ? m_mixer->FindControl(MixerControl::Kind::Source, microphone.Id) : MixerControl{};
    SpeakerControlId = speaker.Index >= 0 ? m_mixer->FindControl(MixerControl::Kind::Sink, speaker.Id) : MixerControl{};
    connect(m_mixer.get(), &PulseVolume::VolumeChanged, this, &TAVWizardForm::MixerChanged);
    // Setting a slider emits valueChanged, which leads to SliderMoved; the flag stops that from
    // writing the value just read back to the mixer. A negative volume leaves the slider where it
    // was.
    MixerUpdating = true;
    if (const int value = m_mixer->Volume(MicControlId); value >= 0)
        RxSliderMic->setValue(value);
    if (const int value = m_mixer->Volume(SpeakerControlId); value >= 0)
        RxSliderSpk->setValue(value);
    MixerUpdating = false;
}

// Follows volume changes reported by the mixer. Changes of other controls are ignored, and the
// flag again keeps the slider from sending the value back.
void TAVWizardForm::MixerChanged(const MixerControl& control, int value)
{
    if (!control.Valid)
        return;
    MixerUpdating = true;
    if (control == SpeakerControlId)
        RxSliderSpk->setValue(value);
    else if (control == MicControlId)
        RxSliderMic->setValue(value);
    MixerUpdating = false;
}

void TAVWizardForm::SliderMoved(const MixerControl& control, int value)
{
    if (MixerUpdating || !m_mixer)
        return;
    m_mixer->SetVolume(control, value);
}

void TAVWizardForm::StartLoopBack()
{
    MicMeter->Clear();
    SpkMeter->Clear();
    const TAvDeviceChoice microphone = Chosen(cbMicrophone, m_microphones);
    const TAvDeviceChoice speaker = Chosen(cbSpeaker, m_speakers);
    // The speaker is opened first, so that it is ready for the first recorded buffer. A sink that
    // does not start is dropped, and the meters go on without sound.
    if (speaker.Index >= 0) {
        m_testOut = m_devices.OpenAudioSink(speaker.Id);
        if (m_testOut && !m_testOut->Start(VoicePcm()))
            m_testOut.reset();
    }
    if (microphone.Index >= 0) {
        m_testIn = m_devices.OpenAudioSource(microphone.Id);
        if (m_testIn) {
            // Connected before Start, so that no early buffer is missed.
            connect(m_testIn.get(), &AudioSource::BufferReady, this, &TAVWizardForm::CaptureBuffer);
            if (!m_testIn->Start(VoicePcm(), TestBufferBytes))
                m_testIn.reset();
        }
    }
}

// Runs for each recorded buffer: plays it if there is a speaker with room, then shows its peak.
void TAVWizardForm::CaptureBuffer(const QByteArray& buffer)
{
    // Ten waiting buffers of 20 ms limit the delay to about 200 ms; a buffer beyond that is not
    // played but still measured.
    if (m_testOut && m_testOut->QueuedBuffers() < TestQueueLimit)
        m_testOut->Queue(buffer);
    // The sound is mono, so its one channel is read as Left. Both meters show this peak, as the
    // speaker plays what the microphone records.
    const int peak = std::abs(MeasurePeak(VoicePcm(), buffer).Left);
    MicMeter->SetValue(peak);
    SpkMeter->SetValue(peak);
}

// The microphone is stopped before the speaker, so no new buffer is queued to an output that is
// closing. It may be called with either or both absent.
void TAVWizardForm::StopLoopBack()
{
    if (m_testIn)
        m_testIn->Stop();
    if (m_testOut)
        m_testOut->Stop();
    m_testIn.reset();
    m_testOut.reset();
}

void TAVWizardForm::OpenPreview()
{
    // An earlier camera is released first, since opening the same device twice may fail.
    ClosePreview();
    const TAvDeviceChoice camera = Chosen(cbCamera, m_cameras);
    if (camera.Index < 0)
        return;
    m_camera = m_devices.OpenVideoSource(camera.Id);
    if (!m_camera)
        return;
    connect(m_camera.get(), &VideoSource::FrameReady, VideoCap1, &TAvVideoView::ShowFrame);
    // A camera that does not start is dropped, and the view stays blank as ClosePreview left it.
    if (!m_camera->Start(PreviewSize, PreviewRate))
        m_camera.reset();
}

void TAVWizardForm::ClosePreview()
{
    if (m_camera)
        m_camera->Stop();
    m_camera.reset();
    // Cleared after the camera is stopped, or a late frame could bring the old picture back.
    VideoCap1->Clear();
}

// Writes all three choices together; "无" is stored as index -1, so a device turned off in the
// wizard is saved as such too.
void TAVWizardForm::SavePrefs()
{
    WriteAvDeviceChoice(m_prefs, AvDevicePref::CamDriver, Chosen(cbCamera, m_cameras));
    WriteAvDeviceChoice(m_prefs, AvDevicePref::WavInDriver, Chosen(cbMicrophone, m_microphones));
    WriteAvDeviceChoice(m_prefs, AvDevicePref::WavOutDriver, Chosen(cbSpeaker, m_speakers));
}

// Blocks until the wizard is closed. exec runs its own event loop, so another call can arrive
// meanwhile; it then gets a toast and the open wizard is brought to the front.
void ShowAVWizard(TPrefController& prefs)
{
    if (TAVWizardForm* open = OpenWizard()) {
        TMessagingWindows::Current().ShowToast(
            QStringLiteral("已经打开了一个音视频向导，不允许同时打开多个个音视频向导。"), ToastImage);
        open->raise();
        open->activateWindow();
        return;
    }
    auto wizard = std::make_unique<TAVWizardForm>(prefs);
    // Set before exec, so that a call made while the wizard is open finds it.
    OpenWizard() = wizard.get();
    wizard->exec();
}

// Without a main session there are no preferences to edit, and nothing is shown.
void ShowAVWizard()
{
    if (MainSession)
        ShowAVWizard(MainSession->Prefs());
}
