/*
 * Records a voice or video message and plays it back, with m_recState deciding which commands are
 * open. Voice buffers are encoded in memory and written out at the stop, while camera frames and
 * sound go into a capture file that is copied to the chosen name at the stop. The stop button, the
 * size limit, the end of play-back and closing lead to StopClick, which shuts the devices before
 * it finishes the file. A stopped device or player is freed through deleteLater, since the stop
 * may come from its own signal. The finished path stays in m_resultFile for the host, which is
 * told once through OnRecorderClose.
 */
#include "TAvRecForm.h"

#include "AudioSource.h"
#include "AvDeviceProvider.h"
#include "CallDevices.h"
#include "IMConstants.h"
#include "MediaFileError.h"
#include "TAvDeviceChoice.h"
#include "TAvFilePlayback.h"
#include "TAvRecStatusBox.h"
#include "TAvVideoView.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "VideoSource.h"
#include "VoiceFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Taken from the video writer, so that the placeholder, the display and the size asked of the
// camera stay in step with it.
constexpr QSize PictureSize(TVideoMessageWriter::Width, TVideoMessageWriter::Height);
// 40 ms of 8 kHz 16-bit mono: whole G.729 frames (160 bytes) and one GSM
// block (320 samples) per buffer.
constexpr int VoiceBufferBytes = 640;
const QString SaveFailed = QStringLiteral("保存文件失败！");

QPixmap Placeholder()
{
    QPixmap picture(PictureSize);
    picture.fill(QColor(48, 48, 56));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 120, 132));
    painter.drawRoundedRect(QRectF(52, 44, 44, 32), 5, 5);
    painter.drawPolygon(QPolygonF({QPointF(96, 54), QPointF(110, 46), QPointF(110, 74), QPointF(96, 66)}));
    return picture;
}

QToolButton* Toggle(QWidget* parent, const char* name, const QString& text, bool down)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(true);
    button->setChecked(down);
    button->setMinimumWidth(60);
    return button;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A QButtonGroup is exclusive by default, so check boxes added to the same group behave like radio
// buttons. VoiceMode and CurrentVideoMode rely on this and test the boxes one after the other.
QCheckBox* Option(QWidget* parent, QButtonGroup* group, const char* name, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    group->addButton(box);
    return box;
}

// Stops a device and lets it go once the signal that may be running on it
// has returned: a stop can come from inside its own buffer.
template <class Device>
void Release(std::unique_ptr<Device>& device)
{
    // release() leaves the pointer empty, so a second stop finds nothing to do. Stop() comes
    // before disconnect(), so a buffer handed over while the device is stopping still reaches the
    // form.
    if (!device)
        return;
    device->Stop();
    device->disconnect();
    device.release()->deleteLater();
}

} // namespace

