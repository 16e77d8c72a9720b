// The voice and video message recorder through its window: speech from
// espeak-ng read by a file microphone, generated camera pictures, the files
// checked with ffprobe and decoded with ffmpeg.
#include "AvRecorderTestSupport.h"
#include "RiffChunks.h"
#include "TAvFilePlayback.h"
#include "TAvRecStatusBox.h"
#include "TAvVideoView.h"
#include "VoiceFile.h"
#include "WindowShot.h"
#include "XvidCodec.h"
#include "av/AvTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>
#include <numeric>

namespace {

constexpr int BufferBytes = 640;  // what the recorder asks of the microphone

// Looks each program up on the PATH without starting it. One missing tool is enough to skip the
// tests that depend on them.
bool HaveTools()
{
    for (const char* tool : {"espeak-ng", "sox", "ffmpeg", "ffprobe"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// What a video recording's test lacks here, or null.
const char* MissingVideoTools()
{
    if (!HaveTools())
        return "espeak-ng, sox, ffmpeg or ffprobe is not installed";
    // Opens a codec at the picture size and rate the video tests expect, on a temporary that is
    // gone after this statement, so the probe leaves nothing for the recorder to trip over.
    if (!TXvidCodec().OpenVideoCodec(160, 120, 15))
        return "libxvidcore.so.4 cannot be loaded";
    return nullptr;
}

// The folder must exist before the open, because QFile creates a file but not the directories
// above it.
QString WriteSpeech(const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/speech.raw");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(AvTest::Speech());
    return path;
}

// What the file microphone delivers of the speech: its whole buffers.
QByteArray DeliveredSpeech()
{
    const QByteArray& speech = AvTest::Speech();
    // The integer division drops an unfinished last buffer: 50000 bytes hold 78 whole buffers, so
    // 49920 are kept. Exact comparisons of elapsed time and frame counts rest on this length, not
    // on the full speech.
    return speech.left(speech.size() / BufferBytes * BufferBytes);
}

// A file that cannot be read gives an empty array, the same as an empty file. Two unreadable files
// would therefore compare equal, which is why the comparisons of recordings stand beside checks
// that a file exists.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reverses the row order of one 160×120 picture with 24 bits a pixel, where a row is 160 × 3 = 480
// bytes. Row 0 of the result comes from row 119 and row 119 from row 0. The sizes are fixed, so
// the input must hold at least 57600 bytes.
QByteArray Flip(const QByteArray& bgr)
{
    QByteArray out(bgr.size(), Qt::Uninitialized);
    for (int y = 0; y < 120; ++y)
        std::memcpy(out.data() + y * 480, bgr.constData() + (119 - y) * 480, 480);
    return out;
}

// Output options for ffmpeg: headerless 16-bit mono samples at 8000 Hz, the same layout as the
// speech that went in. Sizes and samples can then be compared directly, with no header to skip.
const QStringList ToPcm{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                        QStringLiteral("-ar"), QStringLiteral("8000")};

} // namespace

TEST(TAvRecForm, StartsReadyWithEveryControl)
{
    RecorderRig rig;
    TAvRecForm& form = rig.Open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("音视频邮件录制"));
    EXPECT_EQ(form.RecState(), TAvRecForm::Ready);
    EXPECT_EQ(form.SequenceNo(), 1);
    EXPECT_TRUE(form.ResultFile().isEmpty());
    EXPECT_EQ(form.StatusTexts(), QStringList({QStringLiteral("准备就绪"), QStringLiteral("时间:0.00秒"), QStringLiteral("文件大小:0.00KB")}));
    EXPECT_TRUE(rig.Find<QToolButton>("spbtnAudio")->isChecked());
    EXPECT_FALSE(rig.Find<QToolButton>("spbtnVideo")->isChecked());
    // Stop, play and save-as start disabled because there is nothing yet to stop, play or copy.
    const struct
    {
        const char* name;
        const char* text;
        bool enabled;
    } buttons[] = {{"btnRecord", "录制", true}, {"btnStop", "停止", false}, {"btnPlay", "播放", false}, {"btnOption", "选项", true},
                   {"btnAdd", "添加到附件", true}, {"btnClose", "关闭", true}, {"btnSaveAs", "另存为", false}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(rig.Button(b.name), nullptr);
        EXPECT_EQ(rig.Button(b.name)->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(rig.Button(b.name)->isEnabled(), b.enabled);
    }
    const struct
    {
        const char* name;
        const char* text;
        bool checked;
    } options[] = {{"chkMivo", "专用压缩方式", false}, {"chkNormal", "普通压缩方式(推荐)", true}, {"chkNoCompress", "不压缩", false},
                   {"chkXVID", "方式一(推荐)", true}, {"chkXVID2", "方式二", false}, {"chkRaw", "方式三", false}};
    for (const auto& o : options) {
        SCOPED_TRACE(o.name);
        ASSERT_NE(rig.Check(o.name), nullptr);
        EXPECT_EQ(rig.Check(o.name)->text(), QString::fromUtf8(o.text));
        EXPECT_EQ(rig.Check(o.name)->isChecked(), o.checked);
    }
    QStringList groups;
    for (QGroupBox* box : form.findChildren<QGroupBox*>())
        groups << box->title();
    EXPECT_EQ(groups, QStringList({QStringLiteral("音频压缩选项"), QStringLiteral("视频压缩选项")}));
    auto* name = rig.Find<QLineEdit>("ledtFileName");
    ASSERT_NE(name, nullptr);
    // Accumulates over the labels, since the form has several. The buddy test matters as much as
    // the text: it ties the label to the name box itself.
    bool labelled = false;
    for (QLabel* label : form.findChildren<QLabel*>())
        labelled |= label->text() == QStringLiteral("声音文件:  ") && label->buddy() == name;
    EXPECT_TRUE(labelled);

    // "选项" shows and hides the options under the window; the third video
    // mode stays hidden.
    form.show();
    // isVisible is true only when the ancestors are shown too, so the form has to be shown before
    // the panel's state means anything.
    auto* optionsPanel = rig.Find<QWidget>("pnlOption");
    EXPECT_FALSE(optionsPanel->isVisible());
    const int closedHeight = form.height();
    rig.Button("btnOption")->click();
    EXPECT_TRUE(optionsPanel->isVisible());
    EXPECT_FALSE(rig.Check("chkRaw")->isVisible());
    // Refits the window to its layout, so that the height compared next includes the opened panel.
    form.adjustSize();
    EXPECT_GT(form.height(), closedHeight);
    ShootWindow(form, QStringLiteral("recorder-options.png"));
    // In a window that is not showing, the panel would count as invisible whatever the button did,
    // so the window is shown again before the last click.
    form.show();
    rig.Button("btnOption")->click();
    EXPECT_FALSE(optionsPanel->isVisible());
}

TEST(TAvRecForm, EachOptionGroupIsARadioGroup)
{
    RecorderRig rig;
    rig.Open();
    // Object names, grouped by which boxes exclude each other. The third video mode is included
    // although it stays hidden, because a hidden button still reacts to click().
    const QList<QStringList> groups = {{"chkMivo", "chkNormal", "chkNoCompress"}, {"chkXVID", "chkXVID2", "chkRaw"}};
    for (const QStringList& group : groups) {
        for (const QString& clicked : group) {
            SCOPED_TRACE(clicked.toStdString());
            rig.Check(clicked.toLatin1().constData())->click();
            // Checks the whole group after each click: the clicked box must be on and the other
            // two off.
            for (const QString& other : group)
                EXPECT_EQ(rig.Check(other.toLatin1().constData())->isChecked(), other == clicked);
            // A second click leaves the group with its one choice.
            rig.Check(clicked.toLatin1().constData())->click();
            EXPECT_TRUE(rig.Check(clicked.toLatin1().constData())->isChecked());
        }
    }
}

TEST(TAvRecForm, TogglesDecideWhatCanBeChosenAndRecorded)
{
    RecorderRig rig;
    rig.Open();
    // Moves the choice away from the default first. Otherwise the normal mode would already be
    // checked, and the switch forced by video could not be seen.
    rig.Check("chkMivo")->click();
    rig.SetVideo(true);
    // Video messages always carry GSM 6.10 sound.
    EXPECT_TRUE(rig.Check("chkNormal")->isChecked());
    EXPECT_FALSE(rig.Check("chkMivo")->isChecked());
    // The sound modes are locked while video is on, which keeps the forced choice from being
    // changed afterwards.
    for (const char* name : {"chkMivo", "chkNormal", "chkNoCompress"})
        EXPECT_FALSE(rig.Check(name)->isEnabled()) << name;
    for (const char* name : {"chkXVID", "chkXVID2"})
        EXPECT_TRUE(rig.Check(name)->isEnabled()) << name;
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
    // Recording needs at least one source. Turning sound off leaves video, so the button stays
    // enabled; turning video off as well disables it, and bringing sound back enables it again.
    rig.SetAudio(false);
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
    rig.SetVideo(false);
    EXPECT_FALSE(rig.Button("btnRecord")->isEnabled());
    rig.SetAudio(true);
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
    // With video off again, the lock on the sound modes has to be lifted.
    for (const char* name : {"chkMivo", "chkNormal", "chkNoCompress"})
        EXPECT_TRUE(rig.Check(name)->isEnabled()) << name;
}

// One recording of the speech in each voice mode, read back by the outside
// tools. The thresholds are those of the codecs on their own: 8-bit PCM
// keeps the waveform (0.99); GSM 6.10 and G.729A rebuild speech from a
// model, with a signal-to-noise ratio of some 5-10 dB, which is a
// correlation of 0.8 and 0.7 at the least; unrelated sound stays near 0.
struct VoiceCase
{
    const char* name;
    // Object name of the option box that selects this mode.
    const char* option;
    const char* extension;
    const char* codec;  // "" where ffprobe knows no codec for the tag
    const char* codecTag;
    // Bits per second, as text because ffprobe reports it that way.
    const char* bitRate;
    int blockAlign;  // from the "fmt " chunk
    double minCorrelation;
};

// The bit rates follow from the block sizes. PCM has 8000 one-byte samples a second, 64000 bits.
// GSM 6.10 packs 320 samples into 65 bytes, so 25 blocks a second give 13000 bits. G.729A packs 80
// samples into 10 bytes, so 100 frames a second give 8000 bits.
const VoiceCase kVoice[] = {
    {"NoCompress", "chkNoCompress", ".wav", "pcm_u8", "0x0001", "64000", 1, 0.99},
    {"Normal", "chkNormal", ".wav", "gsm_ms", "0x0031", "13000", 65, 0.8},
    {"Mivo", "chkMivo", ".sqa", "", "0x0000", "8000", 10, 0.7},
};

class RecordedVoice : public testing::TestWithParam<VoiceCase>
{
};

// Records the speech once in the given mode, then checks the result in three layers: the form's
// state and texts, the file's headers, and finally the sound itself after ffmpeg has decoded it.
TEST_P(RecordedVoice, SpeechComesBackFromTheFile)
{
    if (!HaveTools())
        GTEST_SKIP() << "espeak-ng, sox, ffmpeg or ffprobe is not installed";
    const VoiceCase& c = GetParam();
    RecorderRig rig;
    // 16000 bytes are one second of sound. Less than that would mean the tools ran but produced
    // nothing usable, which should fail here and not later as a poor correlation.
    ASSERT_GT(AvTest::Speech().size(), 16000) << "espeak-ng and sox made no speech";
    rig.devices.speechFile = WriteSpeech(rig.root.File(QStringLiteral("speech")));
    // The number passed to Open becomes part of the proposed file name, VOICEMSG4.
    TAvRecForm& form = rig.Open(4);
    rig.Check(c.option)->click();
    rig.Button("btnRecord")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Recording);
    EXPECT_EQ(form.StatusTexts().value(0), QStringLiteral("正在录制..."));
    EXPECT_FALSE(rig.Button("btnRecord")->isEnabled());
    EXPECT_FALSE(rig.Button("btnPlay")->isEnabled());
    EXPECT_TRUE(rig.Button("btnStop")->isEnabled());
    // What shapes the recording is locked while it runs: the modes, the file name and the choice
    // of sources.
    for (const char* name : {"chkMivo", "chkNormal", "chkNoCompress", "chkXVID", "chkXVID2", "ledtFileName", "spbtnAudio", "spbtnVideo"})
        EXPECT_FALSE(rig.Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(rig.Find<QLineEdit>("ledtFileName")->text(), QStringLiteral("VOICEMSG4"));

    const QByteArray speech = DeliveredSpeech();
    // Sixteen bytes to the millisecond: 49920 bytes are 3120 ms.
    const quint32 speechMs = quint32(speech.size() / 16);
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= speechMs; }));
    // The wait ends at or beyond the target, and this demands the exact value. Elapsed time
    // therefore has to follow the sound delivered, not the wall clock, and must stop growing once
    // the file microphone has run out of whole buffers.
    EXPECT_EQ(form.ElapsedMs(), speechMs);
    rig.Button("btnStop")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    EXPECT_EQ(form.StatusTexts().value(0), QStringLiteral("停止"));
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
    EXPECT_TRUE(rig.Button("btnPlay")->isEnabled());
    EXPECT_FALSE(rig.Button("btnStop")->isEnabled());
    EXPECT_TRUE(rig.Button("btnSaveAs")->isEnabled());
    const QString path = QDir(rig.folder).filePath(QStringLiteral("VOICEMSG4") + QLatin1String(c.extension));
    EXPECT_EQ(form.ResultFile(), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    // The size shown is the form's own count divided by 1024 with two decimals. For voice that
    // count is the data chunk alone, as the reader check below confirms, so it is smaller than the
    // file on disk.
    EXPECT_EQ(form.StatusTexts().value(2),
              QStringLiteral("文件大小:%1KB").arg(QString::number(double(form.FileSize()) / 1024.0, 'f', 2)));

    // The headers.
    TWaveFileReader reader;
    reader.Open(path);
    EXPECT_EQ(reader.Format().blockAlign, c.blockAlign);
    EXPECT_EQ(quint32(reader.DataSize()), form.FileSize());
    if (std::string(c.name) == "Mivo") {
        // n frames: data 10 × n, fact 160 × n.
        const qint64 frames = speech.size() / 160;
        EXPECT_EQ(reader.DataSize(), 10 * frames);
        ASSERT_TRUE(reader.HasFact());
        EXPECT_EQ(reader.Fact(), quint32(160 * frames));
    }
    const QJsonArray streams = AvTest::Streams(path);
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject s = streams[0].toObject();
    AvTest::ExpectVoiceStream(s, c.codec, c.codecTag, c.bitRate);

    // The sound.
    QByteArray decoded;
    if (std::string(c.name) == "Mivo") {
        // ffmpeg has no wave tag for this G.729; its raw reader takes the
        // data chunk's frames.
        const QString frames = rig.root.File(QStringLiteral("frames.bit"));
        QFile out(frames);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reader.Read(reader.DataSize()));
        // Closed before decoding, because ffmpeg opens the file as a separate process and must
        // find the bytes already written out.
        out.close();
        decoded = AvTest::Decode({QStringLiteral("-f"), QStringLiteral("g729")}, frames, ToPcm);
    } else {
        decoded = AvTest::Decode({}, path, ToPcm);
    }
    ASSERT_FALSE(decoded.isEmpty());
    // Allows 1280 bytes, or 80 ms, of difference. That is two GSM blocks of 320 samples, room for
    // padding or a shortfall at the ends.
    EXPECT_NEAR(double(decoded.size()), double(speech.size()), 1280.0);
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech), AvTest::Samples16(decoded), 200), c.minCorrelation);
}

