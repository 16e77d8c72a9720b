#pragma once

// Outside tools for the recording tests: espeak-ng speech resampled by sox,
// ffprobe for headers, ffmpeg for decoding, and the correlation of what
// comes back with what went in.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace AvTest {

// Runs a tool to its end (bounded); its standard output, or a null array
// when it failed.
inline QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    QByteArray out = p.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// About four seconds of speech as 8 kHz 16-bit mono PCM, made once.
inline const QByteArray& Speech()
{
    static const QByteArray pcm = [] {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("speech.wav"));
        const QString raw = dir.filePath(QStringLiteral("speech.raw"));
        Run(QStringLiteral("espeak-ng"),
            {QStringLiteral("-w"), wav, QStringLiteral("Recording a voice message for the instant mail, one two three four five.")});
        Run(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
                                    QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                    QStringLiteral("-t"), QStringLiteral("raw"), raw});
        QFile f(raw);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return pcm;
}

inline std::vector<double> Samples16(const QByteArray& pcm)
{
    std::vector<double> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i) {
        qint16 s;
        std::memcpy(&s, pcm.constData() + 2 * i, 2);
        out[i] = s;
    }
    return out;
}

// The best normalised correlation of b against a within ±maxLag samples.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b, int maxLag)
{
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = long(i) + lag;
            if (j < 0 || j >= long(b.size()))
                continue;
            ab += a[i] * b[size_t(j)];
            aa += a[i] * a[i];
            bb += b[size_t(j)] * b[size_t(j)];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// ffprobe's view of a file's streams.
inline QJsonArray Streams(const QString& path)
{
    const QByteArray json = Run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                                            QStringLiteral("-of"), QStringLiteral("json"), path});
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
}

// What ffprobe says of every voice file's one stream: the codec (checked
// where ffprobe names one for the tag), the tag, 8 kHz mono, the bit rate.
inline void ExpectVoiceStream(const QJsonObject& s, const char* codec, const char* codecTag, const char* bitRate)
{
    if (*codec) {
        EXPECT_EQ(s.value(QStringLiteral("codec_name")).toString(), QLatin1String(codec));
    }
    EXPECT_EQ(s.value(QStringLiteral("codec_tag")).toString(), QLatin1String(codecTag));
    EXPECT_EQ(s.value(QStringLiteral("sample_rate")).toString(), QLatin1String("8000"));
    EXPECT_EQ(s.value(QStringLiteral("channels")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("bit_rate")).toString(), QLatin1String(bitRate));
}

// ffmpeg decoding the input (with the given input options) to raw output.
inline QByteArray Decode(const QStringList& inputOptions, const QString& path, const QStringList& outputOptions)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin")};
    args << inputOptions << QStringLiteral("-i") << path << outputOptions << QStringLiteral("-");
    return Run(QStringLiteral("ffmpeg"), args);
}

// A synthetic camera frame, 160 × 120 bottom-up BGR: a gradient with a box
// that moves with the frame number.
inline QByteArray Frame(int n)
{
    QByteArray bgr(160 * 120 * 3, Qt::Uninitialized);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            char* p = bgr.data() + (y * 160 + x) * 3;
            const bool box = x >= (n * 3) % 120 && x < (n * 3) % 120 + 30 && y >= 40 && y < 80;
            p[0] = char(box ? 230 : x);
            p[1] = char(box ? 40 : y * 2);
            p[2] = char(box ? 60 : (x + y + n) & 0xFF);
        }
    }
    return bgr;
}

inline double Psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace AvTest
