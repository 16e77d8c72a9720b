// Voice messages in the three stored modes: the bytes of their headers,
// what ffprobe and ffmpeg make of speech recorded in them, the player's
// reading of them, and files that lie.
#include "AvTestSupport.h"
#include "G729Codec.h"
#include "MediaFileError.h"
#include "MediaFileKind.h"
#include "RiffChunks.h"
#include "VoiceCoding.h"
#include "VoiceFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tables keep chunks as hex text in file order, and RIFF numbers are little-endian: 401f0000
// is 0x1f40, or 8000 samples a second.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Flush has to come after Encode and its bytes go last: they are what the encoder still had to
// give, and without them the end of the speech could be missing.
QByteArray Encoded(TVoiceMode mode, const QByteArray& pcm)
{
    TVoiceEncoder encoder(mode);
    QByteArray data = encoder.Encode(pcm);
    data.append(encoder.Flush());
    return data;
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not the
// test that called it. The file closes when f goes out of scope, so the caller can open the path
// at once and find all the bytes.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct HeaderCase
{
    const char* name;
    TVoiceMode mode;
    const char* extension;
    // "fmt " chunk with its header, and the "fact" chunk or "".
    const char* fmt;
    const char* fact; // for 650 data bytes
};

// 650 data bytes are whole blocks in both codecs. The GSM chunk has block size 0x41 = 65 and
// 0x0140 = 320 samples per block, so 10 blocks give fact 3200 = 0x0c80. The G.729 chunk has blocks
// of 10 bytes and the extra value 0xa0 = 160, so 65 blocks give 10400 = 0x28a0. The second literal
// of a split pair is that extra value; the PCM format has neither it nor a fact chunk.
const HeaderCase kHeaders[] = {
    {"NoCompress", TVoiceMode::NoCompress, ".wav", "666d74201000000001000100401f0000401f000001000800", ""},
    {"Gsm610", TVoiceMode::Normal, ".wav", "666d74201400000031000100401f000059060000410000000200" "4001",
     "6661637404000000800c0000"},
    {"G729", TVoiceMode::Mivo, ".sqa", "666d74201400000000000100401f0000e80300000a0010000200" "a000",
     "6661637404000000a0280000"},
};

class VoiceHeader : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(VoiceHeader, ChunksAreByteExact)
{
    const HeaderCase& c = GetParam();
    EXPECT_EQ(RecordingFiles::VoiceExtension(c.mode), QString::fromLatin1(c.extension));
    const QByteArray data(650, '\x11');
    const QByteArray file = VoiceFileBytes(c.mode, data);
    // The four zero bytes hold the place of the RIFF size, which is known only when the whole file
    // has been put together.
    QByteArray expected = QByteArray("RIFF") + QByteArray(4, 0) + "WAVE" + Hex(c.fmt) + Hex(c.fact) + "data";
    QByteArray size;
    Riff::Put32(size, 650);
    expected += size + data;
    QByteArray riffSize;
    // The RIFF size leaves out the id and the size field itself. The GSM file has 12 + 28 + 12 + 8
    // + 650 = 710 bytes, so its field says 702.
    Riff::Put32(riffSize, quint32(expected.size() - 8));
    expected.replace(4, 4, riffSize);
    EXPECT_EQ(file.toHex(), expected.toHex());
}

INSTANTIATE_TEST_SUITE_P(Modes, VoiceHeader, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

// A G.729 file of n frames: data 10 × n bytes, fact 160 × n.
class G729Frames : public testing::TestWithParam<int>
{
};

TEST_P(G729Frames, DataAndFact)
{
    const int n = GetParam();
    // Speech shorter than n frames is filled up with zero samples, so the encoder gets whole
    // frames and the counts below are exact: n = 7 gives 70 data bytes and fact 1120. With n = 0
    // the file must still open, with an empty data chunk and fact 0.
    const QByteArray pcm = AvTest::Speech().left(n * G729::PcmBytes).leftJustified(n * G729::PcmBytes, '\0');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VOICEMSG1.sqa"));
    ASSERT_TRUE(WriteVoiceFile(path, TVoiceMode::Mivo, Encoded(TVoiceMode::Mivo, pcm)));
    TWaveFileReader reader;
    reader.Open(path);
    EXPECT_EQ(reader.DataSize(), 10 * n);
    ASSERT_TRUE(reader.HasFact());
    EXPECT_EQ(reader.Fact(), quint32(160 * n));
    EXPECT_EQ(reader.Format(), WaveFormats::G729());
}

INSTANTIATE_TEST_SUITE_P(Counts, G729Frames, testing::Values(0, 1, 2, 7, 100, 400));

struct SpeechCase
{
    const char* name;
    TVoiceMode mode;
    const char* codec; // ffprobe's codec_name, "" when it has none for the tag
    const char* codecTag;
    const char* bitRate;
    int bitsPerSample;
    int extradata;
    // ffprobe's length in samples: the fact value when there is one (for
    // G.729 that is the data size × 16, twice the sample count), else the
    // PCM bytes.
    qint64 (*durationTs)(qint64 dataSize);
    // Lowest accepted likeness of the decoded copy to the speech. 8-bit PCM only makes the samples
    // coarser, while GSM and G.729 are lossy speech codecs, so their floors are lower.
    double minCorrelation;
};

// The GSM length is data size × 8000 / 1625, and the added 1624 rounds it up: 650 bytes give 3200
// samples, the same as the fact value in the header table.
const SpeechCase kSpeech[] = {
    {"NoCompress", TVoiceMode::NoCompress, "pcm_u8", "0x0001", "64000", 8, 0, [](qint64 n) { return n; }, 0.99},
    {"Gsm610", TVoiceMode::Normal, "gsm_ms", "0x0031", "13000", 0, 2, [](qint64 n) { return (n * 8000 + 1624) / 1625; }, 0.8},
    {"G729", TVoiceMode::Mivo, "", "0x0000", "8000", 0, 2, [](qint64 n) { return n * 16; }, 0.7},
};

class RecordedSpeech : public testing::TestWithParam<SpeechCase>
{
};

TEST_P(RecordedSpeech, OutsideToolsReadIt)
{
    const SpeechCase& c = GetParam();
    const QByteArray& speech = AvTest::Speech();
    // The speech is 16-bit mono at 8000 Hz, so this asks for more than one second; with no speech
    // the comparisons below would mean nothing.
    ASSERT_GT(speech.size(), 16000) << "espeak-ng and sox made no speech";
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordingFiles::DefaultName(false, 3) + RecordingFiles::VoiceExtension(c.mode));
    const QByteArray data = Encoded(c.mode, speech);
    ASSERT_TRUE(WriteVoiceFile(path, c.mode, data));

    const QJsonArray streams = AvTest::Streams(path);
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject s = streams[0].toObject();
    AvTest::ExpectVoiceStream(s, c.codec, c.codecTag, c.bitRate);
    EXPECT_EQ(s.value(QStringLiteral("bits_per_sample")).toInt(), c.bitsPerSample);
    EXPECT_EQ(s.value(QStringLiteral("extradata_size")).toInt(), c.extradata);
    EXPECT_EQ(s.value(QStringLiteral("duration_ts")).toInteger(), c.durationTs(data.size()));

    QByteArray decoded;
    const QStringList toPcm{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                            QStringLiteral("-ar"), QStringLiteral("8000")};
    if (c.mode == TVoiceMode::Mivo) {
        // ffmpeg has no G.729 wave tag; its raw G.729 reader takes the
        // data chunk's frames as they are.
        TWaveFileReader reader;
        reader.Open(path);
        const QString frames = dir.filePath(QStringLiteral("frames.g729"));
        WriteBytes(frames, reader.Read(reader.DataSize()));
        decoded = AvTest::Decode({QStringLiteral("-f"), QStringLiteral("g729")}, frames, toPcm);
    } else {
        decoded = AvTest::Decode({}, path, toPcm);
    }
    ASSERT_FALSE(decoded.isEmpty());
    // 1280 bytes are 640 samples or 80 ms, the length of two GSM blocks, so a filled-up last block
    // does not fail the test.
    EXPECT_NEAR(double(decoded.size()), double(speech.size()), 1280.0);
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech), AvTest::Samples16(decoded), 200), c.minCorrelation);

    // Our own play-back road: the reader and the decoder.
    EXPECT_EQ(MediaFileKindOf(path), TMediaFileKind::OwnSound);
    TWaveFileReader reader;
    reader.Open(path);
    EXPECT_EQ(reader.Format(), WaveFormats::ForMode(c.mode));
    // 16 bytes of speech last one millisecond, hence the division. The margin is the 80 ms from
    // above plus one.
    EXPECT_NEAR(double(reader.TotalMs()), double(speech.size()) / 16.0, 81.0);
    TVoiceDecoder decoder(reader.Format());
    QByteArray played;
    // Takes one second of data per round until an empty read marks the end. In both codecs
    // bytesPerSec is a whole number of blocks (1625 = 25 × 65, 1000 = 100 × 10), so no full round
    // ends inside a block.
    for (QByteArray piece = reader.Read(reader.Format().bytesPerSec); !piece.isEmpty(); piece = reader.Read(reader.Format().bytesPerSec))
        played.append(decoder.Decode(piece));
    if (c.mode == TVoiceMode::NoCompress) {
        EXPECT_EQ(decoder.OutputFormat(), WaveFormats::Pcm8());
        // Each 16-bit sample became one byte, and there are no blocks to fill up, so the size must
        // match exactly.
        EXPECT_EQ(played.size(), speech.size() / 2);
    } else {
        EXPECT_EQ(decoder.OutputFormat(), WaveFormats::Pcm16());
        EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech), AvTest::Samples16(played), 200), c.minCorrelation);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordedSpeech, testing::ValuesIn(kSpeech),
                         [](const testing::TestParamInfo<SpeechCase>& i) { return std::string(i.param.name); });