// The last argument names each instance after its mode, so a failure reads as
// Modes/RecordedVoice.SpeechComesBackFromTheFile/Mivo and not as a bare index. The names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Modes, RecordedVoice, testing::ValuesIn(kVoice),
                         [](const testing::TestParamInfo<VoiceCase>& i) { return std::string(i.param.name); });

// A video message with sound: XviD pictures at the measured frame rate and
// GSM 6.10 sound, read back by ffprobe and ffmpeg.
TEST(TAvRecForm, VideoMessageComesBackFromTheFile)
{
    if (const char* missing = MissingVideoTools())
        GTEST_SKIP() << missing;
    RecorderRig rig;
    rig.devices.speechFile = WriteSpeech(rig.root.File(QStringLiteral("speech")));
    TAvRecForm& form = rig.Open(2);
    rig.SetVideo(true);
    rig.Button("btnRecord")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Recording);
    EXPECT_EQ(rig.Find<QLineEdit>("ledtFileName")->text(), QStringLiteral("VIDEOEMSG2"));
    // The recording grows under this working name. The file with the message's own name is looked
    // for only after the stop, where the two must be identical.
    EXPECT_TRUE(QFileInfo::exists(QDir(rig.folder).filePath(QStringLiteral("~capture.avi"))));
    // About three seconds of pictures and sound.
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= 3000; }));
    EXPECT_GT(rig.Find<TAvVideoView>("VideoDisplayer")->FramesShown(), 0);
    ShootWindow(form, QStringLiteral("recorder-recording-video.png"));
    // Every second frame the camera handed over goes into the file; a
    // loaded machine reads late and the camera drops frames in between.
    // The stop runs at once, so nothing comes between this and the file.
    std::vector<qint64> expected;
    // Steps over positions in the handed-over list, not over camera numbers. If the camera
    // delivered numbers 0, 1, 3, 4, 6 after dropping two, positions 0, 2 and 4 are kept and the
    // file should hold 0, 3 and 6.
    for (size_t i = 0; i < rig.devices.handed.size(); i += 2)
        expected.push_back(rig.devices.handed[i].number);
    ASSERT_GE(expected.size(), 2u);
    // Position of the last kept picture. With 5 or with 6 handed over, 3 are kept and the last one
    // is at position 4; a trailing picture at an odd position must not stretch the duration.
    const qint64 lastUs = rig.devices.handed[(expected.size() - 1) * 2].timeUs;
    rig.Button("btnStop")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    const QString path = QDir(rig.folder).filePath(QStringLiteral("VIDEOEMSG2.avi"));
    EXPECT_EQ(form.ResultFile(), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(FileBytes(path), FileBytes(QDir(rig.folder).filePath(QStringLiteral("~capture.avi"))));
    // The capture time of the last picture over their count; without
    // dropped frames every second frame of 15 a second.
    EXPECT_EQ(form.FrameDuration(), quint32(quint64(lastUs / 1000) * 1000 / expected.size()));

    const QJsonArray streams = AvTest::Streams(path);
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject sv = streams[0].toObject();
    EXPECT_EQ(sv.value(QStringLiteral("codec_name")).toString(), QLatin1String("mpeg4"));
    EXPECT_EQ(sv.value(QStringLiteral("width")).toInt(), 160);
    EXPECT_EQ(sv.value(QStringLiteral("height")).toInt(), 120);
    EXPECT_EQ(sv.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(), QLatin1String("Mivo XVID ENCODER"));
    // ffprobe prints the time base in lowest terms, so the expected fraction is reduced first. A
    // duration of 133000 µs shares the factor 1000 with a million and is printed as 133/1000.
    const quint32 common = std::gcd(form.FrameDuration(), 1000000u);
    EXPECT_EQ(sv.value(QStringLiteral("time_base")).toString(),
              QStringLiteral("%1/%2").arg(form.FrameDuration() / common).arg(1000000u / common));
    const QJsonObject sa = streams[1].toObject();
    EXPECT_EQ(sa.value(QStringLiteral("codec_name")).toString(), QLatin1String("gsm_ms"));
    EXPECT_EQ(sa.value(QStringLiteral("sample_rate")).toString(), QLatin1String("8000"));
    EXPECT_EQ(sa.value(QStringLiteral("channels")).toInt(), 1);

    // The pictures: every second frame handed over, in order, close to what
    // the camera gave (an MPEG-4 quantiser of 8 keeps smooth fields above
    // 25 dB; another frame of the moving field is far below).
    const QByteArray video = AvTest::Decode({}, path,
                                            {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                             QStringLiteral("-pix_fmt"), QStringLiteral("bgr24")});
    constexpr qsizetype FrameBytes = 160 * 120 * 3;
    // The decoded stream has no marks between pictures, so its length divided by 57600 is the only
    // count of them. It must match before the loop cuts the stream into pictures.
    ASSERT_EQ(size_t(video.size() / FrameBytes), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        // ffmpeg writes the top row first, while the generated pictures are compared with the
        // bottom row first, so each is turned over before it is read.
        const QByteArray bgr = Flip(video.mid(qsizetype(k) * FrameBytes, FrameBytes));
        // The number is recovered from the picture's content. Even a lossy picture has to identify
        // itself, which catches a wrong order or a skipped frame that the count alone would miss.
        EXPECT_EQ(SyntheticVideoSource::FrameNumber({160, 120, bgr, 0}), expected[k]);
        EXPECT_GT(AvTest::Psnr(bgr, SyntheticVideoSource::Frame(QSize(160, 120), expected[k]).Bgr), 25.0);
    }

    // The sound: the speech from its start.
    const QByteArray sound = AvTest::Decode({}, path, QStringList{QStringLiteral("-map"), QStringLiteral("0:a")} + ToPcm);
    ASSERT_GT(sound.size(), 16000);
    // The recording was stopped after about three seconds, so the speech is cut to the decoded
    // length. Both start at the same point, and a late start of the sound would lower the
    // correlation.
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(AvTest::Speech().left(sound.size())), AvTest::Samples16(sound), 200), 0.8);
}

