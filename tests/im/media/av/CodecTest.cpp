// The codec calls: G.729 and GSM round trips of speech, the XviD codec's
// states, a missing library, and frames it must refuse; codecs of two
// streams used by turns give what each gives alone.
#include "AvTestSupport.h"
#include "G729Codec.h"
#include "Gsm610Codec.h"
#include "XvidCodec.h"

#include <QSize>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(G729, SpeechSurvivesTheRoundTrip)
{
    TG729Encoder encoder;
    TG729Decoder decoder;
    const QByteArray& speech = AvTest::Speech();
    ASSERT_GT(speech.size(), 16000);
    const qsizetype frames = speech.size() / G729::PcmBytes;
    QByteArray decoded(frames * G729::PcmBytes, '\0');
    for (qsizetype i = 0; i < frames; ++i) {
        unsigned char frame[G729::FrameBytes];
        encoder.Encode(reinterpret_cast<const short*>(speech.constData() + i * G729::PcmBytes), frame);
        decoder.Decode(frame, reinterpret_cast<short*>(decoded.data() + i * G729::PcmBytes));
    }
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech.left(decoded.size())), AvTest::Samples16(decoded), 200), 0.7);
}

// Two calls (or a call and a recording) encode and decode by turns: each
// stream comes out as it would alone, because each has its own states.
TEST(G729, TwoStreamsByTurnsEachAsAlone)
{
    const QByteArray& speech = AvTest::Speech();
    const qsizetype frames = speech.size() / G729::PcmBytes / 2;
    const auto pcm = [&](int stream, qsizetype i) {
        return reinterpret_cast<const short*>(speech.constData() + (stream * frames + i) * G729::PcmBytes);
    };
    // Each stream alone: its frames and what they decode to.
    QByteArray aloneFrames[2], aloneDecoded[2];
    for (int stream = 0; stream < 2; ++stream) {
        TG729Encoder encoder;
        TG729Decoder decoder;
        for (qsizetype i = 0; i < frames; ++i) {
            unsigned char frame[G729::FrameBytes];
            short out[G729::FrameSamples];
            encoder.Encode(pcm(stream, i), frame);
            decoder.Decode(frame, out);
            aloneFrames[stream].append(reinterpret_cast<const char*>(frame), G729::FrameBytes);
            aloneDecoded[stream].append(reinterpret_cast<const char*>(out), G729::PcmBytes);
        }
    }
    TG729Encoder encoders[2];
    TG729Decoder decoders[2];
    QByteArray turnFrames[2], turnDecoded[2];
    for (qsizetype i = 0; i < frames; ++i) {
        for (int stream = 0; stream < 2; ++stream) {
            unsigned char frame[G729::FrameBytes];
            short out[G729::FrameSamples];
            encoders[stream].Encode(pcm(stream, i), frame);
            decoders[stream].Decode(frame, out);
            turnFrames[stream].append(reinterpret_cast<const char*>(frame), G729::FrameBytes);
            turnDecoded[stream].append(reinterpret_cast<const char*>(out), G729::PcmBytes);
        }
    }
    for (int stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(turnFrames[stream], aloneFrames[stream]);
        EXPECT_EQ(turnDecoded[stream], aloneDecoded[stream]);
    }
}

TEST(Gsm610, SpeechSurvivesTheRoundTripInAnyPieces)
{
    const QByteArray& speech = AvTest::Speech();
    TGsm610Encoder encoder;
    QByteArray blocks;
    // Pieces of odd sizes: blocks come out whole all the same.
    for (qsizetype at = 0, step = 1; at < speech.size(); at += step, step = step * 3 % 997 + 1)
        blocks.append(encoder.Encode(speech.mid(at, step)));
    blocks.append(encoder.Flush());
    EXPECT_EQ(blocks.size() % Gsm610::BlockBytes, 0);
    EXPECT_EQ(blocks.size() / Gsm610::BlockBytes, (speech.size() + Gsm610::BlockPcmBytes - 1) / Gsm610::BlockPcmBytes);
    TGsm610Decoder decoder;
    const QByteArray decoded = decoder.Decode(blocks + QByteArray(30, '\x55'));
    EXPECT_EQ(decoded.size(), blocks.size() / Gsm610::BlockBytes * Gsm610::BlockPcmBytes);
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech), AvTest::Samples16(decoded), 50), 0.8);
}