// cleanPath drops a trailing slash and one is added back, so m_folder can be joined directly with
// a file name: "D:/rec" and "D:/rec/" both become "D:/rec/".
TAvRecForm::TAvRecForm(TPrefController& prefs, const QString& folder, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_folder(QDir::cleanPath(folder) + u'/')
{
    setObjectName(QStringLiteral("TAvRecForm"));
    setWindowTitle(QStringLiteral("音视频邮件录制"));

    // The placeholder and the display lie on top of each other in this fixed area; ShowCamera
    // swaps them, so the layout does not move.
    auto* picture = new QWidget(this);
    picture->setFixedSize(PictureSize);
    m_placeholder = new QLabel(picture);
    m_placeholder->setObjectName(QStringLiteral("imgPlaceholder"));
    m_placeholder->setPixmap(Placeholder());
    m_placeholder->setGeometry(QRect(QPoint(), PictureSize));
    m_videoDisplayer = new TAvVideoView(picture);
    m_videoDisplayer->setObjectName(QStringLiteral("VideoDisplayer"));
    m_videoDisplayer->setGeometry(QRect(QPoint(), PictureSize));
    m_videoDisplayer->hide();

    // The toggles get their first state before their signals are connected, so no slot runs while
    // the other controls are still null. UpdateControls at the end of the constructor brings
    // everything in line.
    spbtnAudio = Toggle(this, "spbtnAudio", QStringLiteral("音频"), true);
    spbtnVideo = Toggle(this, "spbtnVideo", QStringLiteral("视频"), false);
    btnRecord = Button(this, "btnRecord", QStringLiteral("录制"));
    btnStop = Button(this, "btnStop", QStringLiteral("停止"));
    btnPlay = Button(this, "btnPlay", QStringLiteral("播放"));
    btnOption = Button(this, "btnOption", QStringLiteral("选项"));
    btnAdd = Button(this, "btnAdd", QStringLiteral("添加到附件"));
    btnClose = Button(this, "btnClose", QStringLiteral("关闭"));

    auto* commands = new QGridLayout;
    commands->setSpacing(4);
    commands->addWidget(spbtnAudio, 0, 0);
    commands->addWidget(spbtnVideo, 0, 1);
    commands->addWidget(btnRecord, 1, 0);
    commands->addWidget(btnStop, 1, 1);
    commands->addWidget(btnPlay, 2, 0);
    commands->addWidget(btnOption, 2, 1);
    commands->addWidget(btnAdd, 3, 0, 1, 2);
    commands->addWidget(btnClose, 4, 0, 1, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(commands);

    m_status = new TAvRecStatusBox(this);
    // Must come before the connections and UpdateControls, because btnSaveAs, the file name field
    // and the option boxes are made in there.
    pnlOption = MakeOptions();
    pnlOption->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(m_status);
    layout->addWidget(pnlOption);
    // Keeps the window at its layout's size hint, so it grows and shrinks as btnOption shows and
    // hides the option panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_timerPlay = new QTimer(this);
    m_timerPlay->setObjectName(QStringLiteral("TimerPlay"));
    m_timerPlay->setInterval(TAvFilePlayback::TickMs);
    connect(m_timerPlay, &QTimer::timeout, this, &TAvRecForm::PlayTick);

    connect(btnRecord, &QPushButton::clicked, this, &TAvRecForm::RecordClick);
    connect(btnStop, &QPushButton::clicked, this, &TAvRecForm::StopClick);
    connect(btnPlay, &QPushButton::clicked, this, &TAvRecForm::PlayClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TAvRecForm::SaveAsClick);
    connect(btnOption, &QPushButton::clicked, this, [this] { pnlOption->setVisible(!pnlOption->isVisible()); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { CloseWith(ResultOk); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseWith(ResultCancel); });
    connect(spbtnAudio, &QToolButton::toggled, this, [this] { UpdateControls(); });
    connect(spbtnVideo, &QToolButton::toggled, this, &TAvRecForm::VideoToggled);

    UpdateControls();
    RepaintStatus();
}

QWidget* TAvRecForm::MakeOptions()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlOption"));

    auto* audio = new QGroupBox(QStringLiteral("音频压缩选项"), panel);
    audio->setObjectName(QStringLiteral("gbAudio"));
    auto* audioGroup = new QButtonGroup(audio);
    chkMivo = Option(audio, audioGroup, "chkMivo", QStringLiteral("专用压缩方式"), false);
    chkNormal = Option(audio, audioGroup, "chkNormal", QStringLiteral("普通压缩方式(推荐)"), true);
    chkNoCompress = Option(audio, audioGroup, "chkNoCompress", QStringLiteral("不压缩"), false);
    auto* audioColumn = new QVBoxLayout(audio);
    for (QCheckBox* box : {chkMivo, chkNormal, chkNoCompress})
        audioColumn->addWidget(box);

    auto* video = new QGroupBox(QStringLiteral("视频压缩选项"), panel);
    video->setObjectName(QStringLiteral("gbVideo"));
    auto* videoGroup = new QButtonGroup(video);
    chkXVID = Option(video, videoGroup, "chkXVID", QStringLiteral("方式一(推荐)"), true);
    chkXVID2 = Option(video, videoGroup, "chkXVID2", QStringLiteral("方式二"), false);
    chkRaw = Option(video, videoGroup, "chkRaw", QStringLiteral("方式三"), false);
    // Uncompressed pictures fill the 2 MB of a mail in seconds.
    chkRaw->hide();
    auto* videoColumn = new QVBoxLayout(video);
    for (QCheckBox* box : {chkXVID, chkXVID2, chkRaw})
        videoColumn->addWidget(box);
    videoColumn->addStretch();

    auto* label = new QLabel(QStringLiteral("声音文件:  "), panel);
    ledtFileName = new QLineEdit(panel);
    ledtFileName->setObjectName(QStringLiteral("ledtFileName"));
    label->setBuddy(ledtFileName);
    btnSaveAs = Button(panel, "btnSaveAs", QStringLiteral("另存为"));

    auto* groups = new QHBoxLayout;
    groups->addWidget(audio, 1);
    groups->addWidget(video, 1);
    auto* file = new QHBoxLayout;
    file->addWidget(label);
    file->addWidget(ledtFileName, 1);
    file->addWidget(btnSaveAs);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(groups);
    layout->addLayout(file);
    return panel;
}

TAvRecForm::~TAvRecForm()
{
    // Freed by the host: a recording still running is finished so that
    // nothing is left half written, but nobody is told any more.
    m_closed = true;
    // The child widgets still exist here, since QWidget's destructor deletes them after this body;
    // finishing a file needs the name in ledtFileName. After a normal close the state is already
    // Stopped and no file is written again.
    StopClick();
}

QStringList TAvRecForm::StatusTexts() const
{
    return TAvRecStatusBox::Compose(m_recState, m_elapsedMs, m_playedMs, m_fileSize);
}

// Derives the enabled state of the controls from m_recState, the two toggles and m_resultFile, so
// it has to run after a change to one of them. Locking the options while busy also keeps the name
// and modes steady until the file is finished. The sound options are locked in video mode too,
// where the sound format is fixed.
void TAvRecForm::UpdateControls()
{
    const bool busy = m_recState == Recording || m_recState == Playing;
    const bool video = spbtnVideo->isChecked();
    btnRecord->setEnabled(!busy && (video || spbtnAudio->isChecked()));
    btnStop->setEnabled(busy);
    btnPlay->setEnabled(!busy && m_recState != Ready);
    spbtnAudio->setEnabled(!busy);
    spbtnVideo->setEnabled(!busy);
    for (QCheckBox* box : {chkMivo, chkNormal, chkNoCompress})
        box->setEnabled(!busy && !video);
    for (QCheckBox* box : {chkXVID, chkXVID2, chkRaw})
        box->setEnabled(!busy);
    ledtFileName->setEnabled(!busy);
    btnSaveAs->setEnabled(!busy && !m_resultFile.isEmpty());
}

// Checking chkNormal unchecks its neighbours through the group. Switching video off again does not
// bring back the earlier choice.
void TAvRecForm::VideoToggled(bool down)
{
    // Video messages always carry GSM 6.10 sound.
    if (down)
        chkNormal->setChecked(true);
    UpdateControls();
}

bool TAvRecForm::VideoMode() const
{
    return spbtnVideo->isChecked();
}

TVoiceMode TAvRecForm::VoiceMode() const
{
    if (chkMivo->isChecked())
        return TVoiceMode::Mivo;
    return chkNoCompress->isChecked() ? TVoiceMode::NoCompress : TVoiceMode::Normal;
}

TVideoMode TAvRecForm::CurrentVideoMode() const
{
    if (chkXVID2->isChecked())
        return TVideoMode::Xvid2;
    return chkRaw->isChecked() ? TVideoMode::Raw : TVideoMode::Xvid;
}

// Also called just for its side effect: both recording paths use it to make sure the field holds a
// name before TargetPath reads it at the stop. A name already in the field is kept, whatever
// m_sequenceNo says.
QString TAvRecForm::FileName()
{
    if (ledtFileName->text().trimmed().isEmpty())
        ledtFileName->setText(RecordingFiles::DefaultName(VideoMode(), m_sequenceNo));
    return ledtFileName->text().trimmed();
}

// The extension must bring its own dot. With the folder "D:/rec/" and ".wav", the name "trip"
// gives "D:/rec/trip.wav" and "E:/trip" gives "E:/trip.wav".
QString TAvRecForm::TargetPath(const QString& extension) const
{
    // A bare name lands in the recordings folder; a path the user typed is
    // taken as it is.
    return QDir(m_folder).filePath(ledtFileName->text().trimmed() + extension);
}

void TAvRecForm::OpenMicrophone(void (TAvRecForm::*take)(const QByteArray&))
{
    const QByteArray id = CallDevices::ChosenMicrophone(m_prefs);
    m_acmRecorder = id.isEmpty() ? nullptr : AvDevices::Provider().OpenAudioSource(id);
    if (!m_acmRecorder)
        return;
    // Connected before Start so that the first buffer is not missed. If the start fails, the
    // source is dropped again, so m_acmRecorder is either null or running; the recording itself
    // goes on without sound.
    connect(m_acmRecorder.get(), &AudioSource::BufferReady, this, take);
    if (!m_acmRecorder->Start(VoicePcm(), VoiceBufferBytes))
        m_acmRecorder.reset();
}

void TAvRecForm::RecordClick()
{
    // The method is public, so it repeats the conditions that the button enforces for the user.
    if (m_recState == Recording || m_recState == Playing || !btnRecord->isEnabled())
        return;
    // Set before a device is opened, because the buffer and frame handlers drop whatever arrives
    // in another state.
    m_recState = Recording;
    // The stop needs to know what was started, so kind and voice mode are copied here instead of
    // being read from the controls at the end.
    m_recordingVideo = VideoMode();
    m_recordingVoice = VoiceMode();
    m_elapsedMs = 0;
    m_fileSize = 0;
    m_frameDuration = 0;
    UpdateControls();
    QDir().mkpath(m_folder);
    if (m_recordingVideo)
        RecordVideo();
    else
        RecordVoice();
    UpdateControls();
    RepaintStatus();
}

// The old result is forgotten first, so a failed write leaves m_resultFile empty. The encoder must
// exist before the microphone opens, since VoiceBuffer ignores buffers without one.
void TAvRecForm::RecordVoice()
{
    FileName();
    m_resultFile.clear();
    m_audioData.clear();
    m_encoder = std::make_unique<TVoiceEncoder>(m_recordingVoice);
    // The microphone always gives 16-bit sound; the encoder turns it into
    // what the mode stores (8-bit PCM, GSM blocks or G.729 frames).
    OpenMicrophone(&TAvRecForm::VoiceBuffer);
}

void TAvRecForm::VoiceBuffer(const QByteArray& pcm)
{
    if (m_recState != Recording || !m_encoder)
        return;
    // At 8 kHz, 8 samples make one millisecond: 16000 samples give 2000 ms.
    m_elapsedMs = quint32(m_acmRecorder ? m_acmRecorder->PositionSamples() / 8 : 0);
    m_audioData.append(m_encoder->Encode(pcm));
    // Counts the encoded bytes held in memory, which is what the size limit is compared with; no
    // file exists until FinishVoice.
    m_fileSize = quint32(m_audioData.size());
    RepaintStatus();
}

// The camera starts before the writer, and frames that arrive in between are dropped because
// m_aviFile is still null. m_resultFile is cleared only once the writer runs, so an earlier
// recording remains the result when the camera or the writer fails to start.
void TAvRecForm::RecordVideo()
{
    const QByteArray id = CallDevices::ChosenCamera(m_prefs);
    m_videoRecorder = id.isEmpty() ? nullptr : AvDevices::Provider().OpenVideoSource(id);
    if (m_videoRecorder) {
        connect(m_videoRecorder.get(), &VideoSource::FrameReady, this, &TAvRecForm::VideoFrameReady);
        if (!m_videoRecorder->Start(PictureSize, FramesPerSecond))
            m_videoRecorder.reset();
    }
    // Without a camera the command ends here; the window stays recording
    // until 停止, which then has nothing to finish.
    if (!m_videoRecorder)
        return;
    ShowCamera(true);
    const QString capture = m_folder + RecordingFiles::CaptureName;
    QFile::remove(capture);
    // Read once, so that the writer's sound setting and the opening of the microphone agree.
    const bool sound = spbtnAudio->isChecked();
    m_aviFile = std::make_unique<TVideoMessageWriter>();
    // On failure the camera is let go but the state stays Recording; the next stop finds no writer
    // and just brings the placeholder back.
    if (!m_aviFile->Start(capture, CurrentVideoMode(), sound)) {
        m_aviFile.reset();
        Release(m_videoRecorder);
        return;
    }
    FileName();
    m_resultFile.clear();
    if (sound)
        OpenMicrophone(&TAvRecForm::SoundForVideo);
    m_fileSize = m_aviFile->FileSize();
}

void TAvRecForm::SoundForVideo(const QByteArray& pcm)
{
    if (m_recState != Recording || !m_aviFile)
        return;
    m_aviFile->AddSound(pcm);
    m_fileSize = m_aviFile->FileSize();
    RepaintStatus();
}

void TAvRecForm::VideoFrameReady(const VideoFrame& frame)
{
    if (m_recState != Recording || !m_aviFile)
        return;
    m_videoDisplayer->ShowFrame(frame);
    // The camera's microseconds become the writer's milliseconds, rounded down: 66667 gives 66.
    // The elapsed time of a video comes from the writer, not from the microphone as it does for
    // voice.
    m_aviFile->AddCameraFrame(frame.Bgr, quint32(frame.TimeUs / 1000));
    m_elapsedMs = m_aviFile->ElapsedMs();
    m_frameDuration = m_aviFile->FrameDuration();
    m_fileSize = m_aviFile->FileSize();
    if (CurrentVideoMode() == TVideoMode::Raw)
        setWindowTitle(QString::number(m_aviFile->RecordedFrames()));
    RepaintStatus();
}

// Besides showing the texts, this enforces the size limit, because the buffer and frame handlers
// end here after updating m_fileSize. Exactly 2097152 bytes are still accepted; one more queues
// the stop.
void TAvRecForm::RepaintStatus()
{
    m_status->SetTexts(StatusTexts());
    // The stop runs after the device's signal has returned.
    if (m_recState == Recording && m_fileSize > MaxFileSize && !m_stopQueued) {
        // More buffers can arrive before the queued call runs; the flag keeps them from queuing
        // further stops.
        m_stopQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_stopQueued = false;
            // The user may have stopped in the meantime, and StopClick must not then end a
            // play-back that has begun since.
            if (m_recState == Recording)
                StopClick();
        }, Qt::QueuedConnection);
    }
}