// The 2 MB stop, for sound and for pictures.
struct LimitCase
{
    const char* name;
    bool video;
};

class RecordingLimit : public testing::TestWithParam<LimitCase>
{
};

// Nothing clicks stop here: the form has to leave the recording state by itself. Both cases use
// the uncompressed mode, which reaches the limit soonest.
TEST_P(RecordingLimit, StopsOnceTheFilePassesTwoMegabytes)
{
    RecorderRig rig;
    rig.devices.fastSound = true;
    rig.devices.camera = RecorderDevices::Camera::Fast;
    TAvRecForm& form = rig.Open();
    if (GetParam().video) {
        rig.SetVideo(true);
        // Leaves pictures as the only source, so the limit must be reached by them and not with
        // the help of the fast sound.
        rig.SetAudio(false);
        rig.Check("chkRaw")->click();  // uncompressed pictures need no codec
    } else {
        rig.Check("chkNoCompress")->click();
    }
    rig.Button("btnRecord")->click();
    ASSERT_EQ(form.RecState(), TAvRecForm::Recording);
    ASSERT_TRUE(WaitFor([&] { return form.RecState() != TAvRecForm::Recording; }));
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    // The limit is a mark to pass, not a ceiling: what crosses it is still written. The upper
    // bound shows that the stop follows soon after.
    EXPECT_GT(form.FileSize(), TAvRecForm::MaxFileSize);
    EXPECT_LT(form.FileSize(), TAvRecForm::MaxFileSize + 200000);
    ASSERT_FALSE(form.ResultFile().isEmpty());
    EXPECT_GT(QFileInfo(form.ResultFile()).size(), qint64(TAvRecForm::MaxFileSize));
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordingLimit, testing::Values(LimitCase{"Voice", false}, LimitCase{"RawVideo", true}),
                         [](const testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST(TAvRecForm, SaveAsCopiesTheRecordingUnderTheNewName)
{
    RecorderRig rig;
    rig.devices.fastSound = true;
    TAvRecForm& form = rig.Open(3);
    // Picks the mode with its own extension, so the copies below show that the extension comes
    // from the recording: the box holds only "greeting", and the file is called greeting.sqa.
    rig.Check("chkMivo")->click();
    rig.Button("btnRecord")->click();
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= 1000; }));
    rig.Button("btnStop")->click();
    const QString first = form.ResultFile();
    ASSERT_EQ(first, QDir(rig.folder).filePath(QStringLiteral("VOICEMSG3.sqa")));

    // A bare name lands beside the recording.
    rig.Find<QLineEdit>("ledtFileName")->setText(QStringLiteral("greeting"));
    rig.Button("btnSaveAs")->click();
    const QString copy = QDir(rig.folder).filePath(QStringLiteral("greeting.sqa"));
    EXPECT_EQ(form.ResultFile(), copy);
    EXPECT_EQ(FileBytes(copy), FileBytes(first));
    // Saving copies and does not move: the first file stays, although the form now points at the
    // copy.
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(rig.root.windows.toasts.isEmpty());

    // A full path is taken as it is; an existing older file is replaced.
    const QString elsewhere = rig.root.File(QStringLiteral("kept"));
    QDir().mkpath(elsewhere);
    QFile old(elsewhere + QStringLiteral("/mail.sqa"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The content differs from the recording, so the comparison after saving proves the old file
    // was replaced and not just left in place.
    old.write("older");
    old.close();
    rig.Find<QLineEdit>("ledtFileName")->setText(elsewhere + QStringLiteral("/mail"));
    rig.Button("btnSaveAs")->click();
    EXPECT_EQ(form.ResultFile(), elsewhere + QStringLiteral("/mail.sqa"));
    EXPECT_EQ(FileBytes(form.ResultFile()), FileBytes(first));

    // Failures keep the recording and say so: a folder that does not exist,
    // and the recording's own name.
    const QString kept = form.ResultFile();
    // The second name has no extension, but with .sqa added it is the very file the form now
    // points at.
    for (const QString& name : {rig.root.File(QStringLiteral("missing/folder/mail")), elsewhere + QStringLiteral("/mail")}) {
        SCOPED_TRACE(name.toStdString());
        // Emptied in each round, so that exactly one message has to come from this attempt.
        rig.root.windows.toasts.clear();
        rig.Find<QLineEdit>("ledtFileName")->setText(name);
        rig.Button("btnSaveAs")->click();
        EXPECT_EQ(form.ResultFile(), kept);
        EXPECT_EQ(rig.root.windows.toasts, QStringList({QStringLiteral("22 保存文件失败！")}));
        // The bytes are checked as well as the path. Replacing a target by deleting it first would
        // destroy the recording when source and target are the same file.
        EXPECT_EQ(FileBytes(kept), FileBytes(first));
    }
}

TEST(TAvRecForm, CameraThatCannotOpenLeavesTheWindowRecordingUntilStop)
{
    RecorderRig rig;
    rig.devices.camera = RecorderDevices::Camera::Dead;
    TAvRecForm& form = rig.Open();
    rig.SetVideo(true);
    rig.Button("btnRecord")->click();
    // A camera that fails to open does not undo the start: the state changes and no message is
    // shown. The failure becomes visible only after the stop, as an empty result and a disabled
    // save-as button.
    EXPECT_EQ(form.RecState(), TAvRecForm::Recording);
    EXPECT_TRUE(rig.root.windows.toasts.isEmpty());
    EXPECT_TRUE(rig.Button("btnStop")->isEnabled());
    EXPECT_FALSE(rig.Button("btnRecord")->isEnabled());
    rig.Button("btnStop")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    EXPECT_TRUE(form.ResultFile().isEmpty());
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());
    EXPECT_FALSE(rig.Button("btnSaveAs")->isEnabled());
}

