#pragma once

// G.729 Annex A speech under the names the voice code calls: 10 ms of
// 8 kHz 16-bit mono (80 samples, 160 bytes) against one 10-byte frame.
// One encoder and one decoder state serve the whole process; they are made
// by the init calls and live until exit. Calls are serialised per state.
namespace G729 {
constexpr int FrameSamples = 80;
constexpr int PcmBytes = FrameSamples * 2;
constexpr int FrameBytes = 10;
} // namespace G729

void va_g729a_init_encoder();
void va_g729a_init_decoder();
// pcm: 80 samples in; frame: 10 bytes out. Without an init call first the
// state is made on first use.
void va_g729a_encoder(const short* pcm, unsigned char* frame);
// frame: 10 bytes in; pcm: 80 samples out; bfi: frame erasure flag.
void va_g729a_decoder(const unsigned char* frame, short* pcm, int bfi);
