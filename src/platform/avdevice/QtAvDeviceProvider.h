#pragma once

#include "AvDeviceProvider.h"

// The devices Qt Multimedia sees: the sound server's sources and sinks
// (PulseAudio on Linux) and the cameras.
class QtAvDeviceProvider final : public AvDeviceProvider
{
public:
    AvDeviceList AudioInputs() const override;
    AvDeviceList AudioOutputs() const override;
    AvDeviceList Cameras() const override;
    std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray& id) override;
    std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) override;
    std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray& id) override;
};