void TAvRecForm::ShowCamera(bool camera)
{
    m_videoDisplayer->setVisible(camera);
    m_placeholder->setVisible(!camera);
    if (!camera)
        m_videoDisplayer->Clear();
}

void TAvRecForm::CloseDevices()
{
    Release(m_acmRecorder);
    Release(m_videoRecorder);
    StopPlayback();
}

void TAvRecForm::StopPlayback()
{
    // The timer stops even without a player, so no tick is left to run against a player that is
    // gone.
    m_timerPlay->stop();
    if (!m_acmPlayer)
        return;
    m_acmPlayer->Stop();
    m_acmPlayer->disconnect(this);
    // The stop may come from the play-back's own Finished.
    m_acmPlayer.release()->deleteLater();
    if (!m_closed)
        ShowCamera(false);
}

// Ends a recording or a play-back, and can be called when neither runs; the state becomes Stopped
// in that case too.
void TAvRecForm::StopClick()
{
    // Runs while the state is still Recording, so sound delivered during the device's Stop() is
    // accepted and lands in the file. Changing the state first would make the handlers discard it.
    CloseDevices();
    const bool recorded = m_recState == Recording;
    m_recState = Stopped;
    if (recorded) {
        if (m_recordingVideo)
            FinishVideo();
        else
            FinishVoice();
    }
    // Once closed, the file has been finished but the controls are left alone.
    if (m_closed)
        return;
    UpdateControls();
    RepaintStatus();
}

