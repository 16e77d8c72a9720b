#include "G729Codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>
#include <mutex>

namespace {

bcg729EncoderChannelContextStruct* MakeEncoder()
{
    return initBcg729EncoderChannel(0); // no silence suppression: every frame is 10 bytes
}

// One codec state, made on first use and freed at exit; callers hold the
// lock around Get and the call that uses it.
template <class Context, Context* (*Make)(), void (*Close)(Context*)>
struct Channel
{
    std::mutex lock;
    Context* context = nullptr;
    ~Channel()
    {
        if (context)
            Close(context);
    }
    Context* Get()
    {
        if (!context)
            context = Make();
        return context;
    }
};

using EncoderState = Channel<bcg729EncoderChannelContextStruct, MakeEncoder, closeBcg729EncoderChannel>;
using DecoderState = Channel<bcg729DecoderChannelContextStruct, initBcg729DecoderChannel, closeBcg729DecoderChannel>;

EncoderState& Encoder()
{
    static EncoderState state;
    return state;
}

DecoderState& Decoder()
{
    static DecoderState state;
    return state;
}

} // namespace

void va_g729a_init_encoder()
{
    std::lock_guard guard(Encoder().lock);
    Encoder().Get();
}

void va_g729a_init_decoder()
{
    std::lock_guard guard(Decoder().lock);
    Decoder().Get();
}

void va_g729a_encoder(const short* pcm, unsigned char* frame)
{
    std::lock_guard guard(Encoder().lock);
    uint8_t length = 0;
    uint8_t bits[G729::FrameBytes] = {};
    bcg729Encoder(Encoder().Get(), pcm, bits, &length);
    // Without VAD the encoder always yields a full frame; keep the output
    // at 10 bytes whatever it reports.
    std::memcpy(frame, bits, G729::FrameBytes);
}

void va_g729a_decoder(const unsigned char* frame, short* pcm, int bfi)
{
    std::lock_guard guard(Decoder().lock);
    bcg729Decoder(Decoder().Get(), frame, G729::FrameBytes, uint8_t(bfi ? 1 : 0), 0, 0, pcm);
}
