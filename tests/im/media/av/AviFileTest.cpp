// Video messages: synthetic camera frames and espeak-ng speech recorded
// into ".avi" in each video mode, with and without sound; ffprobe's view of
// the headers, ffmpeg's decoding, our own play-back reading, and files that
// are cut short or lie.
#include "AviFileReader.h"
#include "AvTestSupport.h"
#include "MediaFileError.h"
#include "MediaFileKind.h"
#include "RiffChunks.h"
#include "VideoMessageWriter.h"
#include "VoiceCoding.h"
#include "XvidCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// Takes synthetic frames and speech through a whole recording and checks what can be read back
// against what went in. Record drives a TVideoMessageWriter from start to finish; the
// RecordedVideo cases then examine the finished file through TAviFileReader, ffprobe and ffmpeg.
// ForeignVideo changes the stream name to see the file's kind change, and DamagedVideo patches a
// fresh recording with one entry of Damages before opening it. The helpers share two fixed
// formats: pictures of 160 × 120 × 3 = 57,600 bytes with the bottom row first, and sound at 16
// bytes per millisecond.
constexpr int CameraFrames = 60; // four seconds at 15 frames per second

// Reverses the order of the rows, 480 bytes (160 × 3) each, and leaves the pixels within a row
// alone. It converts between the camera's bottom-up pictures and the top-down raw video that
// ffmpeg reads and writes; applied twice it gives the input back. The input must hold all 120
// rows.
QByteArray Flip(const QByteArray& bgr)
{
    QByteArray out(bgr.size(), Qt::Uninitialized);
    for (int y = 0; y < 120; ++y)
        std::memcpy(out.data() + y * 480, bgr.constData() + (119 - y) * 480, 480);
    return out;
}

// Records the test's frames and speech the way the recorder's devices hand
// them over: a frame every 66 ms, sound in 200 ms pieces between them.
bool Record(const QString& path, TVideoMode mode, bool sound, TVideoMessageWriter& writer)
{
    // The writer belongs to the caller, so its counters and frame duration can still be read after
    // Finish.
    if (!writer.Start(path, mode, sound))
        return false;
    const QByteArray& speech = AvTest::Speech();
    qsizetype fed = 0;
    for (int i = 0; i < CameraFrames; ++i) {
        const quint32 ms = quint32(i * 1000 / 15);
        if (!writer.AddCameraFrame(AvTest::Frame(i), ms))
            return false;
        // Keeps the sound level with the picture's clock: 3200 bytes are 200 ms. At 66 ms the
        // clock stands at 1056 bytes, so the first piece goes in; at 133 and 200 ms the 3200 bytes
        // fed still suffice; at 266 ms (4256) the second follows. The last piece may be shorter,
        // as mid() stops at the end of the speech.
        while (sound && fed < qsizetype(ms) * 16 && fed < speech.size()) {
            writer.AddSound(speech.mid(fed, 3200));
            fed += 3200;
        }
    }
    return writer.Finish();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so a shortened recording replaces the longer one completely,
// with no old tail left behind.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// One recording to make and what the finished file must show.
struct AviCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    TVideoMode mode;
    bool sound;
    // The codec_name that ffprobe reports for the video stream.
    const char* codec;
    // The four characters expected as the stream header's handler; an empty one stands for a field
    // of 0.
    const char* handler;
    // The lowest PSNR in dB allowed for each picture, applied to ffmpeg's decoding and to our own.
    double minPsnr;
};

// The floor of 99 for raw video demands identical bytes: Psnr returns 99 for no difference at all,
// while a single byte off by one in 57,600 already gives about 95.7.
const AviCase kAvi[] = {
    {"XvidWithSound", TVideoMode::Xvid, true, "mpeg4", "xvid", 27},
    {"Xvid2WithSound", TVideoMode::Xvid2, true, "mpeg4", "xvid", 30},
    {"XvidSilent", TVideoMode::Xvid, false, "mpeg4", "xvid", 27},
    {"RawWithSound", TVideoMode::Raw, true, "rawvideo", "", 99},
};

