#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class AudioSink;
class AudioSource;
class TPrefController;
class VideoSource;

// The devices a call opens: those the user chose in the preferences
// (by id first, then by index), from the process's device provider.
namespace CallDevices {

QByteArray ChosenMicrophone(const TPrefController& prefs);
QByteArray ChosenSpeaker(const TPrefController& prefs);
QByteArray ChosenCamera(const TPrefController& prefs);

// Nullptr when the device is missing or does not open in 8 kHz 16-bit mono
// (buffers of 160 bytes for the microphone).
std::unique_ptr<AudioSource> OpenMicrophone(const TPrefController& prefs);
std::unique_ptr<AudioSink> OpenSpeaker(const TPrefController& prefs);
// Not started yet.
std::unique_ptr<VideoSource> Camera(const TPrefController& prefs);

} // namespace CallDevices
