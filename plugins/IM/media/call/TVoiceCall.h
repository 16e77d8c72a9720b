#pragma once

#include "CallPacing.h"
#include "TCallLeg.h"

#include <QStringList>
#include <memory>

class AudioSink;
class AudioSource;
class TG729Decoder;
class TG729Encoder;
class TXMLTag;

// A chat window's voice call: 8 kHz speech in G.729 frames, six to a
// message every 60 ms, over the window's UDP task in media mode.
class TVoiceCall : public TCallLeg
{
    Q_OBJECT
public:
    explicit TVoiceCall(TChatCall& call);
    ~TVoiceCall() override;

    // "音频" pressed (down) or released.
    void AudioButtonClick(bool down);
    // Ends the call when this window's devices are open: devices closed,
    // task freed, button up, the contact told ("audiostop").
    void StopAudio();

    // This window holds the client's voice call (its devices are open).
    bool Active() const;
    const TVoicePlayQueue& PlayQueue() const { return m_playQueue; }
    AudioSource* Microphone() const { return m_in.get(); }
    AudioSink* Speaker() const { return m_out.get(); }

    // The device handlers: one 160-byte microphone buffer, one played buffer.
    void ACMWaveIn1Data(const QByteArray& buffer);
    void ACMWaveOut1Done();
    void AudioTaskReceived(const QByteArray& message);

private:
    void Stop() override { StopAudio(); }
    void Drop() override { Abandon(); }
    QAction* Button() const override;
    void Bind(TMivoBaseUDPTask& task) override;
    bool OpenMicrophone();
    bool OpenSpeaker();
    void CloseDevices();
    void MarkActive();
    void AudioOffer();
    void AudioCallback(const QString& event, TXMLTag* reply);
    void AudioTaskStatus(TMivoBaseUDPTask* task);
    void AudioTaskError(TMivoBaseUDPTask* task);
    void AcceptAudio();
    // Closes the devices without telling anyone (a call that never began).
    void Abandon();

    std::unique_ptr<AudioSource> m_in;
    std::unique_ptr<AudioSink> m_out;
    // Each call speaks and hears through codec states of its own, made
    // fresh when it becomes active.
    std::unique_ptr<TG729Encoder> m_encoder;
    std::unique_ptr<TG729Decoder> m_decoder;
    TVoicePlayQueue m_playQueue;
};