// Both ways out stop a running recording before the host hears of it.
struct CloseCase
{
    const char* name;
    const char* button;
    TAvRecForm::Result result;
};

class RecorderClose : public testing::TestWithParam<CloseCase>
{
};

// Clicks a closing button while a recording is still running and looks at the form from inside the
// callback, since that is the moment at which a host would read it.
TEST_P(RecorderClose, TheHostLearnsTheResultAfterTheStop)
{
    RecorderRig rig;
    rig.devices.fastSound = true;
    TAvRecForm& form = rig.Open(5);
    int calls = 0;
    // These starting values differ from what is expected later, so a callback that did not run, or
    // ran too early, cannot pass unnoticed.
    TAvRecForm::Result result = TAvRecForm::ResultNone;
    QString file;
    TAvRecForm::State state = TAvRecForm::Ready;
    form.OnRecorderClose = [&](TAvRecForm& closing) {
        ++calls;
        result = closing.ModalResult();
        file = closing.ResultFile();
        state = closing.RecState();
    };
    form.show();
    rig.Button("btnRecord")->click();
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= 500; }));
    rig.Button(GetParam().button)->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(state, TAvRecForm::Stopped);
    // The same file is expected for both buttons: closing with cancel still finishes the recording
    // and leaves it on disk. The name ends in .wav because the default voice mode is in use.
    EXPECT_EQ(file, QDir(rig.folder).filePath(QStringLiteral("VOICEMSG5.wav")));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, RecorderClose,
                         testing::Values(CloseCase{"Add", "btnAdd", TAvRecForm::ResultOk}, CloseCase{"Close", "btnClose", TAvRecForm::ResultCancel}),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// 播放 sends the recording to the chosen speaker until its recorded length