// The encoder exists exactly while a voice recording is open, so a null one means there is nothing
// to finish. Flush must follow the last buffer and precede the write, or the end of the sound
// would be missing from the file.
void TAvRecForm::FinishVoice()
{
    if (!m_encoder)
        return;
    m_audioData.append(m_encoder->Flush());
    m_encoder.reset();
    // Uses the mode saved at the start, so the extension matches the way the data was encoded.
    const QString path = TargetPath(RecordingFiles::VoiceExtension(m_recordingVoice));
    if (WriteVoiceFile(path, m_recordingVoice, m_audioData))
        m_resultFile = path;
    m_fileSize = quint32(m_audioData.size());
    m_audioData = QByteArray();
}

void TAvRecForm::FinishVideo()
{
    // Comes before the writer check, because the camera picture may be showing although no writer
    // was started.
    if (!m_closed)
        ShowCamera(false);
    if (!m_aviFile)
        return;
    const bool written = m_aviFile->Finish();
    m_frameDuration = m_aviFile->FrameDuration();
    // The writer goes before the capture is copied, so it cannot still hold that file. Its frame
    // duration has to be read before this.
    m_aviFile.reset();
    const QString path = TargetPath(RecordingFiles::VideoExtension);
    if (!written)
        return;
    // QFile::copy does not overwrite, so an older file of that name has to go first. The capture
    // stays in the folder until the next video recording removes it.
    QFile::remove(path);
    if (QFile::copy(m_folder + RecordingFiles::CaptureName, path))
        m_resultFile = path;
}

