#pragma once

#include <xvid.h>

#include <QByteArray>
#include <memory>

namespace XvidCodec {
// Every record passed to the library carries version 1.0.0.
constexpr int RecordVersion = 65536;
constexpr int Profile = 0x91;
constexpr int MaxKeyInterval = 300;
// BGR, bottom-up rows.
constexpr int OutputColourSpace = int(0x80000200u);
constexpr int DecodeGeneral = 13;
// The largest picture a decoded stream may declare; a larger one is
// refused before any buffer is sized for it.
constexpr int MaxWidth = 1024;
constexpr int MaxHeight = 768;
constexpr int VolFlags = 4;
constexpr int VopFlags = 0x1A;
constexpr int MotionFlags = 0x2080;

// Tests point this at a library that does not exist; empty restores
// "libxvidcore.so.4". It takes effect when no codec holds the library.
void SetLibraryName(const QByteArray& name);

class TLibrary;
} // namespace XvidCodec

// The settings voice-and-video code encodes with: BGR bottom-up rows of
// width × 3 bytes, VOL flags 4, VOP flags 0x1A, motion 0x2080; `key` asks
// for an intra frame, `quant` is the fixed quantiser.
struct TEncodedVideoFrame
{
    QByteArray bytes;
    bool key = false;
};

// One XviD encoder and decoder pair, owned by the call, recording or
// play-back that uses it: an encoder's reference pictures and a decoder's
// stream state belong to one stream, so two users never share them. The
// library is loaded with dlopen once for all open codecs and unloaded when
// the last one closes, so a machine without it still runs everything else;
// every entry then reports false. Calls come from the GUI thread only.
class TXvidCodec
{
public:
    TXvidCodec();
    ~TXvidCodec();
    TXvidCodec(const TXvidCodec&) = delete;
    TXvidCodec& operator=(const TXvidCodec&) = delete;

    // Closes this codec when open, takes the library, creates both codecs;
    // any failure closes everything. The rate is not used.
    bool OpenVideoCodec(int width, int height, int rate);
    bool CreateVideoCodecs(int width, int height);
    bool RecreateVideoEncoder(int width, int height);
    void CloseVideoCodec();
    bool VideoCodecOpen() const { return m_open; }

    // xvid_encore operation 2 on a frame record the caller filled; the
    // frame length, or a negative value on failure or with no encoder.
    int VideoEncodeFrame(xvid_enc_frame_t& frame, xvid_enc_stats_t* stats);
    // xvid_decore operation 2; the bytes consumed, or negative.
    int VideoDecodeFrame(xvid_dec_frame_t& frame, xvid_dec_stats_t* stats);

    bool EncodeVideoPicture(const QByteArray& bgr, int width, int height, bool key, int quant, TEncodedVideoFrame& out);
    // One stored or received frame into BGR bottom-up rows of width × 3
    // bytes. False (the frame is skipped) without a decoder, on a decoder
    // error, when no picture came out, or when the stream declares another
    // picture size: nothing is then written into `bgr` beyond
    // width × height × 3 bytes. `key` (when given) tells whether the
    // picture is a key frame, which needs no earlier picture.
    bool DecodeVideoPicture(const QByteArray& frame, int width, int height, QByteArray& bgr, bool* key = nullptr);

private:
    bool CreateEncoder(int width, int height);
    void DestroyEncoder();

    std::shared_ptr<XvidCodec::TLibrary> m_library;
    void* m_encoder = nullptr;
    void* m_decoder = nullptr;
    bool m_open = false;
    // The picture size of the decoder's last VOL header; 0 before one.
    int m_streamWidth = 0;
    int m_streamHeight = 0;
};
