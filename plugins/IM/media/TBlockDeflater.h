#pragma once

#include <QByteArray>
#include <QFile>
#include <memory>

class TZlibPipe;

// A file as the UDP block stream carries it: each block the deflated form
// of the next (up to) 4,096 source bytes, cut by a sync flush, the block
// that reads the last byte also ending the stream. An empty file gives no
// block at all. Reads share the file with other programs.
class TBlockDeflater
{
public:
    static constexpr qint64 BlockBytes = 4096;

    // `level`: 9 for files sent to a contact, -1 (zlib's default) for shares.
    TBlockDeflater(const QString& path, int level);
    ~TBlockDeflater();
    TBlockDeflater(const TBlockDeflater&) = delete;
    TBlockDeflater& operator=(const TBlockDeflater&) = delete;

    bool Open();
    qint64 Size() const { return m_size; }
    qint64 Position() const { return m_done; }
    bool AtEnd() const { return m_done >= m_size; }
    // The next block; false when the file cannot be read or zlib fails.
    bool Next(QByteArray& block);

private:
    QFile m_file;
    int m_level;
    qint64 m_size = 0;
    qint64 m_done = 0;
    std::unique_ptr<TZlibPipe> m_pipe;
};
