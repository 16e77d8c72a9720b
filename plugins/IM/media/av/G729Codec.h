#pragma once

// G.729 Annex A speech: 10 ms of 8 kHz 16-bit mono (80 samples, 160 bytes)
// against one 10-byte frame.
namespace G729 {
constexpr int FrameSamples = 80;
constexpr int PcmBytes = FrameSamples * 2;
constexpr int FrameBytes = 10;
} // namespace G729

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

// One encoder state, owned by the stream it encodes: the codec predicts
// each frame from the ones before, so two streams never share a state.
class TG729Encoder
{
public:
    TG729Encoder();
    ~TG729Encoder();
    TG729Encoder(const TG729Encoder&) = delete;
    TG729Encoder& operator=(const TG729Encoder&) = delete;

    // pcm: 80 samples in; frame: 10 bytes out.
    void Encode(const short* pcm, unsigned char* frame);

private:
    bcg729EncoderChannelContextStruct_struct* m_context;
};

// One decoder state, owned by the stream it decodes.
class TG729Decoder
{
public:
    TG729Decoder();
    ~TG729Decoder();
    TG729Decoder(const TG729Decoder&) = delete;
    TG729Decoder& operator=(const TG729Decoder&) = delete;

    // frame: 10 bytes in; pcm: 80 samples out; erased: the frame was lost.
    void Decode(const unsigned char* frame, short* pcm, bool erased = false);

private:
    bcg729DecoderChannelContextStruct_struct* m_context;
};
