/*
 * Cuts a file into pieces of one continuous deflate stream and inflates such pieces again on the
 * other side. Both classes keep their zlib state from piece to piece, so pieces have to be
 * produced and fed strictly in order, starting at 0. NextPiece reads one block per call until
 * AtEnd; Feed returns whatever output its piece yields. After a zlib error both throw instead of
 * returning partial output.
 */
#include "TIBBChunkStream.h"

#include <QIODevice>

#include <zlib.h>

namespace {

constexpr int OutChunk = 5000;

} // namespace

struct TIBBChunkEncoder::Stream
{
    z_stream z{};
    // Set only after a successful init, so the destructor ends just a live zlib state, also when
    // an exception abandons the stream.
    bool open = false;
    ~Stream()
    {
        if (open)
            deflateEnd(&z);
    }
};

struct TIBBChunkDecoder::Stream
{
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

int TIBBChunkEncoder::PieceCount(qint64 size, qint64 divisor)
{
    // Rounds up: 10,000 bytes by 3,072 make 4 pieces, while reads of 4,096 use up the file in
    // three, so the fourth piece reads nothing.
    return size <= 0 ? 0 : int((size + divisor - 1) / divisor);
}

TIBBChunkEncoder::TIBBChunkEncoder(QIODevice& source, qint64 size, qint64 divisor)
    : m_source(source), m_total(PieceCount(size, divisor))
{
}

TIBBChunkEncoder::~TIBBChunkEncoder() = default;

QByteArray TIBBChunkEncoder::NextPiece()
{
    if (AtEnd())
        throw EIBBStreamError("no piece left");
    if (m_next == 0) {
        m_stream = std::make_unique<Stream>();
        if (deflateInit(&m_stream->z, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw EIBBStreamError("Error");
        m_stream->open = true;
    }
    QByteArray block(ReadBlock, Qt::Uninitialized);
    const qint64 got = m_source.read(block.data(), ReadBlock);
    // Zero bytes is a valid read here, as trailing pieces have no input left; only a negative
    // count is a failure.
    if (got < 0)
        throw EIBBStreamError("cannot read the file");
    const bool last = m_next + 1 >= m_total;
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = uInt(got);
    QByteArray out;
    char buffer[OutChunk];
    // Runs zlib until it leaves room in the buffer: all output is then out.
    // A flush with nothing new to flush reports Z_BUF_ERROR, which is no failure.
    auto run = [&](int flush) {
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = OutChunk;
            rc = deflate(&z, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw EIBBStreamError("Error");
            out.append(buffer, OutChunk - qsizetype(z.avail_out));
        } while (rc != Z_STREAM_END && z.avail_out == 0);
        return rc;
    };
    // The sync flush ends each piece on a byte boundary, so the receiver can
    // inflate it as it arrives; the last piece also finishes the stream.
    run(Z_SYNC_FLUSH);
    // The finishing run writes the end mark of the stream, without which the decoder would never
    // report Finished.
    if (last && run(Z_FINISH) != Z_STREAM_END)
        throw EIBBStreamError("Error");
    if (last) {
        deflateEnd(&z);
        // Cleared so that the destructor does not end the same state twice.
        m_stream->open = false;
    }
    ++m_next;
    return out;
}

TIBBChunkDecoder::TIBBChunkDecoder(qint64 maxOutput) : m_max(maxOutput) {}

TIBBChunkDecoder::~TIBBChunkDecoder() = default;

QByteArray TIBBChunkDecoder::Feed(int seq, QByteArrayView deflated)
{
    // Piece 0 is accepted at any time and drops a stream in progress along with its counters.
    if (seq == 0) {
        m_stream = std::make_unique<Stream>();
        if (inflateInit(&m_stream->z) != Z_OK)
            throw EIBBStreamError("Error");
        m_stream->open = true;
        m_next = 0;
        m_output = 0;
        m_finished = false;
    }
    if (!m_stream || seq != m_next)
        throw EIBBStreamError("piece out of order");
    ++m_next;
    // An empty piece still uses up its number, and is allowed even after the stream has ended.
    if (deflated.isEmpty())
        return {};
    if (m_finished)
        throw EIBBStreamError("data after the end of the stream");
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = uInt(deflated.size());
    QByteArray out;
    char buffer[4096];
    // A full output buffer may mean that zlib holds more, so the loop goes on even with no input
    // left.
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw EIBBStreamError("the data does not inflate");
        const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
        m_output += produced;
        // Checked per buffer, before appending, so a small piece cannot expand without bound: with
        // a limit of 10,000 the third full buffer makes 12,288 and throws.
        if (m_output > m_max)
            throw EIBBStreamError("the data inflates past its limit");
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            m_finished = true;
            if (z.avail_in > 0)
                throw EIBBStreamError("data after the end of the stream");
            break;
        }
        // Z_BUF_ERROR: no progress possible, all input taken.
        if (rc == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    return out;
}
