// Hostile AVI files into the player's reader: headers, index and samples
// read, stored frames through the XviD decoder into a 160 × 120 buffer and
// sound through the voice decoder. Nothing may crash, read outside the
// file or size a buffer past the reader's limits.
#include "AviFileReader.h"
#include "MediaFileError.h"
#include "MediaFileKind.h"
#include "VoiceCoding.h"
#include "XvidCodec.h"

#include "FuzzFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    static TXvidCodec decoder;
    static const bool codec = decoder.OpenVideoCodec(160, 120, 15);
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.avi"));
    if (path.isEmpty())
        return 0;
    try {
        MediaFileKindOf(path);
        TAviFileReader reader;
        reader.Open(path);
        reader.VideoBitmap();
        reader.VideoLengthMs();
        reader.AudioLengthMs();
        reader.FrameTimeMs(qint64(size));
        int frames = 0;
        for (const TAviSample& s : reader.VideoSamples()) {
            if (s.offset + qint64(s.size) > qint64(size))
                __builtin_trap();
            const QByteArray frame = reader.Read(s);
            QByteArray bgr;
            // The decoder is slow: a few frames are enough per input.
            if (codec && frames++ < 4)
                decoder.DecodeVideoPicture(frame, 160, 120, bgr);
            if (bgr.size() > 160 * 120 * 3)
                __builtin_trap();
        }
        if (const std::optional<TWaveFormat> format = reader.AudioFormat()) {
            TVoiceDecoder decoder(*format);
            for (const TAviSample& s : reader.AudioSamples()) {
                if (s.offset + qint64(s.size) > qint64(size))
                    __builtin_trap();
                decoder.Decode(reader.Read(s));
            }
        }
    } catch (const EMediaFileError&) {
    }
    return 0;
}
