// Video streams that run at once in one client process: a video message
// recorded during a call, and a call in which both sides send pictures,
// also over a road that loses a datagram.
// Each stream is decoded by ffmpeg (or shown by the receiving window) and
// its pictures are matched with the camera's numbered frames, so a stream
// whose encoder another stream reset or predicted from is caught.
#include "CallProsodyFixture.h"
#include "LossyRoad.h"

#include "QtCameraSource.h"
#include "TAvVideoView.h"
#include "TCallPanel.h"
#include "TCallState.h"
#include "VideoMessageWriter.h"
#include "WindowShot.h"
#include "av/AvTestSupport.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// How closely a picture matches the camera frame whose number it carries;
// 0 when the number cannot be read.
double CameraMatch(const VideoFrame& picture)
{
    const qint64 number = SyntheticVideoSource::FrameNumber(picture);
    if (number < 0)
        return 0;
    return AvTest::Psnr(picture.Bgr, SyntheticVideoSource::Frame(QSize(picture.Width, picture.Height), number).Bgr);
}

double CameraMatch(const QImage& shown)
{
    return CameraMatch(VideoFrame{shown.width(), shown.height(), ToBottomUpBgr(shown), 0});
}

// ffmpeg's decoding of a file into top-down BGR pictures of a size, each
// turned bottom-up, every decoded frame kept whatever its time stamp (a
// bare stream has none worth keeping); empty when ffmpeg reports an error.
std::vector<VideoFrame> DecodeWithFfmpeg(const QStringList& inputOptions, const QString& path, QSize size)
{
    const QByteArray raw = AvTest::Decode(QStringList{QStringLiteral("-xerror")} + inputOptions, path,
                                          {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-fps_mode"),
                                           QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                           QStringLiteral("-pix_fmt"), QStringLiteral("bgr24"), QStringLiteral("-s"),
                                           QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 3;
    std::vector<VideoFrame> frames;
    for (qsizetype at = 0; at + bytes <= raw.size(); at += bytes) {
        const QImage topDown(reinterpret_cast<const uchar*>(raw.constData() + at), size.width(), size.height(), size.width() * 3,
                             QImage::Format_BGR888);
        frames.push_back({size.width(), size.height(), ToBottomUpBgr(topDown), 0});
    }
    return frames;
}

bool HaveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

class CallStreams : public CallsOnProsody
{
protected:
    // Keeps every whole video message that reaches Bob's call from the
    // first key frame with its stream header on: a stream ffmpeg can read.
    void TapBobsVideo()
    {
        TMivoBaseUDPTask* task = CallB().Video().Task();
        ASSERT_TRUE(task);
        auto reassembly = std::make_shared<TCallReassembly>(TCallReassembly::Kind::Video);
        task->OnReceived = [this, reassembly, inner = task->OnReceived](TMivoBaseUDPTask* t, const QByteArray& message) {
            if (reassembly->Take(message) == TCallReassembly::Result::Complete) {
                const QByteArray& frame = reassembly->Payload();
                // 00 00 01 2x: a video object layer, which XviD writes
                // before every key frame.
                static const QByteArray vol("\x00\x00\x01\x20", 4);
                if (!tapped.isEmpty() || frame.contains(vol))
                    tapped << frame;
            }
            inner(t, message);
        };
        TCallState::Of(*a).ForceKeyFrame = true;
    }
    // A few more of Alice's pictures shown at Bob's.
    bool BobSeesMore(int more)
    {
        const int shown = CallB().Video().FramesShown();
        return Await([&] { return CallB().Video().FramesShown() >= shown + more; }, 60000);
    }

    QList<QByteArray> tapped;
};

// Alice records a video message while her call sends to Bob: the call's
// pictures go on at their size, and both the call's stream and the
// recording decode in ffmpeg to the camera's own frames.
TEST_F(CallStreams, ARecordingDuringAVideoCallLeavesBothStreamsWhole)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    StartVideo();
    TapBobsVideo();
    ASSERT_TRUE(Await([&] { return tapped.size() >= 3; }, 60000)) << tapped.size();

    const QString recording = root.filePath(QStringLiteral("VIDEOEMSG1.avi"));
    TVideoMessageWriter writer;
    ASSERT_TRUE(writer.Start(recording, TVideoMode::Xvid, false));
    constexpr int CameraFrames = 24;
    const QSize small(TVideoMessageWriter::Width, TVideoMessageWriter::Height);
    // Every recorded frame is encoded between two of the call's.
    for (int n = 0; n < CameraFrames; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(writer.AddCameraFrame(SyntheticVideoSource::Frame(small, n).Bgr, quint32(n * 66)));
        if (n % 2 == 0) {
            const int sent = CallA().Video().FramesSent();
            ASSERT_TRUE(Await([&] { return CallA().Video().FramesSent() > sent; }, 60000));
        }
    }
    ASSERT_TRUE(writer.Finish());
    ASSERT_TRUE(BobSeesMore(5));
    EXPECT_EQ(CallB().Video().DisplaySize(), QSize(320, 240));
    EXPECT_GT(CameraMatch(CallB().Panel().VideoDisp()->Picture()), 25.0);

    // The call's stream as Bob received it.
    const QString callFile = root.filePath(QStringLiteral("call.m4v"));
    {
        QFile file(callFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QByteArray& frame : tapped)
            file.write(frame);
    }
    const std::vector<VideoFrame> call = DecodeWithFfmpeg({QStringLiteral("-f"), QStringLiteral("m4v")}, callFile, QSize(320, 240));
    ASSERT_EQ(call.size(), size_t(tapped.size()));
    for (size_t k = 0; k < call.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(CameraMatch(call[k]), 25.0);
    }

    // The recording: every second camera frame, each close to the camera's.
    const QJsonArray streams = AvTest::Streams(recording);
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].toObject().value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg4"));
    EXPECT_EQ(streams[0].toObject().value(QStringLiteral("width")).toInt(), small.width());
    const std::vector<VideoFrame> recorded = DecodeWithFfmpeg({}, recording, small);
    ASSERT_EQ(recorded.size(), size_t(CameraFrames / 2));
    for (size_t k = 0; k < recorded.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(SyntheticVideoSource::FrameNumber(recorded[k]), qint64(2 * k));
        EXPECT_GT(CameraMatch(recorded[k]), 25.0);
    }
}

