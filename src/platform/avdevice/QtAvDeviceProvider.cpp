/*
 * Lists the audio and camera devices of QMediaDevices as id and description pairs, and opens one
 * by its id. Opening searches the current device list again, so an id whose device has since gone
 * yields a null pointer.
 */
#include "QtAvDeviceProvider.h"

#include "QtAudioDevices.h"
#include "QtCameraSource.h"

#include <QMediaDevices>

namespace {

// Serves both QAudioDevice and QCameraDevice, which share id() and description() but no base
// class.
template <class Device>
AvDeviceList ToList(const QList<Device>& devices)
{
    AvDeviceList list;
    for (const Device& device : devices)
        list.append({device.id(), device.description()});
    return list;
}

template <class Device>
Device FindById(const QList<Device>& devices, const QByteArray& id)
{
    for (const Device& device : devices)
        if (device.id() == id)
            return device;
    // A default-constructed device is null, which is how the Open methods recognise an unknown id.
    return {};
}

} // namespace

AvDeviceList QtAvDeviceProvider::AudioInputs() const
{
    return ToList(QMediaDevices::audioInputs());
}

AvDeviceList QtAvDeviceProvider::AudioOutputs() const
{
    return ToList(QMediaDevices::audioOutputs());
}

AvDeviceList QtAvDeviceProvider::Cameras() const
{
    return ToList(QMediaDevices::videoInputs());
}

std::unique_ptr<AudioSource> QtAvDeviceProvider::OpenAudioSource(const QByteArray& id)
{
    const QAudioDevice device = FindById(QMediaDevices::audioInputs(), id);
    // The source is created without a parent, so the returned pointer is its sole owner; it still
    // has to be started.
    return device.isNull() ? nullptr : std::make_unique<QtAudioSource>(device);
}

std::unique_ptr<AudioSink> QtAvDeviceProvider::OpenAudioSink(const QByteArray& id)
{
    const QAudioDevice device = FindById(QMediaDevices::audioOutputs(), id);
    return device.isNull() ? nullptr : std::make_unique<QtAudioSink>(device);
}

std::unique_ptr<VideoSource> QtAvDeviceProvider::OpenVideoSource(const QByteArray& id)
{
    const QCameraDevice device = FindById(QMediaDevices::videoInputs(), id);
    return device.isNull() ? nullptr : std::make_unique<QtCameraSource>(device);
}
