// The call messages and the counters that keep calls in real time, on
// their own: reassembly of voice and video messages, the speaker's queue
// limit and the skipping of frames while the transport is busy.
#include "CallMessages.h"
#include "CallPacing.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using Result = TCallReassembly::Result;

// A run of one letter, so a joined payload shows by its letters which message each part came from
// and in what order.
QByteArray Bytes(int count, char fill)
{
    return QByteArray(count, fill);
}

// A head announcing `length` with whatever `body` follows it.
QByteArray VoiceHead(quint32 length, const QByteArray& body)
{
    // The length is written on its own, never taken from the body, so a case can announce more
    // than it sends (90 with 30 bytes, a split message) or less (30 with 40 bytes).
    QByteArray head(4, '\0');
    qToLittleEndian<quint32>(length, head.data());
    return head + body;
}

// The video head is 8 bytes, little-endian: the length at 0, the width at 4 and the height at 6.
// As in VoiceHead, the length need not match the body. Width and height are cut to 16 bits, so a
// case must stay below 65536 to send the size it names.
QByteArray VideoHead(quint32 length, int width, int height, const QByteArray& body)
{
    QByteArray head(8, '\0');
    qToLittleEndian<quint32>(length, head.data());
    qToLittleEndian<quint16>(quint16(width), head.data() + 4);
    qToLittleEndian<quint16>(quint16(height), head.data() + 6);
    return head + body;
}

// Pins the byte layout from the sending side by reading the fields at fixed offsets. The
// reassembly cases below build their heads by hand with the same offsets, so a change of layout
// has to be made in both places.
TEST(CallWire, MessagesHaveTheirHeads)
{
    const QByteArray voice = CallWire::VoiceMessage(Bytes(60, 'v'));
    // 4 bytes of head and 60 of body. The size is asserted, not just expected, because the reads
    // below would run past the end of a shorter message.
    ASSERT_EQ(voice.size(), 64);
    EXPECT_EQ(qFromLittleEndian<quint32>(voice.constData()), 60u);
    EXPECT_EQ(voice.mid(4), Bytes(60, 'v'));

    const QByteArray video = CallWire::VideoMessage(Bytes(100, 'f'), QSize(320, 240));
    // 8 bytes of head and 100 of body; the length field counts the body alone.
    ASSERT_EQ(video.size(), 108);
    EXPECT_EQ(qFromLittleEndian<quint32>(video.constData()), 100u);
    EXPECT_EQ(qFromLittleEndian<quint16>(video.constData() + 4), 320);
    EXPECT_EQ(qFromLittleEndian<quint16>(video.constData() + 6), 240);
}

// One message handed to Take and the answer it must give.
struct Step
{
    QByteArray message;
    Result result;
};

// One reassembly from its first message to its last. The payload is compared only when the last
// step completes, so cases ending in Ignored or Dropped leave it empty. A frame size left as {} is
// an invalid QSize and is not compared, which is how the voice cases skip it.
struct ReassemblyCase
{
    const char* name;
    TCallReassembly::Kind kind;
    std::vector<Step> steps;
    QByteArray payload;  // after the last step, when it completed
    QSize frameSize;
};

class Reassembly : public ::testing::TestWithParam<ReassemblyCase>
{
};

TEST_P(Reassembly, Steps)
{
    const ReassemblyCase& c = GetParam();
    // One object takes all the steps of a case, so what an earlier message left behind is part of
    // what is tested. Each case starts with a fresh one.
    TCallReassembly reassembly(c.kind);
    // A wrong answer does not stop the loop: the later steps still run and report their own index.
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(reassembly.Take(c.steps[i].message), c.steps[i].result) << "step " << i;
    if (!c.steps.empty() && c.steps.back().result == Result::Complete) {
        EXPECT_EQ(reassembly.Payload(), c.payload);
    }
    if (c.frameSize.isValid()) {
        EXPECT_EQ(reassembly.FrameSize(), c.frameSize);
    }
}

const auto Voice = TCallReassembly::Kind::Voice;
const auto Video = TCallReassembly::Kind::Video;

