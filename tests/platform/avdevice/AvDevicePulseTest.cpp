// The Qt Multimedia devices and the device volumes on a PulseAudio server
// of the test's own: what is played into a null sink is recorded from its
// monitor and must match what was played.
#include "PulseAudioServer.h"
#include "PulseVolume.h"
#include "QtAvDeviceProvider.h"
#include "SharedFixture.h"
#include "SyntheticSources.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString Speaker = QStringLiteral("zarn_speaker");

struct Pulse
{
    PulseAudioServer server;
    Pulse() { server.Export(); }
};

PulseAudioServer& Server()
{
    PulseAudioServer& server = SharedFixture<Pulse>::Get().server;
    if (!server.Started())
        ADD_FAILURE() << server.Log().toStdString();
    return server;
}

std::vector<double> ToSamples(const QByteArray& pcm)
{
    std::vector<double> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return out;
}

// The best normalised correlation of `played` against `recorded` over every
// lag at which it lies wholly inside the recording.
double BestCorrelation(const std::vector<double>& played, const std::vector<double>& recorded)
{
    double playedEnergy = 0;
    for (double v : played)
        playedEnergy += v * v;
    double best = 0;
    for (size_t lag = 0; lag + played.size() <= recorded.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            dot += played[i] * recorded[lag + i];
            energy += recorded[lag + i] * recorded[lag + i];
        }
        if (energy > 0)
            best = std::max(best, dot / std::sqrt(playedEnergy * energy));
    }
    return best;
}

// Spoken words from espeak-ng, as 8 kHz mono 16-bit.
QString SpeechFile(const QTemporaryDir& dir)
{
    const QString raw = dir.filePath(QStringLiteral("speech22k.wav"));
    const QString out = dir.filePath(QStringLiteral("speech.wav"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, QStringLiteral("testing one two three, the voice goes round the loop")}) != 0)
        return {};
    if (QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                                                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out}) != 0)
        return {};
    return out;
}

bool Listed(const AvDeviceList& devices, const QString& id)
{
    for (const AvDeviceInfo& device : devices)
        if (device.Id == id.toUtf8())
            return true;
    return false;
}

TEST(QtAvDevices, ListsTheNullSinksAndTheirMonitors)
{
    ASSERT_TRUE(Server().Started());
    QtAvDeviceProvider devices;
    EXPECT_TRUE(Listed(devices.AudioOutputs(), Speaker));
    EXPECT_TRUE(Listed(devices.AudioOutputs(), QStringLiteral("zarn_mic")));
    EXPECT_TRUE(Listed(devices.AudioInputs(), PulseAudioServer::Capture(Speaker)));
    EXPECT_EQ(devices.OpenAudioSink("no_such_sink"), nullptr);
    EXPECT_EQ(devices.OpenAudioSource("no_such_source"), nullptr);
    EXPECT_EQ(devices.OpenVideoSource("no_such_camera"), nullptr);
}

enum class Feed { Sweep, Speech };

struct LoopCase
{
    const char* name;
    Feed feed;
};

class SoundLoop : public ::testing::TestWithParam<LoopCase> {};

// source → speaker sink → its monitor → capture source: the recording
// holds what was played.
TEST_P(SoundLoop, MonitorRecordsWhatTheSinkPlays)
{
    ASSERT_TRUE(Server().Started());
    QTemporaryDir dir;
    std::unique_ptr<AudioSource> feed;
    if (GetParam().feed == Feed::Sweep) {
        feed = std::make_unique<SyntheticAudioSource>();
    } else {
        const QString file = SpeechFile(dir);
        ASSERT_FALSE(file.isEmpty());
        feed = std::make_unique<FileAudioSource>(file);
    }
    QtAvDeviceProvider devices;
    std::unique_ptr<AudioSink> speaker = devices.OpenAudioSink(Speaker.toUtf8());
    std::unique_ptr<AudioSource> monitor = devices.OpenAudioSource(PulseAudioServer::Capture(Speaker).toUtf8());
    ASSERT_TRUE(speaker && monitor);

    QByteArray played, recorded;
    int done = 0;
    constexpr qsizetype Wanted = 8000 * 2 * 3 / 2;  // 1.5 s, or the whole file when shorter
    QObject::connect(speaker.get(), &AudioSink::BufferDone, [&] { ++done; });
    QObject::connect(monitor.get(), &AudioSource::BufferReady, [&](const QByteArray& b) { recorded += b; });
    QObject::connect(feed.get(), &AudioSource::BufferReady, [&](const QByteArray& b) {
        if (played.size() < Wanted) {
            played += b;
            speaker->Queue(b);
        }
    });
    ASSERT_TRUE(speaker->Start(VoicePcm()));
    ASSERT_TRUE(monitor->Start(VoicePcm(), 160));
    ASSERT_TRUE(feed->Start(VoicePcm(), 160));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (played.size() >= Wanted || !feed->Active()) && done == played.size() / 160; },
                                20000))
        << done;
    // Half a second more of recording holds the tail that was still on its way.
    const qsizetype tail = recorded.size() + 8000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.size() >= tail; }, 10000));
    feed->Stop();
    monitor->Stop();
    speaker->Stop();
    EXPECT_EQ(speaker->QueuedBuffers(), 0);
    EXPECT_GT(monitor->PositionSamples(), 0);

    // What was played, found in the recording piece by piece: a busy machine
    // may starve the real-time loop for a moment, and the silence the server
    // plays then sits inside the recording, so the pieces are short and
    // nearly all of them, not each, must be found.
    const std::vector<double> all = ToSamples(played);
    const std::vector<double> heard = ToSamples(recorded);
    constexpr size_t Piece = 800;  // 100 ms
    int pieces = 0, found = 0;
    for (size_t at = 2000; at + Piece + 2000 <= all.size(); at += Piece) {
        const std::vector<double> probe(all.begin() + qsizetype(at), all.begin() + qsizetype(at + Piece));
        if (std::all_of(probe.begin(), probe.end(), [](double v) { return std::abs(v) < 64; }))
            continue;  // a pause of the speech says nothing
        ++pieces;
        if (BestCorrelation(probe, heard) > 0.95)
            ++found;
    }
    ASSERT_GE(pieces, 3);
    EXPECT_GE(found * 10, pieces * 8) << found << " of " << pieces << " pieces found";
}

