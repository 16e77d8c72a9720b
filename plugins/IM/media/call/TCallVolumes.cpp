/*
 * Keeps two sliders and the sound server's volumes in step, in both directions. Bind opens the
 * mixer, looks up both controls and shows their volumes. From then on a user's move goes through
 * SliderMoved to the server, and a server notice goes through MixerChanged to the slider.
 * MixerUpdating keeps the second path from starting the first.
 */
#include "TCallVolumes.h"

#include <QSlider>

TCallVolumes::TCallVolumes(QSlider* microphone, QSlider* speaker, QObject* parent)
    : QObject(parent), TrackBarMic(microphone), TrackBarSpk(speaker)
{
    // The lambdas read the control ids when they run, so these connections hold across a later
    // Bind.
    connect(TrackBarMic, &QSlider::valueChanged, this, [this](int position) { SliderMoved(MicControlId, position); });
    connect(TrackBarSpk, &QSlider::valueChanged, this, [this](int position) { SliderMoved(SpeakerControlId, position); });
    // Notices are not shown while the user holds a slider; what came meanwhile shows on release.
    connect(TrackBarMic, &QSlider::sliderReleased, this, [this] { Reread(TrackBarMic, MicControlId); });
    connect(TrackBarSpk, &QSlider::sliderReleased, this, [this] { Reread(TrackBarSpk, SpeakerControlId); });
    Unbind();
}

TCallVolumes::~TCallVolumes() = default;

void TCallVolumes::Unbind()
{
    m_mixer.reset();
    MicControlId = {};
    SpeakerControlId = {};
    TrackBarMic->setEnabled(false);
    TrackBarSpk->setEnabled(false);
}

void TCallVolumes::Bind(const QByteArray& microphoneId, const QByteArray& speakerId)
{
    // Done first, so that each early return below leaves both sliders disabled.
    Unbind();
    if (microphoneId.isEmpty() && speakerId.isEmpty())
        return;
    auto mixer = std::make_unique<PulseVolume>();
    if (!mixer->Open())
        return;
    MicControlId = mixer->FindControl(MixerControl::Kind::Source, microphoneId);
    SpeakerControlId = mixer->FindControl(MixerControl::Kind::Sink, speakerId);
    if (!MicControlId.Valid && !SpeakerControlId.Valid)
        return;
    // Kept only once a control was found, so Bound means that at least one slider has its device.
    m_mixer = std::move(mixer);
    connect(m_mixer.get(), &PulseVolume::VolumeChanged, this, &TCallVolumes::MixerChanged);
    TrackBarMic->setEnabled(MicControlId.Valid);
    TrackBarSpk->setEnabled(SpeakerControlId.Valid);
    Reread(TrackBarMic, MicControlId);
    Reread(TrackBarSpk, SpeakerControlId);
}

void TCallVolumes::Reread(QSlider* slider, const MixerControl& control)
{
    if (m_mixer && control.Valid)
        ShowVolume(slider, m_mixer->Volume(control));
}

void TCallVolumes::ShowVolume(QSlider* slider, int value)
{
    if (value < 0)
        return;
    // setValue emits valueChanged before it returns, and SliderMoved sees the flag. Without it the
    // rounding would be written back: volume 65535 shows as position 0, which stands for 65534.
    MixerUpdating = true;
    slider->setValue(PositionOf(value));
    MixerUpdating = false;
}

void TCallVolumes::MixerChanged(const MixerControl& control, int value)
{
    // While the user holds a slider the notices of its own earlier writes would pull it back.
    if (control == SpeakerControlId && !TrackBarSpk->isSliderDown())
        ShowVolume(TrackBarSpk, value);
    else if (control == MicControlId && !TrackBarMic->isSliderDown())
        ShowVolume(TrackBarMic, value);
}

void TCallVolumes::SliderMoved(const MixerControl& control, int position)
{
    if (MixerUpdating || !m_mixer || !control.Valid)
        return;
    m_mixer->SetVolume(control, VolumeOf(position));
}