class RecordedVideo : public testing::TestWithParam<AviCase>
{};

TEST_P(RecordedVideo, HeadersFramesAndSound)
{
    const AviCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("~capture.avi"));
    TVideoMessageWriter writer;
    ASSERT_TRUE(Record(path, c.mode, c.sound, writer));
    EXPECT_EQ(writer.FrameCounter(), CameraFrames);
    // Half of the camera's frames are expected in the file, so recorded frame k is camera frame
    // 2k; the picture comparisons below rely on this.
    ASSERT_EQ(writer.RecordedFrames(), CameraFrames / 2);
    // Frame 58 at 3866 ms is the 30th recorded: 128,866 µs per frame.
    EXPECT_EQ(writer.FrameDuration(), 3866u * 1000 / 30);
    EXPECT_EQ(writer.ElapsedMs(), 3866u);

    // Our own reading of the headers the recorder fixes.
    TAviFileReader reader;
    reader.Open(path);
    ASSERT_NE(reader.VideoStream(), nullptr);
    const TAviStreamInfo& v = *reader.VideoStream();
    EXPECT_EQ(v.type, Riff::FourCC("vids"));
    EXPECT_EQ(v.handler, *c.handler ? Riff::FourCC(c.handler) : 0u);
    // The scale is microseconds per frame and the rate a million, so rate / scale gives frames per
    // second, here about 7.76.
    EXPECT_EQ(v.scale, writer.FrameDuration());
    EXPECT_EQ(v.rate, 1000000u);
    EXPECT_EQ(v.length, quint32(CameraFrames / 2));
    EXPECT_EQ(v.name, QByteArray("Mivo XVID ENCODER"));
    // 40 bytes are a plain BITMAPINFOHEADER with nothing after it.
    ASSERT_EQ(v.format.size(), 40);
    const std::optional<TAviBitmap> bitmap = reader.VideoBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 160);
    EXPECT_EQ(bitmap->height, 120);
    EXPECT_EQ(bitmap->bitCount, 24);
    // The compression tag is in upper case, whereas the handler in the stream header is in lower
    // case.
    EXPECT_EQ(bitmap->compression, c.mode == TVideoMode::Raw ? 0u : Riff::FourCC("XVID"));
    EXPECT_EQ(MediaFileKindOf(path), TMediaFileKind::OwnVideo);
    ASSERT_EQ(reader.AudioStream() != nullptr, c.sound);
    if (c.sound) {
        const TAviStreamInfo& a = *reader.AudioStream();
        EXPECT_EQ(a.type, Riff::FourCC("auds"));
        // 1625 / 65 = 25 blocks a second, each of 65 bytes. That is 1625 bytes or 13,000 bits a
        // second, the bit rate ffprobe must report below.
        EXPECT_EQ(a.scale, 65u);
        EXPECT_EQ(a.rate, 1625u);
        EXPECT_EQ(a.sampleSize, 65u);
        EXPECT_EQ(a.format, WaveFormats::Gsm610().Bytes());
    }

    // ffprobe.
    const QJsonArray streams = AvTest::Streams(path);
    ASSERT_EQ(streams.size(), c.sound ? 2 : 1);
    const QJsonObject sv = streams[0].toObject();
    EXPECT_EQ(sv.value(QStringLiteral("codec_type")).toString(), QLatin1String("video"));
    EXPECT_EQ(sv.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.codec));
    EXPECT_EQ(sv.value(QStringLiteral("width")).toInt(), 160);
    EXPECT_EQ(sv.value(QStringLiteral("height")).toInt(), 120);
    EXPECT_EQ(sv.value(QStringLiteral("nb_frames")).toString(), QString::number(CameraFrames / 2));
    // ffprobe gives the time base in lowest terms: 128,866 and 1,000,000 share the factor 2, so
    // the expected text is 64433/500000.
    const quint32 common = std::gcd(writer.FrameDuration(), 1000000u);
    EXPECT_EQ(sv.value(QStringLiteral("time_base")).toString(),
              QStringLiteral("%1/%2").arg(writer.FrameDuration() / common).arg(1000000u / common));
    EXPECT_EQ(sv.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(), QLatin1String("Mivo XVID ENCODER"));
    if (c.sound) {
        const QJsonObject sa = streams[1].toObject();
        EXPECT_EQ(sa.value(QStringLiteral("codec_name")).toString(), QLatin1String("gsm_ms"));
        EXPECT_EQ(sa.value(QStringLiteral("sample_rate")).toString(), QLatin1String("8000"));
        EXPECT_EQ(sa.value(QStringLiteral("channels")).toInt(), 1);
        EXPECT_EQ(sa.value(QStringLiteral("bit_rate")).toString(), QLatin1String("13000"));
    }

    // ffmpeg decodes every frame at its size, close to the camera's.
    const QByteArray video = AvTest::Decode({}, path,
                                            {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                             QStringLiteral("-pix_fmt"), QStringLiteral("bgr24")});
    // Stops the test on a wrong size, because the loop cuts the output into frames by position
    // alone.
    ASSERT_EQ(video.size(), qsizetype(CameraFrames / 2) * TVideoMessageWriter::FrameBytes);
    for (int k = 0; k < CameraFrames / 2; ++k) {
        SCOPED_TRACE(k);
        const QByteArray decoded = video.mid(k * TVideoMessageWriter::FrameBytes, TVideoMessageWriter::FrameBytes);
        EXPECT_GE(AvTest::Psnr(Flip(decoded), AvTest::Frame(2 * k)), c.minPsnr);
    }
    if (c.sound) {
        const QByteArray sound = AvTest::Decode({}, path, {QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"), QStringLiteral("s16le")});
        ASSERT_FALSE(sound.isEmpty());
        // The speech is cut to the length that was decoded, since recording ends with the camera
        // frames. A shift of up to 50 samples, 6.25 ms, is allowed either way.
        EXPECT_GT(AvTest::Correlation(AvTest::Samples16(AvTest::Speech().left(sound.size())), AvTest::Samples16(sound), 50), 0.8);
    }

    // The player's road: each stored frame through our decoder, the sound
    // through the voice decoder.
    TXvidCodec codec;
    // Raw frames are stored as plain pictures, so that mode needs no codec.
    if (c.mode != TVideoMode::Raw) {
        ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    }
    ASSERT_EQ(reader.VideoSamples().size(), size_t(CameraFrames / 2));
    // Decoding has to begin with a key frame, as the predicted frames after it build on earlier
    // pictures.
    EXPECT_TRUE(reader.VideoSamples()[0].key);
    for (size_t k = 0; k < reader.VideoSamples().size(); ++k) {
        SCOPED_TRACE(k);
        const QByteArray stored = reader.Read(reader.VideoSamples()[k]);
        QByteArray bgr = stored;
        if (c.mode != TVideoMode::Raw) {
            // One codec decodes all the frames in file order, because predicted frames need the
            // state left by those before them.
            ASSERT_TRUE(codec.DecodeVideoPicture(stored, 160, 120, bgr));
        }
        // No Flip here, unlike with ffmpeg's output: these pictures are already in the camera's
        // bottom-up order.
        EXPECT_GE(AvTest::Psnr(bgr, AvTest::Frame(int(2 * k))), c.minPsnr);
        // The product is taken before the division, so rounding does not add up: frame 29 is at 29
        // × 128,866 / 1000 = 3737 ms, not 29 × 128 = 3712.
        EXPECT_EQ(reader.FrameTimeMs(qint64(k)), qint64(k) * writer.FrameDuration() / 1000);
    }
    if (c.sound) {
        TVoiceDecoder decoder(*reader.AudioFormat());
        QByteArray played;
        // A single decoder takes the blocks in order, so its state carries on from one sample to
        // the next.
        for (const TAviSample& s : reader.AudioSamples())
            played.append(decoder.Decode(reader.Read(s)));
        EXPECT_EQ(reader.AudioLengthMs(), qint64(played.size() / 16));
        EXPECT_GT(AvTest::Correlation(AvTest::Samples16(AvTest::Speech().left(played.size())), AvTest::Samples16(played), 50), 0.8);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordedVideo, testing::ValuesIn(kAvi),
                         [](const testing::TestParamInfo<AviCase>& i) { return std::string(i.param.name); });

class ForeignVideo : public testing::Test
{};

// Another program's XviD file, and ours under another stream name, go to
// the desktop; a codec that cannot be loaded stops the recording at once.
TEST_F(ForeignVideo, OnlyOurStreamNameIsOurs)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.raw"));
    QByteArray frames;
    for (int i = 0; i < 10; ++i)
        frames.append(Flip(AvTest::Frame(i)));
    WriteAll(raw, frames);
    const QString theirs = dir.filePath(QStringLiteral("theirs.avi"));
    // Run returns a null array only on failure; ffmpeg writes to a file here, so success is an
    // empty array that is not null.
    ASSERT_FALSE(AvTest::Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                                        QStringLiteral("bgr24"), QStringLiteral("-s"), QStringLiteral("160x120"),
                                                        QStringLiteral("-r"), QStringLiteral("15"), QStringLiteral("-i"), raw,
                                                        QStringLiteral("-c:v"), QStringLiteral("libxvid"), theirs})
                     .isNull());
    EXPECT_EQ(MediaFileKindOf(theirs), TMediaFileKind::Foreign);

    const QString ours = dir.filePath(QStringLiteral("ours.avi"));
    TVideoMessageWriter writer;
    ASSERT_TRUE(Record(ours, TVideoMode::Xvid, false, writer));
    QByteArray bytes = ReadAll(ours);
    const qsizetype name = bytes.indexOf("Mivo XVID ENCODER");
    ASSERT_GT(name, 0);
    // Overwrites the last of the name's 17 characters. The length stays the same, so the chunk
    // sizes and offsets remain true and only the name differs.
    bytes[name + 16] = 'X';
    const QString renamed = dir.filePath(QStringLiteral("renamed.AVI"));
    WriteAll(renamed, bytes);
    EXPECT_EQ(MediaFileKindOf(renamed), TMediaFileKind::Foreign);

    XvidCodec::SetLibraryName("libxvidcore-not-here.so.4");
    TVideoMessageWriter missing;
    EXPECT_FALSE(missing.Start(dir.filePath(QStringLiteral("none.avi")), TVideoMode::Xvid, true));
    // The library name is not part of any one writer, so it is put back for the tests that follow.
    // The check above is an EXPECT, so this line runs even when it fails.
    XvidCodec::SetLibraryName({});
}

