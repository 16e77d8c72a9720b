/*
 * Runs one window's voice call: microphone buffers are encoded with G.729 and sent in batches over
 * the UDP task, and received frames are decoded and queued to the speaker. The offering side opens
 * its devices at the button press and then sends the offer; the accepting side opens them once its
 * task is connected and then answers. MarkActive takes the client's single audio slot, AudioActive
 * with AudioOwner in TCallState, and Abandon gives it back with the devices, the offer and the
 * task.
 */
#include "TVoiceCall.h"

#include "AudioSink.h"
#include "AudioSource.h"
#include "CallDevices.h"
#include "CallTexts.h"
#include "G729Codec.h"
#include "MediaConstants.h"
#include "StanzaErrors.h"
#include "TCallPanel.h"
#include "TCallState.h"
#include "TChatCall.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TXMLTag.h"
#include "TfrmChat.h"

#include <QAction>
#include <cstdlib>

TVoiceCall::TVoiceCall(TChatCall& call) : TCallLeg(call, TCallReassembly::Kind::Voice) {}

TVoiceCall::~TVoiceCall()
{
    // The shared state must not keep a pointer to a destroyed call; another window's claim is left
    // as it is.
    if (Active()) {
        m_call.State().AudioActive = false;
        m_call.State().AudioOwner = nullptr;
    }
    CloseDevices();
}

bool TVoiceCall::Active() const
{
    const TCallState& state = m_call.State();
    // Both parts count: AudioActive alone is also true while another window holds the call.
    return state.AudioActive && state.AudioOwner == &m_call;
}

QAction* TVoiceCall::Button() const
{
    return m_call.Chat().AudioButton();
}

void TVoiceCall::AudioButtonClick(bool down)
{
    if (!down) {
        StopAudio();
        return;
    }
    if (!m_call.ContactOnline()) {
        m_call.Toast(CallText::AudioOnlineOnly);
        StopAudio();
        ButtonUp();
        return;
    }
    m_call.ShowPanel();
    // Pressed again while this window's call runs: nothing more to start.
    if (Active()) {
        ButtonDown();
        return;
    }
    // One voice call in the client, as for video: a second window would
    // otherwise share the open devices with the first.
    if (m_call.State().AudioActive) {
        m_call.Toast(CallText::OneCallOnly);
        ButtonUp();
        return;
    }
    // When the microphone fails the speaker is not tried; when only the speaker fails the
    // microphone is already open. CloseDevices copes with either case.
    if (!OpenMicrophone() || !OpenSpeaker()) {
        CloseDevices();
        m_call.Toast(CallText::AudioDeviceFailed);
        ButtonUp();
        return;
    }
    // Must come before the offer, because StopAudio does nothing for a call that is not active.
    MarkActive();
    AudioOffer();
}

bool TVoiceCall::OpenMicrophone()
{
    m_in = CallDevices::OpenMicrophone(m_call.Session().Prefs());
    if (!m_in)
        return false;
    connect(m_in.get(), &AudioSource::BufferReady, this, &TVoiceCall::ACMWaveIn1Data);
    return true;
}

bool TVoiceCall::OpenSpeaker()
{
    m_out = CallDevices::OpenSpeaker(m_call.Session().Prefs());
    if (!m_out)
        return false;
    connect(m_out.get(), &AudioSink::BufferDone, this, &TVoiceCall::ACMWaveOut1Done);
    return true;
}

void TVoiceCall::CloseDevices()
{
    if (m_in) {
        // Disconnected before Stop, so a device winding down delivers no more buffers to this
        // object.
        m_in->disconnect(this);
        m_in->Stop();
        m_in.reset();
    }
    if (m_out) {
        m_out->disconnect(this);
        m_out->Stop();
        m_out.reset();
    }
    // No finished buffer will be reported any more, so the count of queued ones has to restart
    // here.
    m_playQueue.Reset();
}

void TVoiceCall::MarkActive()
{
    TCallState& state = m_call.State();
    m_playQueue.Reset();
    // The buffer of encoded frames belongs to the whole client: what an earlier call left in it
    // must not go to this contact.
    state.EncodedAudio.Reset();
    // G.729 predicts each frame from the ones before, so every call starts with a fresh encoder
    // and decoder.
    m_encoder = std::make_unique<TG729Encoder>();
    m_decoder = std::make_unique<TG729Decoder>();
    state.AudioActive = true;
    state.AudioOwner = &m_call;
}

// Ends the call without a word to the contact, as fits an offer that could not be sent; StopAudio
// adds the message.
void TVoiceCall::Abandon()
{
    TCallState& state = m_call.State();
    if (Active()) {
        state.AudioActive = false;
        state.AudioOwner = nullptr;
    }
    CloseDevices();
    if (m_call.HasPanel())
        m_call.Panel().ResetMeters();
    m_offer.Cancel();
    TChatCall::FreeTask(m_task);
    ButtonUp();
}

void TVoiceCall::AudioOffer()
{
    m_offerer = true;
    if (!m_call.NetworkUp()) {
        m_call.Toast(CallText::NoNetwork);
        Abandon();
        return;
    }
    const QString target = m_call.Target();
    if (target.isEmpty()) {
        m_call.Toast(CallText::VoiceOnlineOnly);
        Abandon();
        return;
    }
    // A task that already exists is offered again with its id and handlers.
    if (!m_task) {
        m_task = m_call.NewTask(target);
        Bind(*m_task);
    }
    if (!m_call.SendOffer(m_offer, *m_task, MediaConst::TypeAudio,
                          [this](const QString& event, TXMLTag* reply) { AudioCallback(event, reply); })) {
        m_call.Toast(CallText::VoiceOfferFailed);
        Abandon();
    }
}