class Xvid : public testing::Test
{
protected:
    void TearDown() override
    {
        XvidCodec::SetLibraryName({});
        codec.CloseVideoCodec();
    }
    TXvidCodec codec;
};

TEST_F(Xvid, MissingLibraryGivesFalse)
{
    XvidCodec::SetLibraryName("libxvidcore-not-here.so.4");
    EXPECT_FALSE(codec.OpenVideoCodec(160, 120, 15));
    EXPECT_FALSE(codec.VideoCodecOpen());
    EXPECT_FALSE(codec.RecreateVideoEncoder(160, 120));
    TEncodedVideoFrame frame;
    EXPECT_FALSE(codec.EncodeVideoPicture(AvTest::Frame(0), 160, 120, true, 8, frame));
    QByteArray bgr;
    EXPECT_FALSE(codec.DecodeVideoPicture(QByteArray(100, 'x'), 160, 120, bgr));
}

TEST_F(Xvid, OpenEncodeDecodeClose)
{
    ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    EXPECT_TRUE(codec.VideoCodecOpen());
    // Opening again closes and reopens.
    ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    QByteArray bgr;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        TEncodedVideoFrame frame;
        ASSERT_TRUE(codec.EncodeVideoPicture(AvTest::Frame(n), 160, 120, n < 2, 4, frame));
        EXPECT_EQ(frame.key, n < 2);
        ASSERT_TRUE(codec.DecodeVideoPicture(frame.bytes, 160, 120, bgr));
        EXPECT_EQ(bgr.size(), 160 * 120 * 3);
        EXPECT_GT(AvTest::Psnr(bgr, AvTest::Frame(n)), 28.0);
    }
    ASSERT_TRUE(codec.RecreateVideoEncoder(160, 120));
    TEncodedVideoFrame frame;
    EXPECT_TRUE(codec.EncodeVideoPicture(AvTest::Frame(9), 160, 120, false, 8, frame));
    codec.CloseVideoCodec();
    EXPECT_FALSE(codec.VideoCodecOpen());
    EXPECT_FALSE(codec.EncodeVideoPicture(AvTest::Frame(9), 160, 120, false, 8, frame));
}

// The camera picture twice as large (320 × 240), each pixel doubled.
QByteArray Doubled(const QByteArray& small)
{
    QByteArray big(320 * 240 * 3, Qt::Uninitialized);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            std::memcpy(big.data() + (y * 320 + x) * 3, small.constData() + ((y / 2) * 160 + x / 2) * 3, 3);
    return big;
}

