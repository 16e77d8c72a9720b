#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <stdexcept>

class QIODevice;

// A piece stream that does not deflate or inflate, arrives out of order or
// grows past its limit.
class EIBBStreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The pieces of a file sent in-band: ⌈size / 3072⌉ pieces, each the deflated
// form of the next (up to) 4,096 bytes read, all of one deflate stream
// (default level) cut by sync flushes; the last piece also finishes the
// stream. Counting by 3,072 while reading 4,096 leaves trailing pieces that
// carry only flush output, which is what receivers of this format expect.
class TIBBChunkEncoder
{
public:
    static constexpr qint64 PieceDivisor = 3072;
    static constexpr qint64 ReadBlock = 4096;

    // The source stays the caller's and must outlive the encoder. The UDP
    // transfer counts its messages by 4,096 instead (`divisor`), so there the
    // piece that reads the last byte finishes the stream.
    TIBBChunkEncoder(QIODevice& source, qint64 size, qint64 divisor = PieceDivisor);
    ~TIBBChunkEncoder();
    TIBBChunkEncoder(const TIBBChunkEncoder&) = delete;
    TIBBChunkEncoder& operator=(const TIBBChunkEncoder&) = delete;

    static int PieceCount(qint64 size, qint64 divisor = PieceDivisor);
    int TotalSeq() const { return m_total; }
    int NextSeq() const { return m_next; }
    bool AtEnd() const { return m_next >= m_total; }
    // The deflated bytes of piece NextSeq(); throws EIBBStreamError when the
    // source cannot be read or zlib fails.
    QByteArray NextPiece();

private:
    struct Stream;
    QIODevice& m_source;
    int m_total;
    int m_next = 0;
    std::unique_ptr<Stream> m_stream;
};

// The receiving side: pieces in order from 0, each inflated as it arrives
// into one inflate stream. Output past the limit, a piece out of order, a
// piece after the stream's end or data that does not inflate throw
// EIBBStreamError.
class TIBBChunkDecoder
{
public:
    explicit TIBBChunkDecoder(qint64 maxOutput);
    ~TIBBChunkDecoder();
    TIBBChunkDecoder(const TIBBChunkDecoder&) = delete;
    TIBBChunkDecoder& operator=(const TIBBChunkDecoder&) = delete;

    // Inflates the piece's deflated bytes and returns the output. Piece 0
    // starts a new stream.
    QByteArray Feed(int seq, QByteArrayView deflated);
    int NextSeq() const { return m_next; }
    // True once the deflate stream's end has been read.
    bool Finished() const { return m_finished; }
    qint64 OutputBytes() const { return m_output; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    qint64 m_max;
    qint64 m_output = 0;
    int m_next = 0;
    bool m_finished = false;
};
