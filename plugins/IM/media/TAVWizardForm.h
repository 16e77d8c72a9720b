#pragma once

#include "AvDeviceProvider.h"
#include "PulseVolume.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class TAvLevelMeter;
class TAvVideoView;
class TPrefController;

// "音频和视频调节向导": the user picks the camera, microphone and speaker
// that calls, the recorder and the player use, sets the two volumes while
// hearing the microphone through the speaker, and looks at the camera.
// The choice is stored in the preferences on "结束".
class TAVWizardForm : public QDialog
{
    Q_OBJECT
public:
    enum Page { WelCome = 0, DriverSelect, ATest, VTest, Finish };

    explicit TAVWizardForm(TPrefController& prefs, AvDeviceProvider& devices = AvDevices::Provider(),
                           QWidget* parent = nullptr);
    ~TAVWizardForm() override;

    int CurrentPage() const;
    void NextClick();
    void BackClick();

    // The running loop-back test and camera preview (tests look at them).
    bool LoopBackRunning() const { return m_testIn != nullptr; }
    bool PreviewRunning() const { return m_camera != nullptr; }
    bool MixerOpen() const { return m_mixer != nullptr; }

signals:
    void PageShown(int page);

private:
    QWidget* MakeWelcomePage();
    QWidget* MakeDriverPage();
    QWidget* MakeAudioTestPage();
    QWidget* MakeVideoTestPage();
    QWidget* MakeFinishPage();
    void FillDevices();
    void ShowPage(int page);
    // Leaving a page: camera closed (and given the chosen driver), mixer
    // closed, loop-back test stopped.
    void ResetDevices();
    bool AudioChosen() const;
    bool CameraChosen() const;
    void StartAudioTest();
    void OpenMixer();
    void StartLoopBack();
    void StopLoopBack();
    void OpenPreview();
    void ClosePreview();
    void SavePrefs();
    void MixerChanged(const MixerControl& control, int value);
    void SliderMoved(const MixerControl& control, int value);
    void CaptureBuffer(const QByteArray& buffer);

    TPrefController& m_prefs;
    AvDeviceProvider& m_devices;
    AvDeviceList m_cameras;
    AvDeviceList m_microphones;
    AvDeviceList m_speakers;

    QStackedWidget* nbWizard = nullptr;
    QComboBox* cbCamera = nullptr;
    QComboBox* cbMicrophone = nullptr;
    QComboBox* cbSpeaker = nullptr;
    TAvLevelMeter* MicMeter = nullptr;
    TAvLevelMeter* SpkMeter = nullptr;
    QSlider* RxSliderMic = nullptr;
    QSlider* RxSliderSpk = nullptr;
    TAvVideoView* VideoCap1 = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

    MixerControl MicControlId;
    MixerControl SpeakerControlId;
    std::unique_ptr<PulseVolume> m_mixer;  // MixerHandle
    bool MixerUpdating = false;
    std::unique_ptr<AudioSource> m_testIn;
    std::unique_ptr<AudioSink> m_testOut;
    std::unique_ptr<VideoSource> m_camera;
};

// Opens the wizard modally for the messaging preferences; while one is
// open, another call only tells the user so and brings it to the front.
void ShowAVWizard();
void ShowAVWizard(TPrefController& prefs);
