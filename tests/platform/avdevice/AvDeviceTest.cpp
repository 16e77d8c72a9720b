/*
 * Exercises the audio and video pieces that can be tested without a real device: peak metering,
 * choosing a device from a list, reading PCM files, the synthetic sources and the in-memory sink.
 * The pure functions are driven by tables of cases whose names become the test names. The sources
 * and the sink are started and then watched through their signals while qWaitFor runs the event
 * loop, with a limit of ten seconds so that a stalled one fails instead of hanging.
 */
#include "AvDeviceInfo.h"
#include "PcmFormat.h"
#include "SyntheticSources.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray Samples16(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values) {
        char at[2];
        qToLittleEndian<qint16>(qint16(value), at);
        bytes.append(at, 2);
    }
    return bytes;
}

QByteArray Samples8(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// The expected peaks are raw sample values with their sign, not magnitudes, and a mono buffer
// reports its one peak on both sides. Silence is 0 for 16-bit samples but 128, the middle, for
// 8-bit ones.
struct PeakCase
{
    const char* name;
    PcmFormat format;
    QByteArray buffer;
    int left;
    int right;
};

class Peaks : public ::testing::TestWithParam<PeakCase> {};

// The sample farthest from silence wins, and on a tie the earlier one stays: 5, 32767, -32767
// gives 32767. Stereo samples alternate, so 10, -20, -300, 40 is left 10, -300 and right -20, 40,
// with peaks -300 and 40. In 8-bit mono, 128, 140, 20, 200 lie 0, 12, 108 and 72 from the middle,
// so 20 wins.
TEST_P(Peaks, LoudestSamplePerChannel)
{
    const PeakCase& c = GetParam();
    const PcmPeak peak = MeasurePeak(c.format, c.buffer);
    EXPECT_EQ(peak.Left, c.left);
    EXPECT_EQ(peak.Right, c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Pcm, Peaks,
    ::testing::Values(PeakCase{"mono16_negative_wins", VoicePcm(), Samples16({100, -3000, 2999, 0}), -3000, -3000},
                      PeakCase{"mono16_positive", VoicePcm(), Samples16({5, 32767, -32767}), 32767, 32767},
                      PeakCase{"mono16_empty", VoicePcm(), QByteArray(), 0, 0},
                      PeakCase{"mono16_odd_byte_ignored", VoicePcm(), Samples16({7}) + QByteArray(1, '\x7f'), 7, 7},
                      PeakCase{"stereo16", PcmFormat{8000, 2, 16}, Samples16({10, -20, -300, 40}), -300, 40},
                      PeakCase{"mono8_farthest_from_middle", Pcm8Bit(), Samples8({128, 140, 20, 200}), 20, 20},
                      PeakCase{"mono8_silence", Pcm8Bit(), Samples8({128, 128}), 128, 128},
                      PeakCase{"stereo8", PcmFormat{8000, 2, 8}, Samples8({130, 250, 0, 128}), 0, 250}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolveCase
{
    const char* name;
    int index;
    QByteArray id;
    int expected;
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

// A known id beats the index: "usb.b" is found at 1 although the index says 0. An empty or
// vanished id falls back to the index, which must lie inside the list; index 3 of three devices
// gives -1, and -1 stays -1.
TEST_P(Resolve, IdBeforeIndex)
{
    const AvDeviceList devices{{"alsa.a", QStringLiteral("A")}, {"usb.b", QStringLiteral("B")},
                               {"hdmi.c", QStringLiteral("C")}};
    const ResolveCase& c = GetParam();
    EXPECT_EQ(ResolveDevice(devices, c.index, c.id), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, Resolve,
                         ::testing::Values(ResolveCase{"id_found_after_reorder", 0, "usb.b", 1},
                                           ResolveCase{"index_without_id", 2, {}, 2},
                                           ResolveCase{"gone_id_falls_back_to_index", 0, "gone", 0},
                                           ResolveCase{"none", -1, {}, -1},
                                           ResolveCase{"none_with_gone_id", -1, "gone", -1},
                                           ResolveCase{"index_beyond_list", 3, {}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a wave file in memory with a 16-byte format chunk. The cut is taken off the end after the
// sizes are written, so cutting 10 from 160 data bytes leaves a header that still promises 160
// with 150 present.
QByteArray Wave(quint16 tag, quint16 channels, quint32 rate, quint16 bits, const QByteArray& data, int cut = 0)
{
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(tag, fmt.data());
    qToLittleEndian<quint16>(channels, fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, fmt.data() + 8);
    qToLittleEndian<quint16>(channels * bits / 8, fmt.data() + 12);
    qToLittleEndian<quint16>(bits, fmt.data() + 14);
    auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray out(id, 4);
        char size[4];
        qToLittleEndian<quint32>(quint32(body.size()), size);
        return out + QByteArray(size, 4) + body;
    };
    QByteArray riff = "WAVE" + chunk("fmt ", fmt) + chunk("data", data);
    char size[4];
    // The RIFF size counts what follows it, "WAVE" included: 160 data bytes give 4 + 24 + 168 =
    // 196.
    qToLittleEndian<quint32>(quint32(riff.size()), size);
    QByteArray file = "RIFF" + QByteArray(size, 4) + riff;
    file.chop(cut);
    return file;
}

struct PcmFileCase
{
    const char* name;
    QByteArray file;
    bool ok;
    PcmFormat format;
    int dataBytes;
};

class PcmFiles : public ::testing::TestWithParam<PcmFileCase> {};

TEST_P(PcmFiles, ReadOrRefused)
{
    const PcmFileCase& c = GetParam();
    PcmFormat format;
    QByteArray data;
    // The format passed in serves bytes that have no header; the wave_8bit row shows that a
    // header's own format takes precedence over it.
    ASSERT_EQ(FileAudioSource::ReadPcm(c.file, VoicePcm(), &format, &data), c.ok);
    if (c.ok) {
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(data.size(), c.dataBytes);
    }
}

// The three-channel row holds 6 bytes, exactly one 16-bit sample for each channel, so its refusal
// comes from the channel count and not from a broken length.
INSTANTIATE_TEST_SUITE_P(
    Files, PcmFiles,
    ::testing::Values(PcmFileCase{"raw_bytes_take_the_given_format", QByteArray(320, 'x'), true, VoicePcm(), 320},
                      PcmFileCase{"wave_16bit", Wave(1, 1, 8000, 16, QByteArray(160, '\0')), true, VoicePcm(), 160},
                      PcmFileCase{"wave_8bit", Wave(1, 1, 8000, 8, QByteArray(80, '\x80')), true, Pcm8Bit(), 80},
                      PcmFileCase{"gsm_tag_refused", Wave(49, 1, 8000, 0, QByteArray(65, '\0')), false, {}, 0},
                      PcmFileCase{"cut_short_refused", Wave(1, 1, 8000, 16, QByteArray(160, '\0'), 10), false, {}, 0},
                      PcmFileCase{"three_channels_refused", Wave(1, 3, 8000, 16, QByteArray(6, '\0')), false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase
{
    const char* name;
    QSize size;
    int rate;
};

class SyntheticFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SyntheticFrames, NumberedBottomUpFramesAtTheirRate)
{
    const FrameCase& c = GetParam();
    SyntheticVideoSource source;
    QList<VideoFrame> frames;
    QObject::connect(&source, &VideoSource::FrameReady, [&](const VideoFrame& frame) { frames.append(frame); });
    ASSERT_TRUE(source.Start(c.size, c.rate));
    EXPECT_EQ(source.FrameSize(), c.size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 5; }, 10000));
    source.Stop();
    EXPECT_FALSE(source.Active());
    // A reader running late (a busy machine) gets the newest frames only,
    // as from a camera: numbers may skip, but never repeat or go back, and
    // each frame's time is its number's place on the rate.
    int previous = -1;
    for (const VideoFrame& frame : frames) {
        EXPECT_EQ(frame.Width, c.size.width());
        EXPECT_EQ(frame.Height, c.size.height());
        EXPECT_EQ(frame.Bgr.size(), c.size.width() * c.size.height() * 3);
        const int n = SyntheticVideoSource::FrameNumber(frame);
        EXPECT_GT(n, previous);
        // The division comes first and drops the remainder: at 15 a second a frame lasts 66666
        // microseconds, so frame 3 is at 199998, not 200000. Multiplying first would give other
        // times.
        EXPECT_EQ(frame.TimeUs, qint64(n) * (1000000 / c.rate));
        previous = n;
    }
    // Bottom-up: the white mark of bit 15 of frame 0x8000 lies in the last rows.
    const VideoFrame marked = SyntheticVideoSource::Frame(c.size, 0x8000);
    // Offset of the first pixel of the last row in memory, which is the top row of the picture:
    // 119 * 160 * 3 = 57120 for 160x120.
    const qsizetype lastRow = qsizetype(c.size.height() - 1) * c.size.width() * 3;
    EXPECT_EQ(uchar(marked.Bgr[lastRow]), 255);
    EXPECT_EQ(uchar(marked.Bgr[0]) == 255 && uchar(marked.Bgr[1]) == 255 && uchar(marked.Bgr[2]) == 255, false);
    EXPECT_EQ(SyntheticVideoSource::FrameNumber(marked), 0x8000);
}

INSTANTIATE_TEST_SUITE_P(Video, SyntheticFrames,
                         ::testing::Values(FrameCase{"recorder_160x120_15fps", {160, 120}, 15},
                                           FrameCase{"call_352x288_15fps", {352, 288}, 15},
                                           FrameCase{"large_320x240_25fps", {320, 240}, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader a frame late gets every frame; one much later gets the newest
// only, as from a camera: catching up on each would only make it later still.
TEST(SyntheticVideoSource, AReaderTooLateGetsTheNewestFrameOnly)
{
    struct Case
    {
        const char* name;
        unsigned long lateMs;  // the reader's time for the first frame, at 15 a second
        // At 15 a second a frame is due about every 67 ms. After 70 ms frame 1 is due but frame 2,
        // at 133 ms, is not, so the number must be exactly 1. After 1000 ms about fifteen have
        // passed; 14 leaves one frame of slack, and the wide upper bound allows for a slow
        // machine.
        qint64 atLeast, atMost;  // the number of the next frame
    } const cases[] = {
        {"a frame late", 70, 1, 1},
        {"fifteen frames late", 1000, 14, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticVideoSource source;
        QList<qint64> numbers;
        // A lambda connected without a context object runs directly inside the emit, so the sleep
        // holds up the source itself. It sleeps for the first frame only; the second one then
        // shows what was skipped.
        QObject::connect(&source, &VideoSource::FrameReady, [&](const VideoFrame& frame) {
            numbers.append(SyntheticVideoSource::FrameNumber(frame));
            if (numbers.size() == 1)
                QThread::msleep(c.lateMs);
        });
        ASSERT_TRUE(source.Start({160, 120}, 15));
        ASSERT_TRUE(QTest::qWaitFor([&] { return numbers.size() >= 2; }, 10000));
        source.Stop();
        EXPECT_EQ(numbers[0], 0);
        EXPECT_GE(numbers[1], c.atLeast);
        EXPECT_LE(numbers[1], c.atMost);
    }
}

TEST(SyntheticVideoSource, RefusesEmptySizeAndRate)
{
    SyntheticVideoSource source;
    EXPECT_FALSE(source.Start({0, 120}, 15));
    EXPECT_FALSE(source.Start({160, 120}, 0));
    // The buffer has the right size, 8 * 8 * 3 = 192 bytes, but carries no readable number. That
    // is reported as -1 because 0 is the number of a real first frame.
    EXPECT_EQ(SyntheticVideoSource::FrameNumber(VideoFrame{8, 8, QByteArray(192, '\0'), 0}), -1);
}

TEST(MemoryAudioSink, PlaysQueuedBuffersInOrderAtRealTime)
{
    MemoryAudioSink sink;
    ASSERT_TRUE(sink.Start(VoicePcm()));
    QSignalSpy done(&sink, &AudioSink::BufferDone);
    // Each buffer has its own letter, so the played bytes reveal a wrong order. 160 bytes are 80
    // samples or 10 ms, so the five make the 400 samples expected at the end.
    for (int n = 0; n < 5; ++n)
        sink.Queue(QByteArray(160, char('a' + n)));
    EXPECT_EQ(sink.QueuedBuffers(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 5; }, 10000));
    EXPECT_EQ(sink.QueuedBuffers(), 0);
    EXPECT_EQ(sink.Played(), QByteArray(160, 'a') + QByteArray(160, 'b') + QByteArray(160, 'c') + QByteArray(160, 'd') +
                                 QByteArray(160, 'e'));
    EXPECT_EQ(sink.PositionSamples(), 400);
}

TEST(SyntheticAudioSource, DeliversWholeBuffersOfTheSweep)
{
    SyntheticAudioSource source;
    QList<QByteArray> buffers;
    QObject::connect(&source, &AudioSource::BufferReady, [&](const QByteArray& buffer) { buffers.append(buffer); });
    EXPECT_FALSE(source.Start(VoicePcm(), 161));  // not whole samples
    ASSERT_TRUE(source.Start(VoicePcm(), 160));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffers.size() >= 3; }, 10000));
    source.Stop();
    for (const QByteArray& buffer : buffers)
        EXPECT_EQ(buffer.size(), 160);
    // The position must agree with what was delivered: 160 bytes are 80 samples of 16 bits for
    // each buffer received.
    EXPECT_EQ(source.PositionSamples(), 80 * buffers.size());
    // Byte offset 2 is the second sample, which has index 1 in the sweep; the sweep's value is
    // scaled by 32767 and rounded to 16 bits.
    EXPECT_EQ(qFromLittleEndian<qint16>(buffers[0].constData() + 2),
              qint16(qRound(SyntheticAudioSource::Sweep(1, 8000) * 32767)));
}

} // namespace
