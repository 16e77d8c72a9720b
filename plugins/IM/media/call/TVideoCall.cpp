/*
 * Runs one window's video call. The offering side opens camera and codec at the button press,
 * claims the client's single video slot in TCallState and sends the offer; the accepting side
 * opens them when its task connects or a URL invitation is taken, then answers. Captured pictures
 * pass the skipper and the encoder and leave as one message each; received messages are
 * reassembled, decoded and shown from a key frame on. EndVideo undoes all of this, and
 * ForceKeyFrame in the shared state carries the wish for a fresh key frame to the next encoding.
 */
#include "TVideoCall.h"

#include "CallDevices.h"
#include "CallTexts.h"
#include "MediaConstants.h"
#include "StanzaErrors.h"
#include "TAvVideoView.h"
#include "TCallPanel.h"
#include "TVoiceCall.h"
#include "TCallState.h"
#include "TChatCall.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TXMLTag.h"
#include "TfrmChat.h"
#include "VideoSource.h"

#include <QAction>

TVideoCall::TVideoCall(TChatCall& call) : TCallLeg(call, TCallReassembly::Kind::Video) {}

TVideoCall::~TVideoCall()
{
    // Also gives up the video slot if this window holds it, so the shared state keeps no pointer
    // to a destroyed call.
    CloseCamera();
    ReleaseCodec();
}

QAction* TVideoCall::Button() const
{
    return m_call.Chat().VideoButton();
}

bool TVideoCall::CameraOpen() const
{
    return m_camera != nullptr;
}

// Another window of this client holds the video call.
bool TVideoCall::HeldElsewhere() const
{
    const TCallState& state = m_call.State();
    return state.VideoActive && state.VideoOwner != &m_call;
}

void TVideoCall::StartSizes()
{
    // These are only starting values. If the camera then delivers 320x240, the first frame differs
    // from 352x288, and VideoCapVideoStream rebuilds the encoder and asks for a key frame.
    m_capture = m_display = StartSize;
}

void TVideoCall::VideoButtonClick(bool down)
{
    if (!down) {
        StopVideo();
        return;
    }
    if (!m_call.ContactOnline()) {
        m_call.Toast(CallText::VideoOnlineOnly);
        StopVideo();
        ButtonUp();
        return;
    }
    m_call.ShowPanel();
    if (HeldElsewhere()) {
        m_call.Toast(CallText::OneCallOnly);
        ButtonUp();
        return;
    }
    // Pressed again in the window that holds the call: it goes on.
    if (CameraOpen()) {
        ButtonDown();
        return;
    }
    StartSizes();
    // The camera comes before the codec because the codec is opened at the frame size the camera
    // really delivers. A failed start can leave the camera object behind, hence CloseCamera; the
    // slot is not claimed yet.
    if (!OpenCamera(OfferCaptureSize)) {
        CloseCamera();
        ReleaseCodec();
        m_call.Toast(CallText::CameraFailed);
        ButtonUp();
        return;
    }
    // Claimed only with an open camera, since CloseCamera is what gives the slot back, and it
    // returns early without one.
    ClaimVideo();
    if (!OpenCodec(m_camera->FrameSize())) {
        m_call.Toast(CallText::VideoCodecFailed);
        StopVideo();
        ButtonUp();
        return;
    }
    VideoOffer();
}

bool TVideoCall::OpenCamera(QSize size)
{
    m_camera = CallDevices::Camera(m_call.Session().Prefs());
    if (!m_camera)
        return false;
    // Connected before Start, so that neither the first picture nor an early end of capture is
    // missed.
    connect(m_camera.get(), &VideoSource::FrameReady, this, &TVideoCall::VideoCapVideoStream);
    connect(m_camera.get(), &VideoSource::CaptureEnded, this, &TVideoCall::VideoCapStatusCallback);
    if (!m_camera->Start(size, FrameRate))
        return false;
    m_skipper.Reset();
    TCallPanel& panel = m_call.Panel();
    panel.SetCameraShown(true);
    panel.SetDisplayShown(true);
    return true;
}

