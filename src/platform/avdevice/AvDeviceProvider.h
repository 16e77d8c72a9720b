#pragma once

#include "AudioSink.h"
#include "AudioSource.h"
#include "AvDeviceInfo.h"
#include "VideoSource.h"

#include <memory>

// The system's capture and playing devices: what the wizard lists and what
// calls, the recorder and the player open by id.
class AvDeviceProvider
{
public:
    virtual ~AvDeviceProvider() = default;

    virtual AvDeviceList AudioInputs() const = 0;
    virtual AvDeviceList AudioOutputs() const = 0;
    virtual AvDeviceList Cameras() const = 0;

    // A device object for the id (nullptr when no such device exists).
    virtual std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray& id) = 0;
    virtual std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) = 0;
    virtual std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray& id) = 0;
};

// The process-wide provider: the Qt Multimedia devices unless one was set
// (a test's devices). Set(nullptr) returns to the system's.
namespace AvDevices {
AvDeviceProvider& Provider();
void SetProvider(AvDeviceProvider* provider);
} // namespace AvDevices