// has played; the speech comes back as the codec left it.
TEST(TAvRecForm, PlaysTheRecordedSpeechToTheSpeaker)
{
    if (!HaveTools())
        GTEST_SKIP() << "espeak-ng, sox, ffmpeg or ffprobe is not installed";
    RecorderRig rig;
    rig.devices.fastSound = true;
    rig.devices.fastSoundData = DeliveredSpeech();
    // 48000 bytes are three seconds, enough for progress to be seen between the start and the end
    // of playback.
    ASSERT_GT(rig.devices.fastSoundData.size(), 48000);
    TAvRecForm& form = rig.Open();
    rig.Button("btnRecord")->click();
    // All of the speech, at once.
    const quint32 speechMs = quint32(rig.devices.fastSoundData.size() / 16);
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= speechMs; }));
    rig.Button("btnStop")->click();
    // Equality matters here, since playback is measured against this length below.
    ASSERT_EQ(form.ElapsedMs(), speechMs);

    rig.Button("btnPlay")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Playing);
    EXPECT_EQ(form.PlayedMs(), 0u);
    EXPECT_EQ(form.StatusTexts().value(0), QStringLiteral("正在播放..."));
    for (const char* name : {"btnRecord", "btnPlay", "chkMivo", "chkNormal", "chkXVID", "ledtFileName"})
        EXPECT_FALSE(rig.Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(rig.Button("btnStop")->isEnabled());
    QString during;
    // Keeps overwriting the text while playback runs, so the last one seen during playing is
    // checked. It has to be collected inside the wait, because the state has already changed once
    // the wait returns.
    ASSERT_TRUE(WaitFor([&] {
        if (form.RecState() == TAvRecForm::Playing && form.PlayedMs() > 0)
            during = form.StatusTexts().value(1);
        return form.RecState() != TAvRecForm::Playing;
    }));
    EXPECT_TRUE(during.startsWith(QStringLiteral("时间:"))) << during.toStdString();
    EXPECT_TRUE(during.endsWith(QStringLiteral("/%1秒").arg(QString::number(form.ElapsedMs() / 1000.0, 'f', 2)))) << during.toStdString();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    // Stopped by the recorded length or by the end of the file, whichever
    // the speaker reached first: within a tick of the end.
    EXPECT_NEAR(double(form.PlayedMs()), double(form.ElapsedMs()), 2.0 * TAvFilePlayback::TickMs);
    EXPECT_TRUE(rig.Button("btnPlay")->isEnabled());
    EXPECT_TRUE(rig.Button("btnRecord")->isEnabled());

    const QByteArray& played = rig.devices.played;
    // Compares bytes with bytes, at 16 to the millisecond. The margin of 16000 bytes allows one
    // second more or less at the speaker.
    EXPECT_NEAR(double(played.size()), double(form.ElapsedMs()) * 16, 16000.0);
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(rig.devices.fastSoundData.left(played.size())), AvTest::Samples16(played), 200), 0.8);
}