// Both have cameras: each window encodes and decodes its own stream, and
// each sees the other's camera.
TEST_F(CallStreams, BothSidesSendVideo)
{
    Choose(*bob, AvDevicePref::CamDriver, "bob-cam");
    StartVideo();
    ASSERT_TRUE(CallB().Video().CameraOpen());
    ASSERT_TRUE(Await([&] { return CallA().Video().FramesShown() >= 10 && CallB().Video().FramesShown() >= 10; }, 60000))
        << CallA().Video().FramesShown() << " and " << CallB().Video().FramesShown();
    for (TChatCall* call : {&CallA(), &CallB()}) {
        const QImage shown = call->Panel().VideoDisp()->Picture();
        EXPECT_EQ(shown.size(), call->Video().DisplaySize());
        EXPECT_GT(CameraMatch(shown), 25.0);
    }
    for (TfrmChat* chat : {chatA.data(), chatB.data()})
        chat->resize(760, 560);
    ShootWindow(*chatA, QStringLiteral("call-both-alice.png"));
    ShootWindow(*chatB, QStringLiteral("call-both-bob.png"));
}

// Where a two-way video call loses one datagram of each stream at about
// the same time, so that neither side hears from the other until both give
// up on their frames.
enum class Loss {
    // The first key frame's first datagram: nothing of it arrives.
    FirstKeyFrame,
    // The acknowledgement of that datagram: the receiver holds half the key
    // frame when the sender gives up on it, and the next key frame is as long.
    AckOfHalfTheFirstKeyFrame,
    // A datagram once pictures show: the frames after it are predicted from
    // one the receiver never had.
    AFrameLater,
};

