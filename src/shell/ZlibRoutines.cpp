/*
 * Compresses and inflates zlib streams, from device to device or in memory. The public functions
 * pick a direction, and the helpers work on a z_stream owned by Deflater or Inflater, so an
 * exception on the way still frees zlib's state. Both inflating paths share inflateInto, which
 * keeps its progress in the Inflater and can be called again with the next chunk. Errors leave as
 * TZarnException, and by then a target device may already hold part of the output.
 */
#include "ZlibRoutines.h"

#include "Base64.h"
#include "TZarnException.h"

#include <QIODevice>
#include <functional>
#include <zlib.h>

namespace {

constexpr qsizetype kPiece = 16384;
constexpr qint64 kReadChunk = 1 << 16;

// Prefers the stream's own message, which zlib sets only for some errors, to the general text for
// the code.
[[noreturn]] void zlibError(const z_stream& stream, int code)
{
    const char* text = stream.msg ? stream.msg : zError(code);
    throw TZarnException(QStringLiteral("zlib: %1").arg(QLatin1String(text)));
}

[[noreturn]] void truncated()
{
    throw TZarnException(QStringLiteral("zlib: unexpected end of compressed data"));
}

// Deflate state released on every path.
struct Deflater {
    z_stream s{};
    Deflater()
    {
        // When a constructor throws, its destructor does not run, so deflateEnd only meets a state
        // that was set up.
        if (deflateInit(&s, Z_DEFAULT_COMPRESSION) != Z_OK)
            zlibError(s, Z_MEM_ERROR);
    }
    ~Deflater() { deflateEnd(&s); }
};

struct Inflater {
    z_stream s{};
    Inflater()
    {
        if (inflateInit(&s) != Z_OK)
            zlibError(s, Z_MEM_ERROR);
    }
    ~Inflater() { inflateEnd(&s); }
};

QByteArray deflateBytes(const QByteArray& in)
{
    Deflater d;
    // deflateBound is the worst case for this input, so one Z_FINISH call has to reach
    // Z_STREAM_END; any other result is an error.
    QByteArray out(qsizetype(deflateBound(&d.s, uLong(in.size()))), Qt::Uninitialized);
    d.s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    d.s.avail_in = uInt(in.size());
    d.s.next_out = reinterpret_cast<Bytef*>(out.data());
    d.s.avail_out = uInt(out.size());
    const int rc = deflate(&d.s, Z_FINISH);
    if (rc != Z_STREAM_END)
        zlibError(d.s, rc);
    out.truncate(qsizetype(d.s.total_out));
    return out;
}

// Inflates one zlib stream from `in`, handing each produced piece to `sink`.
// Returns the number of input bytes the stream used.
qsizetype inflateInto(Inflater& inf, const char* in, qsizetype size, bool more,
                      const std::function<void(const char*, qsizetype)>& sink, bool* finished)
{
    char piece[kPiece];
    inf.s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    inf.s.avail_in = uInt(size);
    for (;;) {
        inf.s.next_out = reinterpret_cast<Bytef*>(piece);
        inf.s.avail_out = uInt(kPiece);
        const int rc = inflate(&inf.s, Z_NO_FLUSH);
        const qsizetype produced = kPiece - inf.s.avail_out;
        if (produced > 0)
            sink(piece, produced);
        if (rc == Z_STREAM_END) {
            *finished = true;
            return size - inf.s.avail_in;
        }
        // Z_BUF_ERROR is no failure yet: when the last piece filled the buffer exactly and the
        // input is used up, the next call has nothing to do and reports it. No preset dictionary
        // is supplied, so a stream asking for one counts as damaged.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            zlibError(inf.s, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
        // With the input gone and room left, zlib holds back no more output: either the caller
        // feeds the next chunk or the stream was cut short.
        if (inf.s.avail_in == 0 && inf.s.avail_out != 0) {
            if (more)
                return size;
            truncated();
        }
        // No progress although input and room were left.
        if (rc == Z_BUF_ERROR)
            zlibError(inf.s, Z_DATA_ERROR);
    }
}

void compressDevice(QIODevice& source, QIODevice& target)
{
    source.seek(0);
    Deflater d;
    QByteArray in(kReadChunk, Qt::Uninitialized);
    char piece[kPiece];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const qint64 n = source.read(in.data(), in.size());
        // The read that brings nothing finishes the stream, so an empty source still yields a
        // complete one.
        flush = n <= 0 ? Z_FINISH : Z_NO_FLUSH;
        d.s.next_in = reinterpret_cast<Bytef*>(in.data());
        d.s.avail_in = uInt(std::max<qint64>(n, 0));
        // A full piece may leave output pending inside zlib, so draining goes on until a piece
        // comes back partly empty.
        do {
            d.s.next_out = reinterpret_cast<Bytef*>(piece);
            d.s.avail_out = uInt(kPiece);
            const int rc = deflate(&d.s, flush);
            if (rc == Z_STREAM_ERROR)
                zlibError(d.s, rc);
            target.write(piece, kPiece - d.s.avail_out);
        } while (d.s.avail_out == 0);
    }
}

void decompressDevice(QIODevice& source, QIODevice& target)
{
    Inflater inf;
    QByteArray in(kReadChunk, Qt::Uninitialized);
    bool finished = false;
    const auto sink = [&target](const char* p, qsizetype n) { target.write(p, n); };
    while (!finished) {
        const qint64 n = source.read(in.data(), in.size());
        if (n <= 0)
            truncated();
        // If 65536 bytes were read and the stream used 1000, the reader goes back by 64536.
        const qsizetype used = inflateInto(inf, in.constData(), n, true, sink, &finished);
        // A stream ends inside the chunk: put the reader back behind it.
        if (finished && used < n && !source.isSequential())
            source.seek(source.pos() - (n - used));
    }
}

} // namespace

void ZlibCompressStream(QIODevice* source, QIODevice* target, bool compress)
{
    if (!source || !target)
        return;
    if (compress)
        compressDevice(*source, *target);
    else
        decompressDevice(*source, *target);
}

QByteArray CompressString(const QByteArray& text, bool compress, bool base64)
{
    if (text.isEmpty())
        return {};
    if (compress) {
        const QByteArray packed = deflateBytes(text);
        return base64 ? EncodeBase64(packed) : packed;
    }
    const QByteArray packed = base64 ? DecodeBase64(text) : text;
    QByteArray out;
    // Only a first guess, capped by the limit: 1000 packed bytes reserve 4000.
    out.reserve(std::min<qsizetype>(packed.size() * 4, kMaxInflatedStringSize));
    Inflater inf;
    bool finished = false;
    inflateInto(inf, packed.constData(), packed.size(), false,
                [&out](const char* p, qsizetype n) {
                    if (out.size() + n > kMaxInflatedStringSize)
                        throw TZarnException(QStringLiteral("zlib: inflated data too large"));
                    out.append(p, n);
                },
                &finished);
    return out;
}