// Our own file cut short or patched to lie: an error, or samples that all
// lie inside the file; never a crash.
struct DamageCase
{
    const char* name;
    // Applied to the bytes of a recording with sound.
    std::function<void(QByteArray&)> damage;
    // True when Open must succeed despite the damage, false when EMediaFileError must be thrown.
    bool opens;
};

// Finds the first occurrence, so "strh" and "strf" mean the video stream, which comes first in the
// file. The result is -1 when the tag is absent, and the damages add offsets to it, so they count
// on the tag being there.
qsizetype At(const QByteArray& bytes, const char* tag)
{
    return bytes.indexOf(QByteArray(tag, 4));
}

// Overwrites four bytes in place and does nothing when they would not all lie within the array.
void Patch32(QByteArray& bytes, qsizetype at, quint32 value)
{
    QByteArray v;
    Riff::Put32(v, value);
    if (at >= 0 && at + 4 <= bytes.size())
        bytes.replace(at, 4, v);
}

// The offsets follow the RIFF layout: a tag, a 32-bit size, then the data at +8. The outer size is
// therefore at 4 and the header list's at 16, while a list's type, such as "movi", has its size 4
// bytes before it. Inside "strh" the rate is at 24 and the length at 32. CutInIndex leaves 92
// bytes of index data: five whole entries of 16 and part of a sixth.
std::vector<DamageCase> Damages()
{
    return {
        {"Empty", [](QByteArray& b) { b.clear(); }, false},
        {"HeaderOnly", [](QByteArray& b) { b.truncate(12); }, false},
        {"CutInHeaders", [](QByteArray& b) { b.truncate(At(b, "strf") + 10); }, false},
        {"CutInMovi", [](QByteArray& b) { b.truncate(At(b, "movi") + 3000); }, true},
        {"CutInIndex", [](QByteArray& b) { b.truncate(At(b, "idx1") + 100); }, true},
        {"NotAvi", [](QByteArray& b) { b.replace(8, 4, "AVIX"); }, false},
        {"HugeRiffSize", [](QByteArray& b) { Patch32(b, 4, 0xFFFFFFFF); }, true},
        {"HugeHeaderList", [](QByteArray& b) { Patch32(b, 16, 0x7FFFFFF0); }, false},
        {"HugeStreamFormat", [](QByteArray& b) { Patch32(b, At(b, "strf") + 4, 0xFFFFFF00); }, true},
        {"HugeStreamLength", [](QByteArray& b) { Patch32(b, At(b, "strh") + 8 + 32, 0xFFFFFFFF); }, true},
        {"ZeroRate", [](QByteArray& b) { Patch32(b, At(b, "strh") + 8 + 24, 0); }, true},
        {"IndexOffsetsOutside", [](QByteArray& b) {
             // Skips the tag and size of the index, then walks its 16-byte entries; each holds its
             // chunk's offset at +8.
             for (qsizetype at = At(b, "idx1") + 8; at + 16 <= b.size(); at += 16)
                 Patch32(b, at + 8, 0xFFFFFF00);
         }, true},
        {"IndexSizesHuge", [](QByteArray& b) {
             // The same walk, this time over the size at +12 of each entry.
             for (qsizetype at = At(b, "idx1") + 8; at + 16 <= b.size(); at += 16)
                 Patch32(b, at + 12, 0x7FFFFFFF);
         }, true},
        {"MoviSizeHuge", [](QByteArray& b) { Patch32(b, At(b, "movi") - 4, 0xFFFFFFF0); }, true},
        {"UnknownStreamType", [](QByteArray& b) { b.replace(At(b, "vids"), 4, "txts"); }, true},
    };
}