INSTANTIATE_TEST_SUITE_P(Pulse, SoundLoop,
                         ::testing::Values(LoopCase{"sweep", Feed::Sweep}, LoopCase{"speech", Feed::Speech}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtAudioSink, ReportsEachQueuedBufferPlayedInOrder)
{
    ASSERT_TRUE(Server().Started());
    QtAvDeviceProvider devices;
    std::unique_ptr<AudioSink> speaker = devices.OpenAudioSink(Speaker.toUtf8());
    ASSERT_TRUE(speaker);
    ASSERT_TRUE(speaker->Start(VoicePcm()));
    QSignalSpy done(speaker.get(), &AudioSink::BufferDone);
    for (int n = 0; n < 10; ++n)
        speaker->Queue(QByteArray(960, '\0'));  // 60 ms each
    EXPECT_GT(speaker->QueuedBuffers(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 10; }, 10000)) << done.size();
    EXPECT_EQ(speaker->QueuedBuffers(), 0);
    EXPECT_GE(speaker->PositionSamples(), 4000);
    speaker->Stop();
}

int PactlPercent(const QByteArray& output)
{
    // "Volume: mono: 32768 /  50% / -18.06 dB"
    const int slash = output.indexOf('/');
    const int percent = output.indexOf('%', slash);
    return slash < 0 || percent < 0 ? -1 : output.mid(slash + 1, percent - slash - 1).trimmed().toInt();
}

TEST(PulseVolume, ChangesFromOutsideAndOwnArriveAsNotices)
{
    ASSERT_TRUE(Server().Started());
    PulseVolume mixer;
    ASSERT_TRUE(mixer.Open());
    const MixerControl speaker = mixer.FindControl(MixerControl::Kind::Sink, Speaker.toUtf8());
    const MixerControl microphone =
        mixer.FindControl(MixerControl::Kind::Source, PulseAudioServer::Capture(Speaker).toUtf8());
    ASSERT_TRUE(speaker.Valid);
    ASSERT_TRUE(microphone.Valid);
    EXPECT_FALSE(mixer.FindControl(MixerControl::Kind::Sink, "no_such_sink").Valid);

    QList<std::pair<MixerControl, int>> notices;
    QObject::connect(&mixer, &PulseVolume::VolumeChanged,
                     [&](const MixerControl& control, int value) { notices.append({control, value}); });
    auto seen = [&](const MixerControl& control, int value) {
        return QTest::qWaitFor([&] {
            for (const auto& notice : notices)
                if (notice.first == control && std::abs(notice.second - value) <= 1)
                    return true;
            return false;
        }, 10000);
    };

    // Another program (pactl) turns the speaker to half.
    ASSERT_TRUE(Server().Pactl({QStringLiteral("set-sink-volume"), Speaker, QStringLiteral("50%")}));
    EXPECT_TRUE(seen(speaker, 32768));
    EXPECT_NEAR(mixer.Volume(speaker), 32768, 1);

    // This program turns it to a quarter, and the microphone down.
    ASSERT_TRUE(mixer.SetVolume(speaker, 16384));
    EXPECT_TRUE(seen(speaker, 16384));
    QByteArray reported;
    ASSERT_TRUE(Server().Pactl({QStringLiteral("get-sink-volume"), Speaker}, &reported));
    EXPECT_EQ(PactlPercent(reported), 25);
    ASSERT_TRUE(mixer.SetVolume(microphone, 20000));
    EXPECT_TRUE(seen(microphone, 20000));
    EXPECT_NEAR(mixer.Volume(microphone), 20000, 1);

    EXPECT_EQ(mixer.Volume(MixerControl{}), -1);
    EXPECT_FALSE(mixer.SetVolume(MixerControl{MixerControl::Kind::Sink, 999, true}, 1000));
    // Full volume again for the sound tests after this one.
    EXPECT_TRUE(mixer.SetVolume(speaker, 65535));
    EXPECT_TRUE(mixer.SetVolume(microphone, 65535));
}

} // namespace
