// One minute of a video message: 160 × 120 camera frames at the recorded
// rate (7.5 per second, every second frame of a 15 fps camera) with speech,
// from raw files on disk into an .avi (XviD, quantiser 8; GSM 6.10 sound)
// the way the recorder writes it. In the same run the anchor is ffmpeg
// making an .avi from the same raw files with -c:v libxvid -c:a libgsm_ms.
// The ratio ours / ffmpeg is printed at the end; goal <= 1.5. The G.729
// line gives encode plus decode time of the same minute of speech as a
// fraction of its playing time.
#include "AvTestSupport.h"
#include "G729Codec.h"
#include "VideoMessageWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Seconds = 60;
constexpr int RecordedFrames = Seconds * 15 / 2;
constexpr qsizetype FrameBytes = TVideoMessageWriter::FrameBytes;
constexpr qsizetype SoundBytes = qsizetype(Seconds) * 16000;

double g_ours = 0, g_anchor = 0, g_g729 = 0;
QTemporaryDir* g_dir = nullptr;

QString VideoRaw()
{
    return g_dir->filePath(QStringLiteral("video.raw"));
}

QString SoundRaw()
{
    return g_dir->filePath(QStringLiteral("sound.raw"));
}

// espeak-ng speech repeated to a minute of 8 kHz 16-bit mono, and the
// tests' frames of a gradient with a moving box; written once for both.
bool MakeInput()
{
    const QByteArray& speech = AvTest::Speech();
    if (speech.isEmpty())
        return false;
    QByteArray sound;
    while (sound.size() < SoundBytes)
        sound.append(speech);
    sound.truncate(SoundBytes);
    QFile s(SoundRaw());
    if (!s.open(QIODevice::WriteOnly) || s.write(sound) != sound.size())
        return false;
    QFile v(VideoRaw());
    if (!v.open(QIODevice::WriteOnly))
        return false;
    for (int n = 0; n < RecordedFrames; ++n) {
        const QByteArray frame = AvTest::Frame(n);
        if (v.write(frame) != frame.size())
            return false;
    }
    return true;
}

void BM_OurRecorder(benchmark::State& state)
{
    const QString out = g_dir->filePath(QStringLiteral("ours.avi"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QFile video(VideoRaw()), sound(SoundRaw());
        TVideoMessageWriter writer;
        if (!video.open(QIODevice::ReadOnly) || !sound.open(QIODevice::ReadOnly)
            || !writer.Start(out, TVideoMode::Xvid, true)) {
            state.SkipWithError("cannot start the recording");
            return;
        }
        for (int n = 0; n < RecordedFrames; ++n) {
            const QByteArray frame = video.read(FrameBytes);
            const quint32 ms = quint32(qint64(n) * 2000 / 15);
            // The camera's frame in between is counted and skipped.
            if (!writer.AddCameraFrame(frame, ms) || !writer.AddCameraFrame(frame, ms + 66)) {
                state.SkipWithError("a frame failed");
                return;
            }
            while (sound.pos() < qint64(ms + 133) * 16 && !sound.atEnd())
                writer.AddSound(sound.read(3200));
        }
        while (!sound.atEnd())
            writer.AddSound(sound.read(3200));
        if (!writer.Finish()) {
            state.SkipWithError("the file was not finished");
            return;
        }
        g_ours = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_ours);
    }
    state.counters["bytes"] = double(QFile(out).size());
}

void BM_FfmpegLibxvid(benchmark::State& state)
{
    const QString out = g_dir->filePath(QStringLiteral("ffmpeg.avi"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int rc = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-f"),
             QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgr24"), QStringLiteral("-s"),
             QStringLiteral("160x120"), QStringLiteral("-r"), QStringLiteral("7.5"), QStringLiteral("-i"), VideoRaw(),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"),
             QStringLiteral("1"), QStringLiteral("-i"), SoundRaw(), QStringLiteral("-c:v"), QStringLiteral("libxvid"),
             QStringLiteral("-c:a"), QStringLiteral("libgsm_ms"), out});
        g_anchor = timer.nsecsElapsed() / 1e9;
        if (rc != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(g_anchor);
    }
    state.counters["bytes"] = double(QFile(out).size());
}

void BM_G729Minute(benchmark::State& state)
{
    QFile sound(SoundRaw());
    if (!sound.open(QIODevice::ReadOnly))
        return;
    const QByteArray pcm = sound.readAll();
    QByteArray decoded(pcm.size(), '\0');
    TG729Encoder encoder;
    TG729Decoder decoder;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at + G729::PcmBytes <= pcm.size(); at += G729::PcmBytes) {
            unsigned char frame[G729::FrameBytes];
            encoder.Encode(reinterpret_cast<const short*>(pcm.constData() + at), frame);
            decoder.Decode(frame, reinterpret_cast<short*>(decoded.data() + at));
        }
        g_g729 = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_g729);
    }
    benchmark::DoNotOptimize(decoded.data());
}

} // namespace

BENCHMARK(BM_OurRecorder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegLibxvid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G729Minute)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    if (!MakeInput()) {
        std::fprintf(stderr, "espeak-ng or sox made no input\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0 && g_anchor > 0)
        std::printf("\n60 s of 160x120 video with GSM sound into .avi: ours %.3f s, ffmpeg libxvid+libgsm_ms %.3f s, ratio %.2f (goal <= 1.5)\n",
                    g_ours, g_anchor, g_ours / g_anchor);
    if (g_g729 > 0)
        std::printf("G.729 encode+decode of 60 s of speech: %.3f s, real-time factor %.4f (%.0fx faster than real time)\n", g_g729,
                    g_g729 / Seconds, Seconds / g_g729);
    benchmark::Shutdown();
    return 0;
}
