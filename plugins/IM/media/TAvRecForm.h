#pragma once

#include "VideoMessageWriter.h"
#include "VoiceCoding.h"
#include "WaveFormat.h"

#include <QWidget>
#include <functional>
#include <memory>

class AudioSource;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TAvFilePlayback;
class TAvRecStatusBox;
class TAvVideoView;
class TPrefController;
class VideoSource;
struct VideoFrame;

// "音视频邮件录制": records a voice or video message from the chosen
// microphone and camera into a file that the instant-mail window attaches.
// The host embeds it, tells it the attachment number and learns through
// OnRecorderClose how it ended.
class TAvRecForm : public QWidget
{
    Q_OBJECT
public:
    enum State : quint8 { Ready = 0, Stopped = 1, Recording = 2, Playing = 3 };
    enum Result { ResultNone = 0, ResultOk = 1, ResultCancel = 2 };
    // A recording ends once it has grown past this many bytes.
    static constexpr quint32 MaxFileSize = 2097152;
    static constexpr int FramesPerSecond = 15;

    // Recordings go to `folder` (made when missing).
    TAvRecForm(TPrefController& prefs, const QString& folder, QWidget* parent = nullptr);
    ~TAvRecForm() override;

    State RecState() const { return m_recState; }
    quint32 ElapsedMs() const { return m_elapsedMs; }
    quint32 PlayedMs() const { return m_playedMs; }
    quint32 FileSize() const { return m_fileSize; }
    quint32 FrameDuration() const { return m_frameDuration; }
    int SequenceNo() const { return m_sequenceNo; }
    void SetSequenceNo(int number) { m_sequenceNo = number; }
    const QString& ResultFile() const { return m_resultFile; }
    Result ModalResult() const { return m_modalResult; }
    const QString& Folder() const { return m_folder; }
    // The status line's three texts: state, time, size.
    QStringList StatusTexts() const;

    // Runs once when the window closes, after the recording has stopped;
    // the receiver reads ModalResult and ResultFile.
    std::function<void(TAvRecForm&)> OnRecorderClose;

    void RecordClick();
    void StopClick();
    void PlayClick();
    void SaveAsClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakeOptions();
    void CloseWith(Result result);
    void UpdateControls();
    void VideoToggled(bool down);
    bool VideoMode() const;
    TVoiceMode VoiceMode() const;
    TVideoMode CurrentVideoMode() const;
    QString FileName();
    QString TargetPath(const QString& extension) const;
    // The chosen microphone, its buffers going to `take`; none when there
    // is no such device or it does not start.
    void OpenMicrophone(void (TAvRecForm::*take)(const QByteArray&));
    void RecordVoice();
    void RecordVideo();
    void VoiceBuffer(const QByteArray& pcm);
    void VideoFrameReady(const VideoFrame& frame);
    void SoundForVideo(const QByteArray& pcm);
    void RepaintStatus();
    void CloseDevices();
    void FinishVoice();
    void FinishVideo();
    void ShowCamera(bool camera);
    void PlayTick();
    void StopPlayback();

    TPrefController& m_prefs;
    QString m_folder;
    State m_recState = Ready;
    quint32 m_elapsedMs = 0;
    quint32 m_playedMs = 0;
    quint32 m_fileSize = 0;
    quint32 m_frameDuration = 0;
    int m_sequenceNo = 1;
    QString m_resultFile;
    Result m_modalResult = ResultNone;
    bool m_closed = false;
    bool m_stopQueued = false;
    // What the running recording is: its kind and mode, fixed at its start.
    bool m_recordingVideo = false;
    TVoiceMode m_recordingVoice = TVoiceMode::Normal;

    QByteArray m_audioData;  // AudioData
    std::unique_ptr<TVoiceEncoder> m_encoder;
    std::unique_ptr<TVideoMessageWriter> m_aviFile;  // AviFile with its streams
    std::unique_ptr<AudioSource> m_acmRecorder;
    std::unique_ptr<VideoSource> m_videoRecorder;
    std::unique_ptr<TAvFilePlayback> m_acmPlayer;  // wave-out and the display's frames
    QTimer* m_timerPlay = nullptr;

    QLabel* m_placeholder = nullptr;
    TAvVideoView* m_videoDisplayer = nullptr;
    QToolButton* spbtnAudio = nullptr;
    QToolButton* spbtnVideo = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnOption = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnClose = nullptr;
    QWidget* pnlOption = nullptr;
    QCheckBox* chkMivo = nullptr;
    QCheckBox* chkNormal = nullptr;
    QCheckBox* chkNoCompress = nullptr;
    QCheckBox* chkXVID = nullptr;
    QCheckBox* chkXVID2 = nullptr;
    QCheckBox* chkRaw = nullptr;
    QLineEdit* ledtFileName = nullptr;
    QPushButton* btnSaveAs = nullptr;
    TAvRecStatusBox* m_status = nullptr;
};
