#pragma once

#include "ServerProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PulseAudio server of the test's own: its runtime folder, state and
// socket in a temporary folder, one null sink per name (each with its
// ".monitor" source and a capture source on it, so what is played into a
// sink can be recorded), no
// sound card, no D-Bus, no auto-exit. It runs under a time limit so that
// a crashed test cannot leave it behind, and stops when it goes.
//
// Export() points this process at it (PULSE_SERVER); do that before the
// first sound device is listed, as the sound libraries connect once.
class PulseAudioServer {
public:
    explicit PulseAudioServer(const QStringList& sinks = {QStringLiteral("zarn_speaker"), QStringLiteral("zarn_mic")});
    bool Started() const { return started_; }
    // "unix:" and the socket path.
    QString Address() const;
    void Export() const;
    static QString Monitor(const QString& sink) { return sink + QStringLiteral(".monitor"); }
    // A plain source fed from the sink's monitor ("<sink>_in"): sound
    // libraries that leave monitors out of their input lists see this one,
    // so a test's microphone can record what is played into the sink.
    static QString Capture(const QString& sink) { return sink + QStringLiteral("_in"); }

    // Runs pactl against this server; false when it fails.
    bool Pactl(const QStringList& arguments, QByteArray* output = nullptr) const;
    // Plays a file into a sink with paplay (blocking, bounded).
    bool Play(const QString& sink, const QString& file) const;
    QByteArray Log() { return process_.Output(); }

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    bool started_ = false;
};

// Points this process at a sound server that does not exist, so that no
// sound device is found (the machine without sound).
void ExportNoSoundServer();
