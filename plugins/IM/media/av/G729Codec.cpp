#include "G729Codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>
#include <new>

TG729Encoder::TG729Encoder()
    : m_context(initBcg729EncoderChannel(0)) // no silence suppression: every frame is 10 bytes
{
    if (!m_context)
        throw std::bad_alloc();
}

TG729Encoder::~TG729Encoder()
{
    closeBcg729EncoderChannel(m_context);
}

void TG729Encoder::Encode(const short* pcm, unsigned char* frame)
{
    uint8_t length = 0;
    uint8_t bits[G729::FrameBytes] = {};
    bcg729Encoder(m_context, pcm, bits, &length);
    // Without VAD the encoder always yields a full frame; keep the output
    // at 10 bytes whatever it reports.
    std::memcpy(frame, bits, G729::FrameBytes);
}

TG729Decoder::TG729Decoder()
    : m_context(initBcg729DecoderChannel())
{
    if (!m_context)
        throw std::bad_alloc();
}

TG729Decoder::~TG729Decoder()
{
    closeBcg729DecoderChannel(m_context);
}

void TG729Decoder::Decode(const unsigned char* frame, short* pcm, bool erased)
{
    bcg729Decoder(m_context, frame, G729::FrameBytes, uint8_t(erased ? 1 : 0), 0, 0, pcm);
}
