#pragma once

#include <QString>

// Plays the notification sounds. The installed implementation plays the
// file through the desktop's audio output, asynchronously; tests install a
// recorder.
class TNotifySound
{
public:
    virtual ~TNotifySound() = default;
    // Starts playing the wave file and returns at once; a missing file or
    // an absent audio output plays nothing, without a default sound.
    virtual void Play(const QString& fileName);

    // The object name of a sound still loading or playing (a child of the application).
    static inline const QString EffectName = QStringLiteral("notify-sound");

    static TNotifySound& Current();
    // Does not take ownership; nullptr returns to the built-in player.
    static void Install(TNotifySound* sound);
};