void TVideoCall::CloseCamera()
{
    if (!m_camera)
        return;
    // The old value is kept, not simply cleared afterwards: EndVideo calls this with the flag
    // already true and needs it true until its own cleanup is over.
    const bool closing = std::exchange(m_closingCapture, true);
    m_camera->disconnect(this);
    m_camera->Stop();
    m_camera.reset();
    m_closingCapture = closing;
    TCallState& state = m_call.State();
    // The slot is cleared only by its owner, so closing here cannot end another window's claim.
    if (state.VideoOwner == &m_call) {
        state.VideoActive = false;
        state.VideoOwner = nullptr;
    }
}

bool TVideoCall::OpenCodec(QSize size)
{
    // An open codec is kept and `size` ignored; a differing picture size is dealt with when the
    // next frame is captured.
    return m_codec.VideoCodecOpen() || m_codec.OpenVideoCodec(size.width(), size.height(), FrameRate);
}

void TVideoCall::ReleaseCodec()
{
    m_codec.CloseVideoCodec();
    m_whole = false;
}

void TVideoCall::Bind(TMivoBaseUDPTask& task)
{
    // The counters start from the task's present values, so only later losses count. With GivenUp
    // at 2 here, nothing happens until it reads 3.
    m_givenUpSeen = task.GivenUp();
    m_missedSeen = task.Missed();
    m_whole = false;
    BindCall(
        task, [this](TMivoBaseUDPTask*, const QByteArray& message) { VideoTaskReceived(message); },
        [this](TMivoBaseUDPTask* t) { VideoTaskStatus(t); }, [this](TMivoBaseUDPTask* t) { VideoTaskError(t); });
}

void TVideoCall::VideoOffer()
{
    // VideoTaskStatus reads this: an offerer that gets connected only needs a key frame, while the
    // other side must still accept.
    m_offerer = true;
    if (!m_call.NetworkUp()) {
        m_call.Toast(CallText::NoNetwork);
        StopVideo();
        return;
    }
    const QString target = m_call.Target();
    if (target.isEmpty()) {
        m_call.Toast(CallText::VideoOnlineOnly);
        StopVideo();
        ButtonUp();
        return;
    }
    if (!m_task) {
        m_task = m_call.NewTask(target);
        Bind(*m_task);
    }
    // Parts of a message from before this offer must not be joined with new ones.
    m_reassembly.Reset();
    if (!m_call.SendOffer(m_offer, *m_task, MediaConst::TypeVideo,
                          [this](const QString& event, TXMLTag* reply) { VideoCallback(event, reply); })) {
        m_call.Toast(CallText::VideoOfferFailed);
        StopVideo();
        ButtonUp();
    }
}

void TVideoCall::VideoCallback(const QString& event, TXMLTag* reply)
{
    if (m_call.Closing())
        return;
    // A missing reply must be ruled out before its attributes are read. An error with code 406
    // shows the refusal text, any other error the unavailable text. A reply that is no error
    // changes nothing here; the task's status report carries the call on.
    if (event != u"xml" || !reply) {
        m_call.Toast(TPendingIQ::FailureText(event, CallText::NoAnswer));
    } else if (reply->GetAttribute(QStringLiteral("type")) == u"error") {
        m_call.Toast(StanzaErrorCode(*reply) == 406 ? CallText::VideoRefused : CallText::VideoUnavailable);
    } else {
        return;
    }
    StopVideo();
    ButtonUp();
}

void TVideoCall::VideoTaskStatus(TMivoBaseUDPTask* task)
{
    // A report from a task this call no longer holds is ignored.
    if (task != m_task || task->Status() != MediaConst::StConnected)
        return;
    if (m_offerer)
        m_call.State().ForceKeyFrame = true;
    else
        AcceptVideo();
}

void TVideoCall::VideoTaskError(TMivoBaseUDPTask* task)
{
    ConnectFailed(task);
}

void TVideoCall::ClaimVideo()
{
    TCallState& state = m_call.State();
    // The contact's decoder has nothing to build on yet, so the first picture must be a key frame.
    // Callers check HeldElsewhere first, as this overwrites the owner.
    state.ForceKeyFrame = true;
    state.VideoActive = true;
    state.VideoOwner = &m_call;
}

