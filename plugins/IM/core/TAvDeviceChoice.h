#pragma once

#include <QByteArray>
#include <QString>

class TPrefController;

// The media devices chosen by the user: the camera, the microphone and the
// speaker.
namespace AvDevicePref {
inline const QString CamDriver = QStringLiteral("CamDriver");
inline const QString WavInDriver = QStringLiteral("WavInDriver");
inline const QString WavOutDriver = QStringLiteral("WavOutDriver");
} // namespace AvDevicePref

// One chosen device as stored: its index in the system's list (-1 for
// none) under the preference's own key, and beside it, under the key +
// "Id", the device's id, because device lists are reordered as devices
// come and go.
struct TAvDeviceChoice
{
    int Index = -1;
    QByteArray Id;
};

TAvDeviceChoice ReadAvDeviceChoice(const TPrefController& prefs, const QString& key);
// Stores both values and saves the preferences file.
void WriteAvDeviceChoice(TPrefController& prefs, const QString& key, const TAvDeviceChoice& choice);
