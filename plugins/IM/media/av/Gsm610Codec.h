#pragma once

#include <QByteArray>

struct gsm_state;

// GSM 06.10 in the Microsoft wave layout ("WAV49"): 320 samples of 8 kHz
// 16-bit mono (two 20 ms frames) packed into one 65-byte block.
namespace Gsm610 {
constexpr int BlockSamples = 320;
constexpr int BlockPcmBytes = BlockSamples * 2;
constexpr int BlockBytes = 65;
constexpr int BytesPerSecond = 1625;
} // namespace Gsm610

// Takes 16-bit little-endian PCM in pieces of any size and hands out whole
// blocks; the tail is kept for the next piece or padded with silence by
// Flush.
class TGsm610Encoder
{
public:
    TGsm610Encoder();
    ~TGsm610Encoder();
    TGsm610Encoder(const TGsm610Encoder&) = delete;
    TGsm610Encoder& operator=(const TGsm610Encoder&) = delete;

    // The blocks completed by this piece (a multiple of 65 bytes).
    QByteArray Encode(const QByteArray& pcm);
    // The last partial block padded with silence, or nothing.
    QByteArray Flush();

private:
    void EncodeBlock(const char* pcm, QByteArray& out);
    gsm_state* m_gsm;
    QByteArray m_tail;
};

// Whole 65-byte blocks to 16-bit PCM; a trailing partial block is ignored
// and a block libgsm rejects decodes as silence, so the length stays true.
class TGsm610Decoder
{
public:
    TGsm610Decoder();
    ~TGsm610Decoder();
    TGsm610Decoder(const TGsm610Decoder&) = delete;
    TGsm610Decoder& operator=(const TGsm610Decoder&) = delete;

    QByteArray Decode(const QByteArray& blocks);

private:
    gsm_state* m_gsm;
};
