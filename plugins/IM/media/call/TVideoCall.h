#pragma once

#include "CallPacing.h"
#include "TCallLeg.h"
#include "XvidCodec.h"

#include <QSize>
#include <QStringList>
#include <memory>

class TXMLTag;
class VideoSource;
struct VideoFrame;

// A chat window's video call: camera pictures encoded with XviD, one frame
// to a message, over the window's UDP task in media mode; frames are
// skipped while the transport still carries the previous one.
class TVideoCall : public TCallLeg
{
    Q_OBJECT
public:
    // The sizes every call starts with.
    static constexpr QSize StartSize{352, 288};
    static constexpr QSize OfferCaptureSize{320, 240};
    static constexpr int FrameRate = 15;

    explicit TVideoCall(TChatCall& call);
    ~TVideoCall() override;

    // "视频" pressed (down) or released.
    void VideoButtonClick(bool down);
    // A "videoto:" invitation: camera and codec open, the request answered.
    // Nothing connects to the host the URL names: that road carries no
    // pictures, which travel on a UDP task only.
    void ConnectVideoURL(const QString& from, const QString& url);
    // Ends this window's video: camera closed, task freed, button up, the
    // contact told ("videostop"), and the call's codec closed.
    void StopVideo();
    // The panel's capture size changed: an open camera re-opens at it.
    void changeCapture(QSize size);

    bool CameraOpen() const;
    bool UsesCodec() const { return m_codec.VideoCodecOpen(); }
    QSize CaptureSize() const { return m_capture; }
    QSize DisplaySize() const { return m_display; }
    int FramesSent() const { return m_framesSent; }
    int FramesShown() const { return m_framesShown; }

    // The camera's handlers: one captured picture; the end of capture.
    void VideoCapVideoStream(const VideoFrame& frame);
    void VideoCapStatusCallback();
    void VideoTaskReceived(const QByteArray& message);

private:
    void Stop() override { StopVideo(); }
    void Drop() override { EndVideo(false); }
    // StopVideo, the stop sent to the contact only when `tellContact`.
    void EndVideo(bool tellContact);
    QAction* Button() const override;
    void Bind(TMivoBaseUDPTask& task) override;
    bool OpenCamera(QSize size);
    void CloseCamera();
    bool OpenCodec(QSize size);
    void ReleaseCodec();
    void StartSizes();
    void VideoOffer();
    void VideoCallback(const QString& event, TXMLTag* reply);
    void VideoTaskStatus(TMivoBaseUDPTask* task);
    void VideoTaskError(TMivoBaseUDPTask* task);
    void AcceptVideo();
    // This window's camera holds the client's video call.
    void ClaimVideo();
    // An accepted call shows the panel with the button down; false (the
    // contact told by a toast, the button up) while another window holds
    // the client's video call.
    bool TakeAcceptedCall();
    // The accepting side's camera, at the panel's capture size; on failure
    // the button goes up (the contact's picture can still be received).
    bool OpenAcceptingCamera();
    bool HeldElsewhere() const;
    // The contact's pictures are shown from a key frame on, until the
    // stream breaks; true when this one may be shown.
    bool WholeStream(bool decoded, bool key);

    // The call's own encoder and decoder: a recording or another window's
    // call never touches its stream state.
    TXvidCodec m_codec;
    bool m_closingCapture = false;
    std::unique_ptr<VideoSource> m_camera;
    QSize m_capture{320, 240};
    QSize m_display{320, 240};
    TFrameSkipper m_skipper;
    int m_framesSent = 0;
    int m_framesShown = 0;
    // The task's give-ups and breaks as last seen: each new one asks for a
    // key frame (ours) or waits for one (the contact's).
    int m_givenUpSeen = 0;
    int m_missedSeen = 0;
    // The decoder holds every picture the contact's frames since the last
    // key frame were predicted from.
    bool m_whole = false;
};
