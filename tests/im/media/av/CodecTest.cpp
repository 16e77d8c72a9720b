// The codec calls: G.729 and GSM round trips of speech, and the XviD
// facade's states, a missing library, and frames it must refuse.
#include "AvTestSupport.h"
#include "G729Codec.h"
#include "Gsm610Codec.h"
#include "XvidCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(G729, SpeechSurvivesTheRoundTrip)
{
    va_g729a_init_encoder();
    va_g729a_init_decoder();
    const QByteArray& speech = AvTest::Speech();
    ASSERT_GT(speech.size(), 16000);
    const qsizetype frames = speech.size() / G729::PcmBytes;
    QByteArray decoded(frames * G729::PcmBytes, '\0');
    for (qsizetype i = 0; i < frames; ++i) {
        unsigned char frame[G729::FrameBytes];
        va_g729a_encoder(reinterpret_cast<const short*>(speech.constData() + i * G729::PcmBytes), frame);
        va_g729a_decoder(frame, reinterpret_cast<short*>(decoded.data() + i * G729::PcmBytes), 0);
    }
    EXPECT_GT(AvTest::Correlation(AvTest::Samples16(speech.left(decoded.size())), AvTest::Samples16(decoded), 200), 0.7);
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
        CloseVideoCodec();
    }
};

TEST_F(Xvid, MissingLibraryGivesFalse)
{
    XvidCodec::SetLibraryName("libxvidcore-not-here.so.4");
    EXPECT_FALSE(OpenVideoCodec(160, 120, 15));
    EXPECT_FALSE(VideoCodecOpen());
    EXPECT_FALSE(RecreateVideoEncoder(160, 120));
    TEncodedVideoFrame frame;
    EXPECT_FALSE(EncodeVideoPicture(AvTest::Frame(0), 160, 120, true, 8, frame));
    QByteArray bgr;
    EXPECT_FALSE(DecodeVideoPicture(QByteArray(100, 'x'), 160, 120, bgr));
}

TEST_F(Xvid, OpenEncodeDecodeClose)
{
    ASSERT_TRUE(OpenVideoCodec(160, 120, 15));
    EXPECT_TRUE(VideoCodecOpen());
    // Opening again closes and reopens.
    ASSERT_TRUE(OpenVideoCodec(160, 120, 15));
    QByteArray bgr;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        TEncodedVideoFrame frame;
        ASSERT_TRUE(EncodeVideoPicture(AvTest::Frame(n), 160, 120, n < 2, 4, frame));
        EXPECT_EQ(frame.key, n < 2);
        ASSERT_TRUE(DecodeVideoPicture(frame.bytes, 160, 120, bgr));
        EXPECT_EQ(bgr.size(), 160 * 120 * 3);
        EXPECT_GT(AvTest::Psnr(bgr, AvTest::Frame(n)), 28.0);
    }
    ASSERT_TRUE(RecreateVideoEncoder(160, 120));
    TEncodedVideoFrame frame;
    EXPECT_TRUE(EncodeVideoPicture(AvTest::Frame(9), 160, 120, false, 8, frame));
    CloseVideoCodec();
    EXPECT_FALSE(VideoCodecOpen());
    EXPECT_FALSE(EncodeVideoPicture(AvTest::Frame(9), 160, 120, false, 8, frame));
}

// A stream that declares another picture size never writes into a buffer
// made for 160 × 120; garbage is a skipped frame.
TEST_F(Xvid, RefusesFramesThatDoNotFit)
{
    ASSERT_TRUE(OpenVideoCodec(160, 120, 15));
    ASSERT_TRUE(RecreateVideoEncoder(320, 240));
    QByteArray big(320 * 240 * 3, '\x40');
    TEncodedVideoFrame frame;
    ASSERT_TRUE(EncodeVideoPicture(big, 320, 240, true, 4, frame));
    QByteArray bgr;
    EXPECT_FALSE(DecodeVideoPicture(frame.bytes, 160, 120, bgr));
    EXPECT_LE(bgr.size(), 160 * 120 * 3);
    const QByteArray garbage[] = {QByteArray(1, '\0'), QByteArray(64, '\xFF'), QByteArray::fromHex("000001b0f5000001b5"),
                                  frame.bytes.left(20)};
    for (const QByteArray& g : garbage)
        EXPECT_FALSE(DecodeVideoPicture(g, 160, 120, bgr));
    // The right size decodes again after the refusals.
    ASSERT_TRUE(RecreateVideoEncoder(160, 120));
    ASSERT_TRUE(EncodeVideoPicture(AvTest::Frame(1), 160, 120, true, 4, frame));
    EXPECT_TRUE(DecodeVideoPicture(frame.bytes, 160, 120, bgr));
}

// A decoder that has seen no VOL header yet takes a predicted frame
// without output and without harm.
TEST_F(Xvid, PredictedFrameBeforeAnyHeaderIsSkipped)
{
    ASSERT_TRUE(OpenVideoCodec(160, 120, 15));
    std::vector<QByteArray> frames;
    for (int n = 0; n < 3; ++n) {
        TEncodedVideoFrame frame;
        ASSERT_TRUE(EncodeVideoPicture(AvTest::Frame(n), 160, 120, n == 0, 8, frame));
        frames.push_back(frame.bytes);
    }
    ASSERT_TRUE(OpenVideoCodec(160, 120, 15));
    QByteArray bgr;
    EXPECT_FALSE(DecodeVideoPicture(frames[2], 160, 120, bgr));
    EXPECT_TRUE(DecodeVideoPicture(frames[0], 160, 120, bgr));
    EXPECT_TRUE(DecodeVideoPicture(frames[1], 160, 120, bgr));
}

} // namespace