TEST(TAvRecForm, PlaysTheRecordedVideoOnItsDisplay)
{
    if (const char* missing = MissingVideoTools())
        GTEST_SKIP() << missing;
    RecorderRig rig;
    rig.devices.speechFile = WriteSpeech(rig.root.File(QStringLiteral("speech")));
    TAvRecForm& form = rig.Open();
    rig.SetVideo(true);
    rig.Button("btnRecord")->click();
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= 2000; }));
    rig.Button("btnStop")->click();
    auto* display = rig.Find<TAvVideoView>("VideoDisplayer");
    // isVisibleTo asks whether the view would show if the form did. The form is not shown in this
    // test, so plain isVisible would not tell the two states apart.
    EXPECT_FALSE(display->isVisibleTo(&form));
    // The counter runs on across recording and playback, so its value here is subtracted later to
    // leave only the played pictures.
    const int shownWhileRecording = display->FramesShown();

    rig.Button("btnPlay")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Playing);
    EXPECT_TRUE(display->isVisibleTo(&form));
    ASSERT_TRUE(WaitFor([&] { return form.RecState() != TAvRecForm::Playing; }));
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    // Every second camera frame was recorded, and each is shown again.
    EXPECT_GE(display->FramesShown() - shownWhileRecording, shownWhileRecording / 2 - 1);
    EXPECT_GT(form.PlayedMs(), 1000u);
    EXPECT_FALSE(display->isVisibleTo(&form));
    EXPECT_GT(rig.devices.played.size(), 16000);
}

