#pragma once

#include <QByteArray>
#include <QSize>
#include <QWidget>
#include <memory>

class TAvVideoView;

// The chat window's call panel: the local camera picture, the contact's picture, level meters with
// volume sliders, picture size buttons and the quality slider. It knows nothing about tasks or codecs.
class TCallPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCallPanel(QWidget* parent = nullptr);     // objectName "pnlRight"
    ~TCallPanel() override;
    TAvVideoView* VideoCap() const;    // the local camera picture ("camera control")
    TAvVideoView* VideoDisp() const;   // the contact's picture
    QSize CaptureSize() const;         // "大" 320×240 or "小" 160×120 (start)
    QSize DisplaySize() const;         // "大", "小", or under "自动" (start) the received frame size
    void SetReceivedFrameSize(QSize size); // the display follows it only under "自动"
    int Quantiser() const;             // 13 − TrackBarquant position (range 0..10, 7 at start)
    void ShowMicPeak(int peak);        // |peak| of 16-bit sound: mic meter / TrackBarMic selection 32767 − |peak|
    void ShowSpeakerPeak(int peak);
    void ResetMeters();                // both back to 32767 (silence)
    void SetSentBytes(int bytes);      // lbSend
    void SetReceivedBytes(int bytes);  // lbRcv
    void SetCameraShown(bool shown);   // camera picture vs placeholder
    void SetDisplayShown(bool shown);
    // Binds TrackBarMic/TrackBarSpk to the device volumes (PulseVolume) of these device ids
    // (from TAvDeviceChoice); unbound sliders are disabled.
    void BindVolumes(const QByteArray& microphoneId, const QByteArray& speakerId);
    int PanelWidth() const;            // larger picture width + 25
    int RequiredHeight() const;        // both picture panels + 8
    QSize sizeHint() const override;
signals:
    void CaptureSizeChanged(QSize size);  // the window re-opens an open camera at this size
    void LayoutChanged();                 // width/height needs changed: the chat window adjusts itself

private:
    void LayOut();

    struct Parts;
    std::unique_ptr<Parts> d;
};