bool TVideoCall::OpenAcceptingCamera()
{
    if (CameraOpen())
        return true;
    StartSizes();
    // Takes the size chosen in the panel, whereas an offer starts at OfferCaptureSize.
    if (OpenCamera(m_call.Panel().CaptureSize())) {
        ClaimVideo();
        return true;
    }
    CloseCamera();
    ButtonUp();
    return false;
}

bool TVideoCall::TakeAcceptedCall()
{
    m_call.ShowPanel();
    ButtonDown();
    if (!HeldElsewhere())
        return true;
    m_call.Toast(CallText::OneVideoCallOnly);
    ButtonUp();
    return false;
}

void TVideoCall::AcceptVideo()
{
    if (!TakeAcceptedCall())
        return;
    // The result is ignored because the call can go on as receive-only. For the same reason the
    // codec opens at StartSize: there may be no camera to ask for a frame size.
    OpenAcceptingCamera();
    if (!OpenCodec(StartSize)) {
        m_call.Toast(CallText::VideoCodecFailed);
        ButtonUp();
        return;
    }
    // Without a task the address is empty, and SendAcceptance falls back to Target().
    m_call.SendAcceptance(m_task ? m_task->PeerJID() : QString());
}

void TVideoCall::ConnectVideoURL(const QString& from, const QString& /*url*/)
{
    if (!TakeAcceptedCall())
        return;
    // Unlike AcceptVideo, this path gives up without a camera and sends no acceptance.
    if (!OpenAcceptingCamera()) {
        ReleaseCodec();
        m_call.Toast(CallText::CameraFailed);
        return;
    }
    if (!OpenCodec(m_camera->FrameSize())) {
        m_call.Toast(CallText::VideoCodecFailed);
        ButtonUp();
        return;
    }
    m_call.SendAcceptance(from);
}

void TVideoCall::StopVideo()
{
    EndVideo(true);
}

void TVideoCall::EndVideo(bool tellContact)
{
    // With neither codec nor camera open there is nothing to end, so repeated stops send no second
    // message. The button is not touched then either, which is why callers that need it up call
    // ButtonUp themselves.
    if (!m_codec.VideoCodecOpen() && !CameraOpen())
        return;
    // Stays true during the whole cleanup, so an end of capture reported meanwhile does not start
    // another stop.
    m_closingCapture = true;
    CloseCamera();
    // Panel() would build a panel just to hide its pictures, hence the test.
    if (m_call.HasPanel()) {
        m_call.Panel().SetCameraShown(false);
        m_call.Panel().SetDisplayShown(false);
    }
    m_offer.Cancel();
    TChatCall::FreeTask(m_task);
    ButtonUp();
    if (tellContact)
        m_call.SendStop(CallText::VideoStopUrl, CallText::VideoStopDesc);
    ReleaseCodec();
    m_closingCapture = false;
    // The pictures are gone: the panel goes with them unless a voice call
    // still needs its volumes.
    if (!m_call.Closing() && !m_call.Voice().Active())
        m_call.HidePanel();
}

void TVideoCall::changeCapture(QSize size)
{
    // Only the camera restarts: slot, task and codec stay. The new size reaches the encoder with
    // the first frame that has it. If the restart fails, the camera object still exists, so
    // StopVideo does its full work.
    if (!m_camera)
        return;
    // The window re-opens its own camera: the end of capture that brings
    // is not the end of the call.
    m_closingCapture = true;
    m_camera->Stop();
    const bool started = m_camera->Start(size, FrameRate);
    m_closingCapture = false;
    if (!started)
        StopVideo();
}

void TVideoCall::VideoCapStatusCallback()
{
    if (!m_closingCapture)
        StopVideo();
}