TEST(TAvRecForm, PlayStopsOnStopAndOnAFileThatIsNotThere)
{
    RecorderRig rig;
    rig.devices.fastSound = true;
    TAvRecForm& form = rig.Open();
    rig.Button("btnRecord")->click();
    ASSERT_TRUE(WaitFor([&] { return form.ElapsedMs() >= 2000; }));
    rig.Button("btnStop")->click();

    rig.Button("btnPlay")->click();
    ASSERT_EQ(form.RecState(), TAvRecForm::Playing);
    // Pressed straight after the start with two seconds recorded, so the played time must stay
    // below the full length.
    rig.Button("btnStop")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    EXPECT_LT(form.PlayedMs(), form.ElapsedMs());
    EXPECT_TRUE(rig.Button("btnPlay")->isEnabled());

    // 播放 takes the file of the name in the box.
    rig.Find<QLineEdit>("ledtFileName")->setText(QStringLiteral("nothing-here"));
    // A good recording still exists, yet playback fails: the name in the box decides, not the last
    // result. The form must return to a state in which playing can be tried again.
    rig.Button("btnPlay")->click();
    EXPECT_EQ(form.RecState(), TAvRecForm::Stopped);
    EXPECT_EQ(rig.root.windows.toasts, QStringList({QStringLiteral("22 无法播放文件")}));
    EXPECT_TRUE(rig.Button("btnPlay")->isEnabled());
}

TEST(TAvRecStatusBox, ComposesTheStatusLine)
{
    // The arguments are the state, the recorded and the played milliseconds, and the size in
    // bytes. State 2 is recording: 1234 ms are shown as 1.23 and 2048 bytes as 2.00 KB.
    EXPECT_EQ(TAvRecStatusBox::Compose(2, 1234, 0, 2048),
              QStringList({QStringLiteral("正在录制..."), QStringLiteral("时间:1.23秒"), QStringLiteral("文件大小:2.00KB")}));
    // In state 3 the played time comes before the recorded one, 1500 and 5000 ms giving 1.50/5.00.
    EXPECT_EQ(TAvRecStatusBox::Compose(3, 5000, 1500, 1536),
              QStringList({QStringLiteral("正在播放..."), QStringLiteral("时间:1.50/5.00秒"), QStringLiteral("文件大小:1.50KB")}));
    EXPECT_EQ(TAvRecStatusBox::Compose(1, 0, 0, 0).value(0), QStringLiteral("停止"));
}
