#pragma once

// The wizard's devices in tests: the sound server's real sources and sinks,
// and generated cameras (no camera exists on a test machine).
#include "QtAvDeviceProvider.h"
#include "SyntheticSources.h"

class TestAvDevices : public AvDeviceProvider
{
public:
    AvDeviceList AudioInputs() const override { return inputs ? *inputs : system.AudioInputs(); }
    AvDeviceList AudioOutputs() const override { return outputs ? *outputs : system.AudioOutputs(); }
    AvDeviceList Cameras() const override { return cameras; }
    std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray& id) override { return system.OpenAudioSource(id); }
    std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) override { return system.OpenAudioSink(id); }
    std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray& id) override
    {
        for (const AvDeviceInfo& camera : cameras)
            if (camera.Id == id)
                return std::make_unique<SyntheticVideoSource>();
        return nullptr;
    }

    QtAvDeviceProvider system;
    AvDeviceList cameras;
    // Replacements of the system's lists (a reordered list), when set.
    std::optional<AvDeviceList> inputs;
    std::optional<AvDeviceList> outputs;
};
