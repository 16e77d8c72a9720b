#pragma once

// The devices of call tests: each client names its own microphone, speaker
// and camera in its preferences; microphones read a file or generate
// sound, speakers play into memory, cameras generate pictures.
#include "AvDeviceProvider.h"
#include "SyntheticSources.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QtEndian>
#include <cmath>

class CallTestDevices : public AvDeviceProvider
{
public:
    AvDeviceList AudioInputs() const override { return List(microphones.keys()); }
    AvDeviceList AudioOutputs() const override { return List(speakers); }
    AvDeviceList Cameras() const override { return List(cameras); }
    std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray& id) override
    {
        if (!microphones.contains(id))
            return nullptr;
        const QString file = microphones.value(id);
        if (file.isEmpty())
            return std::make_unique<SyntheticAudioSource>();
        return std::make_unique<FileAudioSource>(file);
    }
    std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) override
    {
        if (!speakers.contains(id))
            return nullptr;
        auto sink = std::make_unique<MemoryAudioSink>();
        opened[id] = sink.get();
        return sink;
    }
    std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray& id) override
    {
        return cameras.contains(id) ? std::make_unique<SyntheticVideoSource>() : nullptr;
    }
    // The speaker last opened under the id, while it is open.
    MemoryAudioSink* Speaker(const QByteArray& id) const { return opened.value(id).data(); }

    // Id → file of speech (empty: the generated sweep).
    QHash<QByteArray, QString> microphones;
    QList<QByteArray> speakers;
    QList<QByteArray> cameras;
    QHash<QByteArray, QPointer<MemoryAudioSink>> opened;

private:
    static AvDeviceList List(const QList<QByteArray>& ids)
    {
        AvDeviceList list;
        for (const QByteArray& id : ids)
            list.append({id, QString::fromLatin1(id)});
        return list;
    }
};

inline QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Spoken words as 8 kHz 16-bit mono WAVE, after `leadMs` of silence.
inline bool SpeakToWave(const QString& text, const QString& path, int leadMs)
{
    const QString raw = path + QStringLiteral(".raw.wav");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, text}) != 0)
        return false;
    return QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
                                                     QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("pad"),
                                                     QString::number(leadMs / 1000.0)}) == 0;
}

// The loudness of 16-bit mono sound in 20 ms steps.
inline std::vector<double> Envelope(const QByteArray& pcm)
{
    constexpr int step = 160;
    std::vector<double> envelope;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    for (qsizetype start = 0; start + step <= count; start += step) {
        double energy = 0;
        for (int i = 0; i < step; ++i)
            energy += double(samples[start + i]) * samples[start + i];
        envelope.push_back(std::sqrt(energy / step));
    }
    return envelope;
}

// The best normalised correlation of the two envelopes when one is moved
// against the other by up to `maxLag` steps either way (over the steps
// they share).
inline double BestEnvelopeCorrelation(const std::vector<double>& a, const std::vector<double>& b, int maxLag)
{
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        // a[i] against b[i + lag]
        const qsizetype from = std::max(0, -lag);
        const qsizetype to = std::min<qsizetype>(qsizetype(a.size()), qsizetype(b.size()) - lag);
        const qsizetype n = to - from;
        if (n < 25 || n < qsizetype(std::min(a.size(), b.size())) / 2)
            continue;
        double ma = 0, mb = 0;
        for (qsizetype i = from; i < to; ++i) {
            ma += a[i];
            mb += b[i + lag];
        }
        ma /= n;
        mb /= n;
        double sab = 0, saa = 0, sbb = 0;
        for (qsizetype i = from; i < to; ++i) {
            sab += (a[i] - ma) * (b[i + lag] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i + lag] - mb) * (b[i + lag] - mb);
        }
        if (saa > 0 && sbb > 0)
            best = std::max(best, sab / std::sqrt(saa * sbb));
    }
    return best;
}