class DamagedVideo : public testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedVideo, ErrorOrBoundedSamples)
{
    const DamageCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VIDEOEMSG1.avi"));
    {
        // The inner block ends the writer's life before the file is read back and overwritten.
        TVideoMessageWriter writer;
        ASSERT_TRUE(Record(path, TVideoMode::Xvid, true, writer));
    }
    QByteArray bytes = ReadAll(path);
    c.damage(bytes);
    WriteAll(path, bytes);
    TAviFileReader reader;
    try {
        reader.Open(path);
        // Reached only when Open did not throw; the catch below checks the opposite case, so each
        // entry's expectation is tested on both paths.
        EXPECT_TRUE(c.opens);
        TXvidCodec codec;
        ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
        for (const auto* samples : {&reader.VideoSamples(), &reader.AudioSamples()}) {
            for (const TAviSample& s : *samples) {
                // The size is widened to 64 bits before the addition, so a huge patched size
                // cannot wrap round and pass as small.
                EXPECT_LE(s.offset + qint64(s.size), bytes.size());
                const QByteArray data = reader.Read(s);
                EXPECT_EQ(data.size(), qsizetype(s.size));
                QByteArray bgr;
                // Comparing the addresses of the lists tells video from sound. The decoder's
                // answer is ignored, because a damaged frame may be refused; the call only has to
                // return.
                if (samples == &reader.VideoSamples())
                    codec.DecodeVideoPicture(data, 160, 120, bgr);
            }
        }
        // The results are not checked: with a rate of 0 or a huge length these calls merely have
        // to return. Frame 1000 is far beyond the 30 recorded.
        reader.VideoLengthMs();
        reader.AudioLengthMs();
        reader.FrameTimeMs(1000);
        MediaFileKindOf(path);
    } catch (const EMediaFileError& e) {
        // Covers the whole block above, so an EMediaFileError from a later read also fails an
        // entry that is expected to open.
        EXPECT_FALSE(c.opens);
        EXPECT_EQ(e.Message(), QStringLiteral("无法识别的文件格式"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedVideo, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

} // namespace
