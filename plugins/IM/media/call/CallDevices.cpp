/*
 * Finds the devices named in the preferences and opens them for a call through the process's
 * device provider. Each request resolves the stored choice anew against the provider's list, and
 * an empty id stands for no usable device, which makes the open functions return null. The
 * microphone and the speaker are handed over already started.
 */
#include "CallDevices.h"

#include "AvDeviceProvider.h"
#include "G729Codec.h"
#include "TAvDeviceChoice.h"

namespace {

QByteArray Chosen(const TPrefController& prefs, const QString& key, const AvDeviceList& devices)
{
    const TAvDeviceChoice choice = ReadAvDeviceChoice(prefs, key);
    const int index = ResolveDevice(devices, choice.Index, choice.Id);
    // A negative index means that no device in the list matches the choice.
    return index < 0 ? QByteArray() : devices.at(index).Id;
}

} // namespace

namespace CallDevices {

QByteArray ChosenMicrophone(const TPrefController& prefs)
{
    return Chosen(prefs, AvDevicePref::WavInDriver, AvDevices::Provider().AudioInputs());
}

QByteArray ChosenSpeaker(const TPrefController& prefs)
{
    return Chosen(prefs, AvDevicePref::WavOutDriver, AvDevices::Provider().AudioOutputs());
}

QByteArray ChosenCamera(const TPrefController& prefs)
{
    return Chosen(prefs, AvDevicePref::CamDriver, AvDevices::Provider().Cameras());
}

std::unique_ptr<AudioSource> OpenMicrophone(const TPrefController& prefs)
{
    const QByteArray id = ChosenMicrophone(prefs);
    if (id.isEmpty())
        return nullptr;
    std::unique_ptr<AudioSource> source = AvDevices::Provider().OpenAudioSource(id);
    // A source that fails to start is destroyed on return, so the caller never gets one that is
    // not running.
    if (!source || !source->Start(VoicePcm(), G729::PcmBytes))
        return nullptr;
    return source;
}

std::unique_ptr<AudioSink> OpenSpeaker(const TPrefController& prefs)
{
    const QByteArray id = ChosenSpeaker(prefs);
    if (id.isEmpty())
        return nullptr;
    std::unique_ptr<AudioSink> sink = AvDevices::Provider().OpenAudioSink(id);
    if (!sink || !sink->Start(VoicePcm()))
        return nullptr;
    return sink;
}

std::unique_ptr<VideoSource> Camera(const TPrefController& prefs)
{
    const QByteArray id = ChosenCamera(prefs);
    return id.isEmpty() ? nullptr : AvDevices::Provider().OpenVideoSource(id);
}

} // namespace CallDevices