void TVideoCall::VideoCapVideoStream(const VideoFrame& frame)
{
    // The user's own picture is shown whether or not the contact is connected.
    if (m_call.HasPanel())
        m_call.Panel().VideoCap()->ShowFrame(frame);
    if (!m_codec.VideoCodecOpen())
        return;
    TCallState& state = m_call.State();
    const QSize size(frame.Width, frame.Height);
    // An encoder is made for one size, and the contact cannot predict a picture of the new size
    // from the old ones, so a key frame has to follow.
    if (size != m_capture) {
        m_capture = size;
        m_codec.RecreateVideoEncoder(size.width(), size.height());
        state.ForceKeyFrame = true;
    }
    // A message the transport gave up on may have been the key frame every
    // later frame builds on, or one of the frames after it: the contact's
    // decoder can only start again from a key frame.
    if (m_task && m_task->GivenUp() != m_givenUpSeen) {
        m_givenUpSeen = m_task->GivenUp();
        state.ForceKeyFrame = true;
    }
    if (!m_skipper.ShouldEncode(m_task && m_task->Busy(), state.ForceKeyFrame))
        return;
    // Tested before encoding: a frame encoded but never sent would leave later frames without
    // their reference. ForceKeyFrame stays set meanwhile, so the first frame sent is a key frame.
    if (!m_task || !TChatCall::TaskConnected(*m_task))
        return;
    TEncodedVideoFrame encoded;
    if (!m_codec.EncodeVideoPicture(frame.Bgr, size.width(), size.height(), state.ForceKeyFrame, m_call.Panel().Quantiser(), encoded)) {
        // The wish is renewed, so the next picture tried does not depend on the failed one.
        state.ForceKeyFrame = true;
        return;
    }
    if (encoded.bytes.isEmpty())
        return;
    m_task->Send(CallWire::VideoMessage(encoded.bytes, size));
    // Cleared only once a frame has been handed to the task; the earlier returns leave the wish
    // standing.
    state.ForceKeyFrame = false;
    ++m_framesSent;
    m_call.Panel().SetSentBytes(int(encoded.bytes.size()) + CallWire::VideoHeadBytes);
}

void TVideoCall::VideoTaskReceived(const QByteArray& message)
{
    TCallPanel& panel = m_call.Panel();
    panel.SetReceivedBytes(int(message.size()));
    const TCallReassembly::Result result = m_reassembly.Take(message);
    // Checked before decoding, so that a key frame in this very message can make the stream whole
    // again.
    if (m_task && m_task->Missed() != m_missedSeen) {
        m_missedSeen = m_task->Missed();
        m_whole = false;
    }
    if (result == TCallReassembly::Result::Dropped)
        m_whole = false;
    // Only these two results go on to the frame size. A partial message already sets the panel's
    // size before its picture is complete.
    if (result != TCallReassembly::Result::Partial && result != TCallReassembly::Result::Complete)
        return;
    if (m_reassembly.FrameSize() != m_display) {
        m_display = m_reassembly.FrameSize();
        panel.SetReceivedFrameSize(m_display);
    }
    if (result != TCallReassembly::Result::Complete || m_reassembly.Payload().isEmpty())
        return;
    if (!m_codec.VideoCodecOpen()) {
        // This frame is never decoded, so later ones lack their reference and must wait for a key
        // frame.
        m_whole = false;
        return;
    }
    VideoFrame picture;
    picture.Width = m_display.width();
    picture.Height = m_display.height();
    bool key = false;
    const bool decoded = m_codec.DecodeVideoPicture(m_reassembly.Payload(), picture.Width, picture.Height, picture.Bgr, &key);
    if (!WholeStream(decoded, key)) {
        panel.VideoDisp()->update();
        return;
    }
    // A side without a camera still shows the contact's picture.
    if (m_framesShown++ == 0)
        panel.SetDisplayShown(true);
    panel.VideoDisp()->ShowFrame(picture);
}

bool TVideoCall::WholeStream(bool decoded, bool key)
{
    // A picture predicted from one the decoder never had would show the
    // wrong picture under the right frame number: after a loss the frames
    // are still decoded, but shown again only from the next key frame.
    if (decoded && key)
        m_whole = true;
    // After a loss, the decoded frames predicted, predicted, key, predicted give false, false,
    // true, true.
    return decoded && m_whole;
}
