// A voice call between two clients on Prosody through the sound devices a
// user has: Qt Multimedia on a PulseAudio server of the test's own. Speech
// played into the sink behind Alice's microphone comes out of Bob's
// speaker sink, whose monitor the test records.
#include "CallProsodyFixture.h"

#include "AudioSink.h"
#include "CallTexts.h"
#include "PulseAudioServer.h"
#include "SharedFixture.h"

#include <QProcess>
#include <numeric>

namespace {

const QString AliceMicSink = QStringLiteral("zarn_alice_mic");
const QString AliceSpeaker = QStringLiteral("zarn_alice_spk");
const QString BobSpeaker = QStringLiteral("zarn_bob_spk");

struct Pulse
{
    PulseAudioServer server{{AliceMicSink, AliceSpeaker, BobSpeaker}};
    Pulse() { server.Export(); }
};

class PulseCalls : public CallsOnProsody
{
protected:
    void ChooseDevices() override
    {
        ASSERT_TRUE(SharedFixture<Pulse>::Get().server.Started());
        AvDevices::SetProvider(nullptr);
        Choose(*alice, AvDevicePref::WavInDriver, PulseAudioServer::Capture(AliceMicSink).toUtf8());
        Choose(*alice, AvDevicePref::WavOutDriver, AliceSpeaker.toUtf8());
        Choose(*alice, AvDevicePref::CamDriver, QByteArray());
        Choose(*bob, AvDevicePref::WavInDriver, QByteArray());
        Choose(*bob, AvDevicePref::WavOutDriver, BobSpeaker.toUtf8());
        Choose(*bob, AvDevicePref::CamDriver, QByteArray());
    }
};

// Means of `steps` steps at a time.
std::vector<double> Pooled(const std::vector<double>& envelope, size_t steps)
{
    std::vector<double> pooled;
    for (size_t at = 0; at + steps <= envelope.size(); at += steps)
        pooled.push_back(std::accumulate(envelope.begin() + qint64(at), envelope.begin() + qint64(at + steps), 0.0) / double(steps));
    return pooled;
}

// The envelope from a little before its first loud step on.
std::vector<double> FromFirstSound(const std::vector<double>& envelope)
{
    const double loud = *std::max_element(envelope.begin(), envelope.end()) / 4;
    size_t at = 0;
    while (at < envelope.size() && envelope[at] < loud)
        ++at;
    at = at > 10 ? at - 10 : 0;
    return {envelope.begin() + qint64(at), envelope.end()};
}

TEST_F(PulseCalls, SpeechIntoOneMicrophoneComesOutOfTheOtherSpeaker)
{
    const QString speech = root.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(SpeakToWave(QStringLiteral("one two three four five six seven eight nine ten"), speech, 0));
    PcmFormat format;
    QByteArray sent;
    ASSERT_TRUE(FileAudioSource::ReadPcm(ReadWholeFile(speech), VoicePcm(), &format, &sent));

    QProcess recorder;
    QByteArray heard;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] { heard += recorder.readAllStandardOutput(); });
    recorder.start(QStringLiteral("pacat"),
                   {QStringLiteral("--record"), QStringLiteral("--raw"), QStringLiteral("--device=") + PulseAudioServer::Monitor(BobSpeaker),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(10000));

    StartVoice();
    EXPECT_TRUE(Toasted(CallText::AudioInputFailed)) << ToastText().toStdString();
    ASSERT_TRUE(CallA().Voice().Microphone());
    ASSERT_TRUE(CallB().Voice().Speaker());

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + AliceMicSink, speech});
    ASSERT_TRUE(player.waitForStarted(10000));
    const qsizetype startedAt = heard.size();
    ASSERT_TRUE(Await([&] { return player.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    // What was said, plus a second for the way through both clients.
    ASSERT_TRUE(Await([&] { return heard.size() >= startedAt + sent.size() + 16000; }, 60000)) << heard.size();
    recorder.kill();
    recorder.waitForFinished(5000);

    // The speaker plays messages as they come and the transport keeps only
    // the newest message: a burst from the sound server loses some speech
    // and a late message leaves a gap, so the sound heard is a stretched
    // copy with holes. The words still come through: most of their length
    // is played, as loud as they were said, and the loudness over 100 ms
    // follows what was said (the provider test measures the codec's own
    // fidelity without these devices).
    EXPECT_GT(CallB().Voice().Speaker()->PositionSamples(), sent.size() / 2 / 2);
    const std::vector<double> said = Pooled(FromFirstSound(Envelope(sent)), 5);
    const std::vector<double> came = Pooled(FromFirstSound(Envelope(heard.mid(startedAt))), 5);
    const double saidPeak = *std::max_element(said.begin(), said.end());
    const double camePeak = *std::max_element(came.begin(), came.end());
    EXPECT_GT(camePeak, saidPeak / 4);
    EXPECT_LT(camePeak, saidPeak * 4);
    const double correlation = BestEnvelopeCorrelation(said, came, 10);
    RecordProperty("envelope_correlation", std::to_string(correlation));
    EXPECT_GT(correlation, 0.2);

    Press(chatA->AudioButton());
    EXPECT_FALSE(CallA().Voice().Active());
    ASSERT_TRUE(Await([&] { return !CallB().Voice().Active(); }, 60000));
    EXPECT_FALSE(chatB->AudioButton()->isChecked());
}

} // namespace
