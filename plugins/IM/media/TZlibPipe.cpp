/*
 * Runs bytes through one zlib stream whose state lives as long as the object, so each Process call
 * continues where the last one stopped. Output is appended to `out` in chunks of up to 16384 bytes
 * until zlib has taken the input and left room in the chunk.
 */
#include "TZlibPipe.h"

#include <zlib.h>

struct TZlibPipe::State
{
    z_stream stream{};
};

TZlibPipe::TZlibPipe(Mode mode, int level) : m_state(std::make_unique<State>()), m_mode(mode)
{
    if (m_mode == Mode::Deflate)
        deflateInit(&m_state->stream, level);
    else
        inflateInit(&m_state->stream);
}

TZlibPipe::~TZlibPipe()
{
    if (m_mode == Mode::Deflate)
        deflateEnd(&m_state->stream);
    else
        inflateEnd(&m_state->stream);
}

bool TZlibPipe::Process(const QByteArray& data, QByteArray& out, bool finish)
{
    z_stream& z = m_state->stream;
    if (m_ended)
        return data.isEmpty() || m_mode == Mode::Deflate;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    char buffer[16384];
    const int flush = finish ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = m_mode == Mode::Deflate ? deflate(&z, flush) : inflate(&z, Z_SYNC_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_STREAM_END) {
            m_ended = true;
            return true;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (z.avail_out != 0 && z.avail_in == 0)
            return true;
        // When the output ended exactly at the chunk's end, one more pass finds nothing to do and
        // zlib answers Z_BUF_ERROR; here that means finished, not failed.
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            return true;
    }
}