// A call at 320 × 240 and a recording at 160 × 120 encode and decode by
// turns: each stream is byte for byte what it is alone and decodes in its
// own decoder, and closing one leaves the other working.
TEST_F(Xvid, TwoCodecsByTurnsEachAsAlone)
{
    constexpr int Frames = 8;
    const QSize sizes[2] = {{320, 240}, {160, 120}};
    const auto picture = [](int stream, int n) { return stream == 0 ? Doubled(AvTest::Frame(n)) : AvTest::Frame(n + 40); };
    std::vector<QByteArray> alone[2];
    for (int stream = 0; stream < 2; ++stream) {
        TXvidCodec own;
        ASSERT_TRUE(own.OpenVideoCodec(sizes[stream].width(), sizes[stream].height(), 15));
        for (int n = 0; n < Frames; ++n) {
            TEncodedVideoFrame frame;
            ASSERT_TRUE(own.EncodeVideoPicture(picture(stream, n), sizes[stream].width(), sizes[stream].height(), n == 0, 6, frame));
            alone[stream].push_back(frame.bytes);
        }
    }
    TXvidCodec codecs[2];
    for (int stream = 0; stream < 2; ++stream)
        ASSERT_TRUE(codecs[stream].OpenVideoCodec(sizes[stream].width(), sizes[stream].height(), 15));
    for (int n = 0; n < Frames; ++n) {
        for (int stream = 0; stream < 2; ++stream) {
            SCOPED_TRACE(testing::Message() << "stream " << stream << " frame " << n);
            const int w = sizes[stream].width(), h = sizes[stream].height();
            TEncodedVideoFrame frame;
            ASSERT_TRUE(codecs[stream].EncodeVideoPicture(picture(stream, n), w, h, n == 0, 6, frame));
            EXPECT_EQ(frame.bytes, alone[stream][size_t(n)]);
            QByteArray bgr;
            ASSERT_TRUE(codecs[stream].DecodeVideoPicture(frame.bytes, w, h, bgr));
            EXPECT_GT(AvTest::Psnr(bgr, picture(stream, n)), 28.0);
        }
    }
    codecs[0].CloseVideoCodec();
    EXPECT_FALSE(codecs[0].VideoCodecOpen());
    EXPECT_TRUE(codecs[1].VideoCodecOpen());
    TEncodedVideoFrame frame;
    ASSERT_TRUE(codecs[1].EncodeVideoPicture(picture(1, Frames), 160, 120, false, 6, frame));
    QByteArray bgr;
    ASSERT_TRUE(codecs[1].DecodeVideoPicture(frame.bytes, 160, 120, bgr));
    EXPECT_GT(AvTest::Psnr(bgr, picture(1, Frames)), 28.0);
}

// A stream that declares another picture size never writes into a buffer
// made for 160 × 120; garbage is a skipped frame.
TEST_F(Xvid, RefusesFramesThatDoNotFit)
{
    ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    ASSERT_TRUE(codec.RecreateVideoEncoder(320, 240));
    QByteArray big(320 * 240 * 3, '\x40');
    TEncodedVideoFrame frame;
    ASSERT_TRUE(codec.EncodeVideoPicture(big, 320, 240, true, 4, frame));
    QByteArray bgr;
    EXPECT_FALSE(codec.DecodeVideoPicture(frame.bytes, 160, 120, bgr));
    EXPECT_LE(bgr.size(), 160 * 120 * 3);
    const QByteArray garbage[] = {QByteArray(1, '\0'), QByteArray(64, '\xFF'), QByteArray::fromHex("000001b0f5000001b5"),
                                  frame.bytes.left(20)};
    for (const QByteArray& g : garbage)
        EXPECT_FALSE(codec.DecodeVideoPicture(g, 160, 120, bgr));
    // The right size decodes again after the refusals.
    ASSERT_TRUE(codec.RecreateVideoEncoder(160, 120));
    ASSERT_TRUE(codec.EncodeVideoPicture(AvTest::Frame(1), 160, 120, true, 4, frame));
    EXPECT_TRUE(codec.DecodeVideoPicture(frame.bytes, 160, 120, bgr));
}

// A decoder that has seen no VOL header yet takes a predicted frame
// without output and without harm.
TEST_F(Xvid, PredictedFrameBeforeAnyHeaderIsSkipped)
{
    ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    std::vector<QByteArray> frames;
    for (int n = 0; n < 3; ++n) {
        TEncodedVideoFrame frame;
        ASSERT_TRUE(codec.EncodeVideoPicture(AvTest::Frame(n), 160, 120, n == 0, 8, frame));
        frames.push_back(frame.bytes);
    }
    ASSERT_TRUE(codec.OpenVideoCodec(160, 120, 15));
    QByteArray bgr;
    EXPECT_FALSE(codec.DecodeVideoPicture(frames[2], 160, 120, bgr));
    EXPECT_TRUE(codec.DecodeVideoPicture(frames[0], 160, 120, bgr));
    EXPECT_TRUE(codec.DecodeVideoPicture(frames[1], 160, 120, bgr));
}

} // namespace
