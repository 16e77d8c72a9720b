#pragma once

#include "CallMessages.h"
#include "CallPacing.h"
#include "TPendingIQ.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AudioSink;
class AudioSource;
class TChatCall;
class TMivoBaseUDPTask;
class TXMLTag;

// A chat window's voice call: 8 kHz speech in G.729 frames, six to a
// message every 60 ms, over the window's UDP task in media mode.
class TVoiceCall : public QObject
{
    Q_OBJECT
public:
    explicit TVoiceCall(TChatCall& call);
    ~TVoiceCall() override;

    // "音频" pressed (down) or released.
    void AudioButtonClick(bool down);
    // An accepted offer: the task connects to the offered hosts; the
    // devices open once it is connected.
    void AcceptAudioTask(TMivoBaseUDPTask* task, const QString& id, const QStringList& hosts);
    // Ends the call when this window's devices are open: devices closed,
    // task freed, button up, the contact told ("audiostop").
    void StopAudio();
    // The contact's "audiostop": acts only when it comes from the JID the
    // task was negotiated with.
    bool StopFrom(const QString& from);
    void WindowClosing();

    // This window holds the client's voice call (its devices are open).
    bool Active() const;
    bool Offerer() const { return m_offerer; }
    TMivoBaseUDPTask* Task() const { return m_task.data(); }
    bool OfferPending() const { return m_offer.Pending(); }
    const TVoicePlayQueue& PlayQueue() const { return m_playQueue; }
    AudioSource* Microphone() const { return m_in.get(); }
    AudioSink* Speaker() const { return m_out.get(); }

    // The device handlers: one 160-byte microphone buffer, one played buffer.
    void ACMWaveIn1Data(const QByteArray& buffer);
    void ACMWaveOut1Done();
    void AudioTaskReceived(const QByteArray& message);

private:
    bool OpenMicrophone();
    bool OpenSpeaker();
    void CloseDevices();
    void MarkActive();
    void AudioOffer();
    void AudioCallback(const QString& event, TXMLTag* reply);
    void AudioTaskStatus(TMivoBaseUDPTask* task);
    void AudioTaskError(TMivoBaseUDPTask* task);
    void AcceptAudio();
    void Bind(TMivoBaseUDPTask& task);
    void ButtonUp();
    void ButtonDown();
    // Closes the devices without telling anyone (a call that never began).
    void Abandon();

    TChatCall& m_call;
    QPointer<TMivoBaseUDPTask> m_task;
    bool m_offerer = false;
    bool m_offeredBack = false;
    TPendingIQ m_offer;
    std::unique_ptr<AudioSource> m_in;
    std::unique_ptr<AudioSink> m_out;
    TVoicePlayQueue m_playQueue;
    TCallReassembly m_reassembly{TCallReassembly::Kind::Voice};
};
