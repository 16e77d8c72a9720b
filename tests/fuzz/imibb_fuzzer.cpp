// Hostile in-band piece sequences into the receiver's decoder: the input is
// cut into pieces whose sequence numbers and lengths the bytes choose; the
// decoder either takes a piece or throws, and never gives more than its
// limit. A sequence made by our own encoder from the same bytes must come
// back whole.
#include "TIBBChunkStream.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qint64 limit = 256 * 1024;
    TIBBChunkDecoder decoder(limit);
    size_t at = 0;
    qint64 out = 0;
    while (at + 2 <= size) {
        const int seq = data[at] % 8 == 0 ? 0 : decoder.NextSeq() + (data[at] % 8 == 1 ? 1 : 0);
        const size_t length = qMin<size_t>(data[at + 1] * 16, size - at - 2);
        at += 2;
        try {
            out += decoder.Feed(seq, QByteArrayView(reinterpret_cast<const char*>(data) + at, qsizetype(length))).size();
        } catch (const EIBBStreamError&) {
        }
        at += length;
    }
    if (decoder.OutputBytes() > limit || out > limit + 4096)
        std::abort();

    const QByteArray plain(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    TIBBChunkEncoder encoder(source, plain.size());
    TIBBChunkDecoder back(plain.size());
    QByteArray joined;
    while (!encoder.AtEnd()) {
        const int seq = encoder.NextSeq();
        joined += back.Feed(seq, encoder.NextPiece());
    }
    if (joined != plain || (!plain.isEmpty() && !back.Finished()))
        std::abort();
    return 0;
}