// Plays what the name field and the options point to now, not m_resultFile, so changing either
// after a recording can select another file. m_elapsedMs is left as the last recording set it, and
// PlayTick measures the end against it.
void TAvRecForm::PlayClick()
{
    if (m_recState == Recording || m_recState == Playing || !btnPlay->isEnabled())
        return;
    m_recState = Playing;
    m_playedMs = 0;
    UpdateControls();
    // The file of the name and the mode chosen now.
    const bool video = VideoMode();
    const QString file =
        TargetPath(video ? RecordingFiles::VideoExtension : RecordingFiles::VoiceExtension(VoiceMode()));
    m_acmPlayer = std::make_unique<TAvFilePlayback>();
    m_acmPlayer->SetSpeaker(ReadAvDeviceChoice(m_prefs, AvDevicePref::WavOutDriver));
    connect(m_acmPlayer.get(), &TAvFilePlayback::Finished, this, [this] {
        if (m_recState != Playing)
            return;
        // Read before StopClick gives up the player. Taking the larger value keeps the time from
        // going back: if the last tick saw 3950 and the player now reports 0, 3950 stays.
        m_playedMs = quint32(qMax<qint64>(m_acmPlayer->PlayedMs(), m_playedMs));
        StopClick();
    });
    if (video)
        ShowCamera(true);
    // Stays false when Start throws, so an unreadable file and a refused start share the same way
    // back through StopClick.
    bool started = false;
    try {
        started = m_acmPlayer->Start(file, m_videoDisplayer);
    } catch (const EMediaFileError& error) {
        TMessagingWindows::Current().ShowToast(error.Message(), IMConst::ToastImage);
    }
    if (!started) {
        StopClick();
        return;
    }
    m_timerPlay->start();
    RepaintStatus();
}

