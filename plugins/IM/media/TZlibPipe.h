#pragma once

#include <QByteArray>
#include <memory>

// One direction of a connection wrapped in a zlib stream (RFC 1950):
// deflate at level 9 with a sync flush per write, or inflate as bytes come.
class TZlibPipe
{
public:
    enum class Mode { Deflate, Inflate };
    // `level` for deflate: 9 for files sent to a contact, zlib's default (-1)
    // for served shares.
    explicit TZlibPipe(Mode mode, int level = 9);
    ~TZlibPipe();
    TZlibPipe(const TZlibPipe&) = delete;
    TZlibPipe& operator=(const TZlibPipe&) = delete;

    // Deflate: the compressed, sync-flushed form of `data`; with `finish`
    // the stream ends. Inflate: the bytes `data` decompresses to; false
    // when the stream is broken.
    bool Process(const QByteArray& data, QByteArray& out, bool finish = false);
    bool Ended() const { return m_ended; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    Mode m_mode;
    bool m_ended = false;
};
