/*
 * Inflates a zlib stream piece by piece and hands the output to a sink, at most 4096 bytes at a
 * time. The zlib state lives across Feed calls, so the pieces have to come in order. Once a call
 * has set m_broken, later calls return Broken without reading their input.
 */
#include "TShareInflater.h"

#include <zlib.h>

namespace {
constexpr int WindowBytes = 4096;
} // namespace

struct TShareInflater::State
{
    // Zeroed, so zlib uses its own allocators.
    z_stream stream{};
};

TShareInflater::TShareInflater(qint64 limit) : m_state(std::make_unique<State>()), m_limit(limit)
{
    m_broken = inflateInit(&m_state->stream) != Z_OK;
}

TShareInflater::~TShareInflater()
{
    inflateEnd(&m_state->stream);
}

TShareInflater::Result TShareInflater::Feed(const char* data, qsizetype size, const TSink& sink)
{
    if (m_broken)
        return Result::Broken;
    if (m_ended)
        return size == 0 ? Result::Ended : Result::Broken;
    z_stream& z = m_state->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char window[WindowBytes];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(window);
        z.avail_out = WindowBytes;
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        const qsizetype produced = WindowBytes - qsizetype(z.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            m_broken = true;
            return Result::Broken;
        }
        if (produced > 0) {
            // Checked before the sink sees the data. With a limit of 5000, a first full window of
            // 4096 passes; a second would make 8192, so none of it is delivered.
            if (m_produced + produced > m_limit) {
                m_broken = true;
                return Result::TooLarge;
            }
            m_produced += produced;
            if (!sink(window, produced)) {
                m_broken = true;
                return Result::Broken;
            }
        }
        if (rc == Z_STREAM_END) {
            m_ended = true;
            // Bytes after the end of the stream are not part of the file.
            return z.avail_in == 0 ? Result::Ended : Result::Broken;
        }
        // The window was not filled: everything available came out.
        if (z.avail_out != 0 || (rc == Z_BUF_ERROR && produced == 0))
            return Result::Ok;
    }
}
