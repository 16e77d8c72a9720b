// The play-back of recordings: every kind of file this system writes plays
// to its end into a speaker in memory (compared with the source speech),
// video frames reach the display, and unreadable files fail cleanly.
#include "AvPlayerTestSupport.h"
#include "MediaFileError.h"
#include "TAvFilePlayback.h"
#include "TAvVideoView.h"
#include "RiffChunks.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace AvPlayerTest;

namespace {

// Playing runs at real time; a starved machine takes longer, and the
// wait ends with the file.
constexpr int PlayTimeoutMs = 120000;
constexpr int MaxLag = 400;

// The sample width is taken from the log, not assumed, so the same check serves a speaker fed
// 8-bit PCM and one fed 16-bit PCM.
double CorrelateWithSpeech(const SinkLog& log)
{
    return AvTest::Correlation(AvTest::Samples16(Speech()), Samples(log.played, log.format.BitsPerSample), MaxLag);
}

// One test's temporary folder, in-memory devices and player. The member order matters: scope is
// built from the address of devices, and destruction runs backwards, so the player goes first,
// then the scope, then the devices it refers to, and the folder last.
struct PlaybackRig
{
    PlaybackRig() : scope(&devices) {}
    // Starts the file and waits for its end.
    bool PlayToEnd(const QString& file, TAvVideoView* display = nullptr)
    {
        // The spy has to exist before Start so that no early signal is missed. The wait below
        // needs a Finished that arrives from the event loop after Start has returned.
        QSignalSpy finished(&playback, &TAvFilePlayback::Finished);
        // Each call adds another connection that lasts as long as the player, so progress counts
        // one per signal only for the first PlayToEnd on a rig.
        QObject::connect(&playback, &TAvFilePlayback::Progress, [this] { ++progress; });
        if (!playback.Start(file, display))
            return false;
        // The size check also rejects a play that reports its end twice before the wait returns.
        // An error thrown by Start is not caught here and reaches the test.
        return finished.wait(PlayTimeoutMs) && finished.size() == 1;
    }

    QTemporaryDir dir;
    MemoryDevices devices;
    DevicesScope scope;
    TAvFilePlayback playback;
    int progress = 0;
};

struct SoundCase
{
    const char* name;
    const char* file;
    TVoiceMode mode;
    int bits;             // of the PCM the speaker gets
    // The floor drops with the loss in the format: 0.95 for plain PCM, 0.8 and 0.7 for the two
    // compressed kinds.
    double minCorrelation;
};

// GoogleTest finds this overload by argument type and prints the case's name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.name;
}

const SoundCase kSound[] = {
    {"Pcm8Wav", "voice.wav", TVoiceMode::NoCompress, 8, 0.95},
    {"GsmWav", "voice.wav", TVoiceMode::Normal, 16, 0.8},
    {"G729Sqa", "voice.sqa", TVoiceMode::Mivo, 16, 0.7},
};

class SoundFiles : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFiles, PlayToTheEndIntoTheSpeaker)
{
    const SoundCase& c = GetParam();
    PlaybackRig rig;
    const QString file = WriteVoice(QDir(rig.dir.path()), QString::fromLatin1(c.file), c.mode);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(rig.PlayToEnd(file));
    EXPECT_FALSE(rig.playback.Playing());
    EXPECT_FALSE(rig.playback.IsVideo());
    EXPECT_EQ(rig.playback.TotalMs(), 2000);
    // The reported position may trail the end by one tick and a millisecond of rounding, so the
    // bound is 2000 - 1 - TickMs.
    EXPECT_GE(rig.playback.PlayedMs(), rig.playback.TotalMs() - 1 - TAvFilePlayback::TickMs);
    EXPECT_GT(rig.progress, 0);
    const SinkLog& log = *rig.devices.log;
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.format, (PcmFormat{8000, 1, c.bits}));
    // Two seconds of 8 kHz samples, give or take a codec's last frame.
    const qsizetype samples = log.played.size() * 8 / c.bits;
    // The log holds bytes, so 32000 bytes at 16 bits and 16000 bytes at 8 bits both give 16000
    // samples. The margin of 320 samples is 40 ms at 8 kHz.
    EXPECT_GE(samples, 16000 - 320);
    EXPECT_LE(samples, 16000 + 320);
    EXPECT_GT(CorrelateWithSpeech(log), c.minCorrelation);
}

