#include "TNotifySound.h"

#include <QFileInfo>
#include <QUrl>

#ifdef ZARN_HAVE_MULTIMEDIA
#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#endif

namespace {
TNotifySound* g_installed = nullptr;
}

void TNotifySound::Play(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
#ifdef ZARN_HAVE_MULTIMEDIA
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    // One effect per sound, freed when it has played; a newer notice does
    // not cut an earlier one short.
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setObjectName(TNotifySound::EffectName);
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
        else if (effect->status() == QSoundEffect::Ready)
            effect->play();
    });
    // Notification sounds are short: none is kept past a minute.
    QTimer::singleShot(60000, effect, &QObject::deleteLater);
    effect->setSource(QUrl::fromLocalFile(fileName));
#endif
}

TNotifySound& TNotifySound::Current()
{
    static TNotifySound plain;
    return g_installed ? *g_installed : plain;
}

void TNotifySound::Install(TNotifySound* sound)
{
    g_installed = sound;
}