// The limits are tested from both sides. Voice: 4 + 23 = 27 bytes are ignored, 4 + 24 = 28 are
// taken; a length of 3000 is accepted, 3001 dropped. Video: 1024 x 768 passes, while 1025 wide,
// 769 high, zero wide or one byte over 1 MiB is dropped. Later pieces carry no head. With 30 of 60
// bytes held, a 10-byte piece is ignored and the 30 stay, but a 64-byte message is more than is
// missing and is read as a new head. Bytes beyond the announced length are cut off.
INSTANTIATE_TEST_SUITE_P(
    CallWire, Reassembly,
    ::testing::Values(
        ReassemblyCase{"whole_voice", Voice, {{CallWire::VoiceMessage(Bytes(60, 'a')), Result::Complete}}, Bytes(60, 'a'), {}},
        ReassemblyCase{"27_bytes_ignored", Voice, {{VoiceHead(23, Bytes(23, 'a')), Result::Ignored}}, {}, {}},
        ReassemblyCase{"28_bytes_taken", Voice, {{VoiceHead(24, Bytes(24, 'a')), Result::Complete}}, Bytes(24, 'a'), {}},
        ReassemblyCase{"split_in_three",
                       Voice,
                       {{VoiceHead(90, Bytes(30, 'a')), Result::Partial},
                        {Bytes(30, 'b'), Result::Partial},
                        {Bytes(30, 'c'), Result::Complete}},
                       Bytes(30, 'a') + Bytes(30, 'b') + Bytes(30, 'c'),
                       {}},
        ReassemblyCase{"short_tail_ignored_then_fits",
                       Voice,
                       {{VoiceHead(60, Bytes(30, 'a')), Result::Partial},
                        {Bytes(10, 'x'), Result::Ignored},
                        {Bytes(30, 'b'), Result::Complete}},
                       Bytes(30, 'a') + Bytes(30, 'b'),
                       {}},
        ReassemblyCase{"too_long_tail_starts_over",
                       Voice,
                       {{VoiceHead(60, Bytes(30, 'a')), Result::Partial},
                        {CallWire::VoiceMessage(Bytes(60, 'n')), Result::Complete}},
                       Bytes(60, 'n'),
                       {}},
        ReassemblyCase{"longer_than_announced", Voice, {{VoiceHead(30, Bytes(40, 'a')), Result::Complete}}, Bytes(30, 'a'), {}},
        ReassemblyCase{"voice_length_cap", Voice, {{VoiceHead(3001, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"voice_at_cap",
                       Voice,
                       {{VoiceHead(3000, Bytes(1000, 'a')), Result::Partial},
                        {Bytes(1000, 'b'), Result::Partial},
                        {Bytes(1000, 'c'), Result::Complete}},
                       Bytes(1000, 'a') + Bytes(1000, 'b') + Bytes(1000, 'c'),
                       {}},
        ReassemblyCase{"huge_length_refused", Voice, {{VoiceHead(0xFFFFFFFFu, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"empty_voice_completes", Voice, {{VoiceHead(0, Bytes(30, 'a')), Result::Complete}}, QByteArray(), {}},
        ReassemblyCase{"whole_video",
                       Video,
                       {{CallWire::VideoMessage(Bytes(40, 'f'), QSize(176, 144)), Result::Complete}},
                       Bytes(40, 'f'),
                       QSize(176, 144)},
        ReassemblyCase{"video_split",
                       Video,
                       {{VideoHead(2000, 320, 240, Bytes(1400, 'a')), Result::Partial}, {Bytes(600, 'b'), Result::Complete}},
                       Bytes(1400, 'a') + Bytes(600, 'b'),
                       QSize(320, 240)},
        ReassemblyCase{"video_size_change",
                       Video,
                       {{VideoHead(40, 320, 240, Bytes(40, 'a')), Result::Complete},
                        {VideoHead(40, 160, 120, Bytes(40, 'b')), Result::Complete}},
                       Bytes(40, 'b'),
                       QSize(160, 120)},
        ReassemblyCase{"video_length_cap", Video, {{VideoHead(1024 * 1024 + 1, 320, 240, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"video_width_cap", Video, {{VideoHead(40, 1025, 240, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"video_height_cap", Video, {{VideoHead(40, 320, 769, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"video_zero_size", Video, {{VideoHead(40, 0, 240, Bytes(40, 'a')), Result::Dropped}}, {}, {}},
        ReassemblyCase{"video_largest_size",
                       Video,
                       {{VideoHead(40, 1024, 768, Bytes(40, 'a')), Result::Complete}},
                       Bytes(40, 'a'),
                       QSize(1024, 768)}),
    [](const ::testing::TestParamInfo<ReassemblyCase>& info) { return std::string(info.param.name); });

// A refused TryQueue must not count: after two refusals the queue still reports 10, so a single
// Done makes room for exactly one more.
TEST(CallPacing, SpeakerQueueHoldsTenThenDropsUntilOneFinishes)
{
    TVoicePlayQueue queue;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(queue.TryQueue()) << i;
    EXPECT_FALSE(queue.TryQueue());
    EXPECT_FALSE(queue.TryQueue());
    EXPECT_EQ(queue.Queued(), 10);
    queue.Done();
    EXPECT_TRUE(queue.TryQueue());
    EXPECT_FALSE(queue.TryQueue());
    // Twelve calls for ten queued entries: the count has to stop at zero. If it went to -2, the
    // queue would afterwards let twelve in.
    for (int i = 0; i < 12; ++i)
        queue.Done();
    EXPECT_EQ(queue.Queued(), 0);
}

// The caller writes a frame at Next() and then reports it with Added(); six frames of 10 bytes
// make one message of 60.
TEST(CallPacing, EncodeBufferGathersSixFrames)
{
    TVoiceEncodeBuffer buffer;
    for (int i = 0; i < 6; ++i) {
        // Checked before each frame, the sixth included, so five frames are not yet a message.
        EXPECT_FALSE(buffer.MessageReady());
        // Each frame is filled with its own digit, so the message compared below also proves the
        // order of the frames.
        std::fill_n(buffer.Next(), 10, static_cast<unsigned char>('0' + i));
        buffer.Added();
    }
    ASSERT_TRUE(buffer.MessageReady());
    EXPECT_EQ(buffer.TakeMessage(), QByteArray("000000000011111111112222222222333333333344444444445555555555"));
    EXPECT_EQ(buffer.Count(), 0);
    // Frames nobody sends wrap round at 3000 bytes.
    for (int i = 0; i < 300; ++i)
        buffer.Added();
    // 300 frames of 10 bytes are exactly 3000, so the count is back at zero although no message
    // was taken.
    EXPECT_EQ(buffer.Count(), 0);
}

// The first argument says whether the transport is busy; the second is set by the call when the
// frame has to be a key frame.
TEST(CallPacing, FramesSkippedWhileBusyWithAKeyFrameAfterNinety)
{
    TFrameSkipper skipper;
    bool key = false;
    EXPECT_TRUE(skipper.ShouldEncode(false, key));
    int encoded = 0;
    for (int i = 0; i < 90; ++i)
        encoded += skipper.ShouldEncode(true, key);
    EXPECT_EQ(encoded, 0);
    EXPECT_FALSE(key);
    EXPECT_EQ(skipper.Skipped(), 90);
    // The 91st busy frame goes anyway, as a key frame.
    EXPECT_TRUE(skipper.ShouldEncode(true, key));
    EXPECT_TRUE(key);
    EXPECT_EQ(skipper.Skipped(), 0);
    // Cleared by hand, since it is still true from the forced key frame; the last check then sees
    // only what the two calls below write.
    key = false;
    // The forced frame bought no more than itself: with the transport still busy, skipping goes on
    // at once.
    EXPECT_FALSE(skipper.ShouldEncode(true, key));
    // Not busy: the count starts again.
    EXPECT_TRUE(skipper.ShouldEncode(false, key));
    EXPECT_EQ(skipper.Skipped(), 0);
    EXPECT_FALSE(key);
}

} // namespace
