#pragma once

#include "WaveFormat.h"

#include <QByteArray>
#include <memory>

class TG729Decoder;
class TG729Encoder;
class TGsm610Encoder;
class TGsm610Decoder;

// Turns the microphone's 8 kHz 16-bit mono PCM into the bytes a voice
// message stores in the given mode: 8-bit PCM, GSM 6.10 blocks of 65 bytes
// or G.729 frames of 10 bytes (through an encoder of its own).
// Pieces may have any length; what does not make a whole block waits.
class TVoiceEncoder
{
public:
    explicit TVoiceEncoder(TVoiceMode mode);
    ~TVoiceEncoder();
    TVoiceEncoder(const TVoiceEncoder&) = delete;
    TVoiceEncoder& operator=(const TVoiceEncoder&) = delete;

    QByteArray Encode(const QByteArray& pcm16);
    // GSM: the last partial block padded with silence; G.729: a waiting
    // partial frame is dropped, as the device hands whole frames.
    QByteArray Flush();

private:
    TVoiceMode m_mode;
    std::unique_ptr<TGsm610Encoder> m_gsm;
    std::unique_ptr<TG729Encoder> m_g729;
    QByteArray m_tail;
};

// Stored voice data back to PCM for the sound device: G.729 frames and
// GSM blocks become 8 kHz 16-bit mono, PCM stays as it is. OutputFormat
// is the format to open the device with.
class TVoiceDecoder
{
public:
    explicit TVoiceDecoder(const TWaveFormat& stored);
    ~TVoiceDecoder();
    TVoiceDecoder(const TVoiceDecoder&) = delete;
    TVoiceDecoder& operator=(const TVoiceDecoder&) = delete;

    TWaveFormat OutputFormat() const;
    // Partial frames wait for the next piece.
    QByteArray Decode(const QByteArray& stored);

private:
    TWaveFormat m_stored;
    std::unique_ptr<TGsm610Decoder> m_gsm;
    std::unique_ptr<TG729Decoder> m_g729;
    QByteArray m_tail;
};