// The lambda turns the case name into the test name's suffix, so names must be unique within the
// table and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, SoundFiles, testing::ValuesIn(kSound),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

struct VideoCase
{
    const char* name;
    TVideoMode mode;
    bool sound;
};

void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

// Between them the two rows take both branches of the sound check at the end of the test.
const VideoCase kVideo[] = {
    {"XvidWithGsmSound", TVideoMode::Xvid, true},
    {"RawWithoutSound", TVideoMode::Raw, false},
};

class VideoFiles : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoFiles, ShowEveryFrameAndPlayTheSound)
{
    const VideoCase& c = GetParam();
    PlaybackRig rig;
    const QString file = WriteVideo(QDir(rig.dir.path()), QStringLiteral("video.avi"), c.mode, c.sound);
    ASSERT_FALSE(file.isEmpty());
    TAvVideoView display;
    display.resize(160, 120);
    ASSERT_TRUE(rig.PlayToEnd(file, &display));
    EXPECT_TRUE(rig.playback.IsVideo());
    EXPECT_FALSE(rig.playback.Playing());
    // Every second camera frame was recorded.
    EXPECT_EQ(display.FramesShown(), CameraFrames / 2);
    EXPECT_EQ(display.Picture().size(), QSize(160, 120));
    EXPECT_GT(rig.playback.TotalMs(), 1500);
    // At least one Progress is expected for each frame shown.
    EXPECT_GE(rig.progress, CameraFrames / 2);
    // The last frame's time.
    EXPECT_GT(rig.playback.PlayedMs(), 1500);
    EXPECT_LE(rig.playback.PlayedMs(), rig.playback.TotalMs());
    const SinkLog& log = *rig.devices.log;
    if (c.sound) {
        EXPECT_EQ(log.format, VoicePcm());
        // This counts bytes of 16-bit samples: 2 * 15360 = 30720, which lets the sound fall 640
        // samples short of two full seconds.
        EXPECT_GE(log.played.size(), 2 * (16000 - 640));
        EXPECT_GT(CorrelateWithSpeech(log), 0.8);
    } else {
        // A file without a sound track must not start the speaker at all.
        EXPECT_EQ(log.starts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoFiles, testing::ValuesIn(kVideo),
                         [](const testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

// The last shown picture is the recorded frame (raw frames come back as
// they were written).
TEST(TAvFilePlayback, RawFramesReachTheDisplayAsRecorded)
{
    PlaybackRig rig;
    const QString file = WriteVideo(QDir(rig.dir.path()), QStringLiteral("raw.avi"), TVideoMode::Raw, false);
    TAvVideoView display;
    ASSERT_TRUE(rig.PlayToEnd(file, &display));
    // Recording keeps frames 0, 2, 4 and so on, so with an even CameraFrames the last one kept is
    // CameraFrames - 2; 30 camera frames would end at index 28.
    const VideoFrame last{160, 120, AvTest::Frame(CameraFrames - 2)};
    EXPECT_EQ(display.Picture(), TAvVideoView::ToImage(last));
}

// A missing speaker is reported by a false return, not by an exception, and only when sound is all
// the file has to offer.
TEST(TAvFilePlayback, WithoutASpeakerSoundFailsAndVideoPlaysSilently)
{
    PlaybackRig rig;
    rig.devices.speaker = false;
    const QDir dir(rig.dir.path());
    const QString voice = WriteVoice(dir, QStringLiteral("voice.wav"), TVoiceMode::Normal);
    QSignalSpy finished(&rig.playback, &TAvFilePlayback::Finished);
    EXPECT_FALSE(rig.playback.Start(voice, nullptr));
    EXPECT_FALSE(rig.playback.Playing());
    // A refused Start emits no Finished, so a caller has to act on the return value.
    EXPECT_EQ(finished.size(), 0);

    const QString video = WriteVideo(dir, QStringLiteral("video.avi"), TVideoMode::Xvid, true);
    TAvVideoView display;
    ASSERT_TRUE(rig.PlayToEnd(video, &display));
    EXPECT_EQ(display.FramesShown(), CameraFrames / 2);
}

// A speaker chosen as "无" in the preferences is no speaker.
TEST(TAvFilePlayback, TheChosenSpeakerIsUsed)
{
    PlaybackRig rig;
    const QString voice = WriteVoice(QDir(rig.dir.path()), QStringLiteral("voice.wav"), TVoiceMode::NoCompress);
    // The rig's speaker is still present here; the refusal comes from the choice alone. The same
    // player then accepts a new choice at its next Start.
    rig.playback.SetSpeaker(TAvDeviceChoice{-1, {}});
    EXPECT_FALSE(rig.playback.Start(voice, nullptr));
    rig.playback.SetSpeaker(TAvDeviceChoice{5, MemoryDevices::SpeakerId});
    EXPECT_TRUE(rig.playback.Start(voice, nullptr));
    EXPECT_TRUE(rig.playback.Playing());
    rig.playback.Stop();
}

TEST(TAvFilePlayback, StopEndsAtOnceAndTwiceIsHarmless)
{
    PlaybackRig rig;
    const QString voice = WriteVoice(QDir(rig.dir.path()), QStringLiteral("voice.sqa"), TVoiceMode::Mivo);
    QSignalSpy finished(&rig.playback, &TAvFilePlayback::Finished);
    QSignalSpy progress(&rig.playback, &TAvFilePlayback::Progress);
    ASSERT_TRUE(rig.playback.Start(voice, nullptr));
    // Waiting for the first Progress makes sure Stop interrupts a play that is already under way.
    ASSERT_TRUE(progress.wait(5000));
    rig.playback.Stop();
    EXPECT_FALSE(rig.playback.Playing());
    const int ticks = progress.size();
    rig.playback.Stop();
    // The speaker is closed: a new play opens it again.
    ASSERT_TRUE(rig.PlayToEnd(voice));
    // Two plays have been started by now, yet one start is expected, so the log must describe the
    // latest opening of the speaker alone.
    EXPECT_EQ(rig.devices.log->starts, 1);
    EXPECT_GT(progress.size(), ticks);
    // The single Finished belongs to the play that ran to its end; neither Stop call may emit one.
    EXPECT_EQ(finished.size(), 1);
}

struct BadFileCase
{
    const char* name;
    const char* file;
    QByteArray bytes;   // null: the file does not exist
    // A pointer, so that building the table reads no string that may not be constructed yet during
    // static initialisation; the text is read when the test runs.
    const QString* error;
};

void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

// A well-formed RIFF file whose only defect is the absent fmt chunk. The size field counts what
// follows it: 4 bytes of "WAVE", 8 of chunk header and 4 of data, 16 in all.
QByteArray WaveWithoutFmt()
{
    QByteArray b("RIFF");
    Riff::Put32(b, 4 + 8 + 4);
    b.append("WAVE");
    Riff::AppendChunk(b, "data", QByteArray(4, '\x80'));
    return b;
}

// QByteArray() is null and leaves the file unwritten, which an empty but non-null array would not.
// The last row has the right form type at offset 8 and differs from a real AVI in the fourth
// letter of its signature.
const BadFileCase kBad[] = {
    {"MissingWave", "gone.wav", QByteArray(), &MediaFileText::CannotPlay},
    {"MissingAvi", "gone.avi", QByteArray(), &MediaFileText::CannotPlay},
    {"NotRiff", "text.wav", QByteArray("hello, this is no wave file at all"), &MediaFileText::Unrecognised},
    {"NoFmt", "nofmt.sqa", WaveWithoutFmt(), &MediaFileText::Unrecognised},
    {"AviNotRiff", "text.avi", QByteArray("RIFX....AVI LIST"), &MediaFileText::Unrecognised},
};

class BadFiles : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, RaiseThePlayersError)
{
    const BadFileCase& c = GetParam();
    PlaybackRig rig;
    const QString path = rig.dir.filePath(QString::fromLatin1(c.file));
    if (!c.bytes.isNull())
        WriteAll(path, c.bytes);
    try {
        rig.playback.Start(path, nullptr);
        // FAIL returns from the test, so a Start that merely returns false is also a failure here:
        // unreadable files have to throw.
        FAIL() << "no error";
    } catch (const EMediaFileError& e) {
        EXPECT_EQ(e.Message(), *c.error);
    }
    EXPECT_FALSE(rig.playback.Playing());
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// Recordings cut short or patched to lie in their headers: an error, or a
// play that runs without crashing until it ends or is stopped.
struct DamageCase
{
    const char* name;
    std::function<QString(const QDir&)> write;
    // Offsets of 32-bit fields set to all ones and to zero: sizes, rates,
    // lengths, the picture's width (not the frame timing, which a file may
    // stretch as far as it likes).
    QList<qsizetype> patches;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// The patches are absolute file offsets, so they depend on the header layout the writers produce;
// if that layout changes, they must be worked out again. Offset 4, present in every row, is the
// RIFF size.
const std::vector<DamageCase>& DamageCases()
{
    static const std::vector<DamageCase> cases = {
        {"GsmWav", [](const QDir& d) { return WriteVoice(d, QStringLiteral("gsm.wav"), TVoiceMode::Normal); },
         {4, 16, 24, 28, 40, 56}},
        {"G729Sqa", [](const QDir& d) { return WriteVoice(d, QStringLiteral("g729.sqa"), TVoiceMode::Mivo); },
         {4, 16, 28, 56}},
        {"XvidAvi", [](const QDir& d) { return WriteVideo(d, QStringLiteral("x.avi"), TVideoMode::Xvid, true); },
         {4, 32, 48, 64, 132, 140, 176}},
        {"RawAvi", [](const QDir& d) { return WriteVideo(d, QStringLiteral("r.avi"), TVideoMode::Raw, false); },
         {4, 132, 140, 176}},
    };
    return cases;
}

class DamagedFiles : public testing::TestWithParam<DamageCase> {};

// Each source yields four truncated copies plus two per patched offset: the GSM wave has six
// offsets, giving 4 + 6 * 2 = 16 variants. Refusal, an exception and a running play are all
// accepted outcomes.
TEST_P(DamagedFiles, FailOrPlayWithoutHarm)
{
    PlaybackRig rig;
    const QDir dir(rig.dir.path());
    const QString source = GetParam().write(dir);
    ASSERT_FALSE(source.isEmpty());
    const QByteArray whole = ReadAll(source);
    QList<QByteArray> damaged;
    for (qsizetype cut : {qsizetype(12), qsizetype(44), whole.size() / 3, whole.size() - 7})
        damaged << whole.left(cut);
    for (qsizetype at : GetParam().patches) {
        for (char fill : {char(0xFF), char(0)}) {
            // Starting from the whole file each time keeps the damage to one field per variant.
            QByteArray b = whole;
            for (int i = 0; i < 4; ++i)
                b[at + i] = fill;
            damaged << b;
        }
    }
    int variant = 0;
    for (const QByteArray& bytes : damaged) {
        // The suffix of the source is kept, giving names such as damaged0.wav, so a variant
        // differs from its source only in content.
        const QString path = dir.filePath(QStringLiteral("damaged%1.").arg(variant++) + QFileInfo(source).suffix());
        WriteAll(path, bytes);
        TAvVideoView display;
        QSignalSpy finished(&rig.playback, &TAvFilePlayback::Finished);
        QSignalSpy progress(&rig.playback, &TAvFilePlayback::Progress);
        try {
            // The loop below ends after eight waits of at most two seconds, so a header that
            // claims a huge length cannot hold the test up for more than about 16 seconds per
            // variant. A wait that times out is not a failure.
            if (rig.playback.Start(path, &display)) {
                // A few ticks or frames, or the end.
                for (int i = 0; i < 8 && finished.isEmpty() && rig.playback.Playing(); ++i)
                    progress.wait(2000);
            }
        } catch (const EMediaFileError& e) {
            EXPECT_TRUE(e.Message() == MediaFileText::CannotPlay || e.Message() == MediaFileText::Unrecognised);
        }
        // Stop runs whatever the outcome was, and before display goes out of scope, because the
        // player was given its address. It also leaves the shared player idle for the next
        // variant.
        rig.playback.Stop();
        EXPECT_FALSE(rig.playback.Playing());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFiles, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