void TVoiceCall::AudioCallback(const QString& event, TXMLTag* reply)
{
    if (m_call.Closing())
        return;
    // An unanswered offer ends after five minutes, like a video offer:
    // otherwise the devices would stay open for a call that never comes.
    if (event != u"xml" || !reply) {
        m_call.Toast(TPendingIQ::FailureText(event, CallText::NoAnswer));
        StopAudio();
        ButtonUp();
        return;
    }
    // A reply without an error needs no action: the devices already run, and sending starts by
    // itself once the task knows the contact's address.
    if (reply->GetAttribute(QStringLiteral("type")) != u"error")
        return;
    // The devices stay open and the button down until the user lets go.
    m_call.Toast(StanzaErrorCode(*reply) == 406 ? CallText::VoiceRefused : CallText::VoiceUnavailable);
}

void TVoiceCall::Bind(TMivoBaseUDPTask& task)
{
    BindCall(
        task, [this](TMivoBaseUDPTask*, const QByteArray& message) { AudioTaskReceived(message); },
        [this](TMivoBaseUDPTask* t) { AudioTaskStatus(t); }, [this](TMivoBaseUDPTask* t) { AudioTaskError(t); });
}

void TVoiceCall::AudioTaskStatus(TMivoBaseUDPTask* task)
{
    // Only the side that was called accepts here; the offerer has had its devices open since the
    // button press.
    if (task == m_task && !m_offerer && task->Status() == MediaConst::StConnected)
        AcceptAudio();
}

void TVoiceCall::AudioTaskError(TMivoBaseUDPTask* task)
{
    ConnectFailed(task);
}

void TVoiceCall::AcceptAudio()
{
    m_call.ShowPanel();
    ButtonDown();
    if (m_call.State().AudioActive) {
        m_call.Toast(CallText::OneCallOnly);
        ButtonUp();
        return;
    }
    // A missing microphone does not end the call, as the contact can still be heard. Without a
    // speaker the call is given up.
    if (!OpenMicrophone()) {
        m_call.Toast(CallText::AudioInputFailed);
        ButtonUp();
    }
    if (!OpenSpeaker()) {
        CloseDevices();
        m_call.Toast(CallText::AudioOutputFailed);
        ButtonUp();
        return;
    }
    // Active before the acceptance goes out, because AudioTaskReceived drops sound that arrives
    // while there is no active call or decoder.
    MarkActive();
    if (m_task)
        m_call.SendAcceptance(m_task->PeerJID());
}

void TVoiceCall::StopAudio()
{
    // Tested before Abandon, which clears the slot. A second stop finds the call inactive, so the
    // contact is told once.
    if (!Active())
        return;
    Abandon();
    m_call.SendStop(CallText::AudioStopUrl, CallText::AudioStopDesc);
}

void TVoiceCall::ACMWaveIn1Data(const QByteArray& buffer)
{
    // Encode receives no length, so a buffer shorter than one block would be read past its end.
    if (buffer.size() < G729::PcmBytes || !m_encoder)
        return;
    TCallState& state = m_call.State();
    // Next() supplies the place to write to and Added() counts the frame, so the two belong
    // together.
    m_encoder->Encode(reinterpret_cast<const short*>(buffer.constData()), state.EncodedAudio.Next());
    state.EncodedAudio.Added();
    if (m_call.HasPanel())
        m_call.Panel().ShowMicPeak(std::abs(MeasurePeak(VoicePcm(), buffer).Left));
    if (!state.EncodedAudio.MessageReady())
        return;
    // Nothing goes out before the contact's address is known; speech from
    // before then is dropped, not sent late.
    if (m_task && Active() && TChatCall::TaskConnected(*m_task))
        m_task->Send(CallWire::VoiceMessage(state.EncodedAudio.TakeMessage()));
    else
        state.EncodedAudio.Reset();
}

void TVoiceCall::ACMWaveOut1Done()
{
    // Makes room for a further TryQueue in AudioTaskReceived.
    m_playQueue.Done();
}

void TVoiceCall::AudioTaskReceived(const QByteArray& message)
{
    if (m_reassembly.Take(message) != TCallReassembly::Result::Complete)
        return;
    const QByteArray& frames = m_reassembly.Payload();
    if (frames.isEmpty() || !Active() || !m_out || !m_decoder)
        return;
    // Only whole frames are decoded: with frames of 10 bytes, a payload of 64 gives 6 and leaves 4
    // bytes unused. In the loop the input offset counts bytes, the output offset samples.
    const int count = int(frames.size()) / G729::FrameBytes;
    QByteArray pcm(qsizetype(count) * G729::PcmBytes, '\0');
    for (int i = 0; i < count; ++i)
        m_decoder->Decode(reinterpret_cast<const unsigned char*>(frames.constData()) + i * G729::FrameBytes,
                          reinterpret_cast<short*>(pcm.data()) + i * G729::FrameSamples);
    // Metering and decoding come before the queue test, so a buffer dropped there has still kept
    // the decoder in step with the contact's encoder.
    if (m_call.HasPanel())
        m_call.Panel().ShowSpeakerPeak(std::abs(MeasurePeak(VoicePcm(), pcm).Left));
    // Ten buffers queued are the whole jitter allowance: late sound is dropped.
    if (m_playQueue.TryQueue())
        m_out->Queue(pcm);
}