// The call goes over a lossy road; every picture either window shows must
// be the camera frame whose number it carries, and the pictures go on
// after the losses.
class CallLosses : public CallsOnProsody, public ::testing::WithParamInterface<Loss>
{
protected:
    void SetUp() override
    {
        CallsOnProsody::SetUp();
        if (HasFatalFailure())
            return;
        Choose(*bob, AvDevicePref::CamDriver, "bob-cam");
        road = std::make_unique<LossyRoad>(a->Controller().Port());
        road->Lose = [this](const TMivoUDPHeader& header, bool toBob) { return Lose(header, toBob); };
        b->SetOfferHandler(MediaConst::TypeVideo, [this](const TUDPOffer& offer) {
            if (!CallEntry::AcceptVideoTask(*b, offer.Task, offer.From, offer.Id, {road->Candidate()})) {
                delete offer.Task;
                return;
            }
            WatchPictures(CallB(), *offer.Task);
            WatchPictures(CallA(), *CallA().Video().Task());
        });
    }

    // One side's stream as the road sees it.
    struct Stream
    {
        quint32 firstData = 0;
        bool firstDataHalf = false;
        bool lost = false;
    };
    bool Lose(const TMivoUDPHeader& header, bool toBob)
    {
        // The stream whose data goes this way, and the one whose
        // acknowledgements do.
        Stream& data = streams[toBob ? 0 : 1];
        Stream& acked = streams[toBob ? 1 : 0];
        const bool isData = header.Kind == MediaConst::KindData && header.Sequence != 0 && header.Length > 0;
        if (isData && data.firstData == 0) {
            data.firstData = header.Sequence;
            data.firstDataHalf = header.Length < header.Total;
        }
        Stream* losing = nullptr;
        switch (GetParam()) {
        case Loss::FirstKeyFrame:
            losing = isData && header.Sequence == data.firstData ? &data : nullptr;
            break;
        case Loss::AckOfHalfTheFirstKeyFrame:
            losing = header.Kind == MediaConst::KindAck && acked.firstData != 0 && header.Sequence == acked.firstData ? &acked : nullptr;
            break;
        case Loss::AFrameLater:
            losing = isData && armed ? &data : nullptr;
            break;
        }
        if (!losing || losing->lost)
            return false;
        losing->lost = true;
        return true;
    }
    void WatchPictures(TChatCall& call, TMivoBaseUDPTask& task)
    {
        task.OnReceived = [this, &call, inner = task.OnReceived](TMivoBaseUDPTask* t, const QByteArray& message) {
            const int shown = call.Video().FramesShown();
            inner(t, message);
            if (call.Video().FramesShown() > shown)
                worst = std::min(worst, CameraMatch(call.Panel().VideoDisp()->Picture()));
        };
    }
    bool BothSeeMore(int more)
    {
        const int shownA = CallA().Video().FramesShown();
        const int shownB = CallB().Video().FramesShown();
        return Await([&] { return CallA().Video().FramesShown() >= shownA + more && CallB().Video().FramesShown() >= shownB + more; },
                     60000);
    }

    std::unique_ptr<LossyRoad> road;
    // Alice's stream (to Bob), then Bob's.
    Stream streams[2];
    bool armed = false;
    double worst = 100;
};

TEST_P(CallLosses, EachSideShowsOnlyTrueCameraPicturesAndGoesOn)
{
    StartVideo();
    if (GetParam() == Loss::AFrameLater) {
        ASSERT_TRUE(BothSeeMore(1));
        armed = true;
    }
    ASSERT_TRUE(Await([&] { return road->Lost() == 2; }, 60000)) << road->Lost();
    if (GetParam() == Loss::AckOfHalfTheFirstKeyFrame) {
        EXPECT_TRUE(streams[0].firstDataHalf);
    }
    ASSERT_TRUE(BothSeeMore(5)) << CallA().Video().FramesShown() << " and " << CallB().Video().FramesShown();
    EXPECT_GT(worst, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Lossy, CallLosses,
                         ::testing::Values(Loss::FirstKeyFrame, Loss::AckOfHalfTheFirstKeyFrame, Loss::AFrameLater),
                         [](const ::testing::TestParamInfo<Loss>& info) {
                             switch (info.param) {
                             case Loss::FirstKeyFrame:
                                 return "FirstKeyFrame";
                             case Loss::AckOfHalfTheFirstKeyFrame:
                                 return "AckOfHalfTheFirstKeyFrame";
                             case Loss::AFrameLater:
                                 return "AFrameLater";
                             }
                             return "";
                         });

} // namespace