void TAvRecForm::PlayTick()
{
    if (m_recState != Playing || !m_acmPlayer)
        return;
    // A negative position would wrap to a huge number in quint32, so it is raised to 0.
    m_playedMs = quint32(qMax<qint64>(m_acmPlayer->PlayedMs(), 0));
    RepaintStatus();
    // Play-back counts as finished one millisecond early: a 4000 ms recording stops at 3999. The
    // signed 64-bit types matter for a length of 0, where an unsigned subtraction would give
    // 4294967295 and the test would practically never succeed.
    if (qint64(m_playedMs) >= qint64(m_elapsedMs) - 1)
        StopClick();
}

void TAvRecForm::SaveAsClick()
{
    if (m_resultFile.isEmpty())
        return;
    // The suffix comes from the recorded file, not from the options, because this is a plain copy
    // without conversion.
    const QString target = TargetPath(QStringLiteral(".") + QFileInfo(m_resultFile).suffix());
    // The copy replaces an older file of that name, never the recording itself.
    bool copied = false;
    // Both paths are made absolute so that a relative and a full spelling compare equal. Without
    // this test the removal below would delete the recording before it could be copied. An empty
    // name or the same path ends in the failure message.
    if (!ledtFileName->text().trimmed().isEmpty()
        && QFileInfo(target).absoluteFilePath() != QFileInfo(m_resultFile).absoluteFilePath()) {
        QFile::remove(target);
        copied = QFile::copy(m_resultFile, target);
    }
    // The host is given the copy from now on; the first file stays on disk.
    if (copied)
        m_resultFile = target;
    else
        TMessagingWindows::Current().ShowToast(SaveFailed, IMConst::ToastImage);
}

void TAvRecForm::CloseWith(Result result)
{
    // Stored before close(), since closeEvent runs inside that call and the host reads the result
    // there. Closing the window in another way leaves ResultNone.
    m_modalResult = result;
    close();
}

void TAvRecForm::closeEvent(QCloseEvent* event)
{
    // The file is finished before the host is told, so m_resultFile is final when the callback
    // reads it.
    StopClick();
    QWidget::closeEvent(event);
    if (m_closed)
        return;
    // Set before the callback, so a further close cannot notify the host twice. The callback is
    // the last step, and no member is used after it.
    m_closed = true;
    if (OnRecorderClose)
        OnRecorderClose(*this);
}