TEST(RecordingNames, DefaultNamesCarryTheSequenceNumber)
{
    EXPECT_EQ(RecordingFiles::DefaultName(false, 1), QStringLiteral("VOICEMSG1"));
    // The number follows the prefix without leading zeros, and the prefix for true is spelled
    // VIDEOEMSG.
    EXPECT_EQ(RecordingFiles::DefaultName(true, 12), QStringLiteral("VIDEOEMSG12"));
}

// Files that are not what their name says, or lie about their sizes.
struct BadWaveCase
{
    const char* name;
    const char* file;
    QByteArray bytes;
    // Expected error text, or "" when the file opens.
    const char* error;
    qint64 dataSize;
};

// A riffSize of 0 stands for the true size, the chunks plus the 4 bytes of "WAVE"; another value
// is written as given, so that a row can lie about it.
QByteArray Wave(const QByteArray& chunks, quint32 riffSize = 0)
{
    QByteArray out("RIFF");
    Riff::Put32(out, riffSize ? riffSize : quint32(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

// The size is written as given and not compared with the data, so a chunk can announce more than
// it holds. The id needs four characters. No pad byte follows an odd length; the caller adds it,
// as the LIST row does.
QByteArray Chunk(const char* id, quint32 size, const QByteArray& data)
{
    QByteArray out(id, 4);
    Riff::Put32(out, size);
    return out + data;
}

// A file without a complete format chunk must be refused as an unrecognised format. Once the
// format is read, wrong sizes are forgiven: the data is cut to the bytes that are there, so
// DataPastEnd announces 0x7FFFFFFF and gives 6, and a missing data chunk counts as 0 bytes.
// NotWave passes its length of 12 because the zeros inside would otherwise end the string.
std::vector<BadWaveCase> BadWaves()
{
    const QByteArray fmt = WaveFormats::Gsm610().Bytes();
    return {
        {"Empty", "a.wav", QByteArray(), "无法识别的文件格式", 0},
        {"RiffOnly", "a.wav", QByteArray("RIFF"), "无法识别的文件格式", 0},
        {"NotWave", "a.wav", QByteArray("RIFF\x04\0\0\0AVI ", 12), "无法识别的文件格式", 0},
        {"NoFormat", "a.wav", Wave(Chunk("data", 4, "abcd")), "无法识别的文件格式", 0},
        {"ShortFormat", "a.wav", Wave(Chunk("fmt ", 8, fmt.left(8))), "无法识别的文件格式", 0},
        {"FormatPastEnd", "a.wav", Wave(Chunk("fmt ", 400, fmt)), "无法识别的文件格式", 0},
        {"HugeRiffSize", "a.wav", Wave(Chunk("fmt ", 20, fmt) + Chunk("data", 4, "abcd"), 0xFFFFFFF0u), "", 4},
        {"DataPastEnd", "a.wav", Wave(Chunk("fmt ", 20, fmt) + Chunk("data", 0x7FFFFFFF, "abcdef")), "", 6},
        {"NoData", "a.wav", Wave(Chunk("fmt ", 20, fmt)), "", 0},
        {"UnknownChunksFirst", "a.wav", Wave(Chunk("LIST", 3, "xyz") + QByteArray(1, 0) + Chunk("fmt ", 20, fmt) + Chunk("data", 2, "ab")),
         "", 2},
    };
}

class BadWave : public testing::TestWithParam<BadWaveCase>
{
};

TEST_P(BadWave, ErrorOrBoundedData)
{
    const BadWaveCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.file));
    WriteBytes(path, c.bytes);
    TWaveFileReader reader;
    // Both outcomes are checked against the same row: a file that opens although an error was
    // expected fails on c.error, and an error where none was expected fails on the message. The
    // read asks for 1 MiB, far more than any row holds, and must stop at the data size.
    try {
        reader.Open(path);
        EXPECT_STREQ(c.error, "");
        EXPECT_EQ(reader.DataSize(), c.dataSize);
        EXPECT_EQ(reader.Read(1 << 20).size(), c.dataSize);
    } catch (const EMediaFileError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadWave, testing::ValuesIn(BadWaves()),
                         [](const testing::TestParamInfo<BadWaveCase>& i) { return std::string(i.param.name); });

TEST(WaveReader, MissingFileCannotBePlayed)
{
    QTemporaryDir dir;
    // The same "cannot play the file" error must come for each of these extensions, so a missing
    // file is reported and not sorted into a kind.
    for (const char* name : {"gone.wav", "gone.sqa", "gone.avi"}) {
        SCOPED_TRACE(name);
        try {
            MediaFileKindOf(dir.filePath(QLatin1String(name)));
            ADD_FAILURE() << "no error";
        } catch (const EMediaFileError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("无法播放文件"));
        }
    }
}

// Which files reach our player, the desktop, or nobody.
struct KindCase
{
    const char* name;
    const char* file;
    quint16 tag;
    TMediaFileKind kind;
};

// Tags 49, 1 and 0 are the ones our own three modes write, and each is ours in a .wav, whatever
// the case of the extension. Another tag sends a .wav to the desktop but makes a .sqa ignored. An
// .mp3 is ignored even with a tag we can play.
const KindCase kKinds[] = {
    {"OwnGsmWav", "m.wav", 49, TMediaFileKind::OwnSound},
    {"OwnPcmWav", "m.WAV", 1, TMediaFileKind::OwnSound},
    {"OwnSqa", "m.sqa", 0, TMediaFileKind::OwnSound},
    {"Tag0Wav", "m.wav", 0, TMediaFileKind::OwnSound},
    {"AdpcmWav", "m.wav", 0x11, TMediaFileKind::Foreign},
    {"MuLawWav", "m.wav", 7, TMediaFileKind::Foreign},
    {"AdpcmSqa", "m.sqa", 0x11, TMediaFileKind::Ignore},
    {"OtherExtension", "m.mp3", 1, TMediaFileKind::Ignore},
};

class Kind : public testing::TestWithParam<KindCase>
{
};

TEST_P(Kind, ByExtensionAndTag)
{
    const KindCase& c = GetParam();
    // Only the tag is changed in an otherwise plain PCM format, so the result can depend on
    // nothing in the file but the tag, next to the extension of its name.
    TWaveFormat format = WaveFormats::Pcm16();
    format.tag = c.tag;
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.file));
    QByteArray fmt = format.Bytes();
    WriteBytes(path, Wave(Chunk("fmt ", quint32(fmt.size()), fmt) + Chunk("data", 4, "abcd")));
    EXPECT_EQ(MediaFileKindOf(path), c.kind);
}

INSTANTIATE_TEST_SUITE_P(Files, Kind, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

} // namespace
