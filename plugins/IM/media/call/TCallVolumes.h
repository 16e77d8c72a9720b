#pragma once

#include "PulseVolume.h"

#include <QByteArray>
#include <QObject>
#include <memory>

class QSlider;

// Ties the call panel's two volume sliders to the sound server's volumes of the chosen microphone
// (a source) and speaker (a sink). A slider's position is 32767 − volume / 2, so the top is loud;
// moving it writes 65534 − 2 × position. The server's change notices move the sliders without
// writing back. A slider without a device or server is disabled.
class TCallVolumes : public QObject
{
    Q_OBJECT
public:
    TCallVolumes(QSlider* microphone, QSlider* speaker, QObject* parent = nullptr);
    ~TCallVolumes() override;

    void Bind(const QByteArray& microphoneId, const QByteArray& speakerId);
    void Unbind();
    bool Bound() const { return m_mixer != nullptr; }

    static int PositionOf(int volume) { return 32767 - volume / 2; }
    static int VolumeOf(int position) { return 65534 - 2 * position; }

private:
    void MixerChanged(const MixerControl& control, int value);
    void SliderMoved(const MixerControl& control, int position);
    void ShowVolume(QSlider* slider, int value);
    void Reread(QSlider* slider, const MixerControl& control);

    QSlider* TrackBarMic;
    QSlider* TrackBarSpk;
    std::unique_ptr<PulseVolume> m_mixer;  // MixerHandle
    MixerControl MicControlId;
    MixerControl SpeakerControlId;
    bool MixerUpdating = false;
};
