#include "TBlockDeflater.h"

#include "TZlibPipe.h"

TBlockDeflater::TBlockDeflater(const QString& path, int level) : m_file(path), m_level(level) {}

TBlockDeflater::~TBlockDeflater() = default;

bool TBlockDeflater::Open()
{
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    m_done = 0;
    m_pipe = std::make_unique<TZlibPipe>(TZlibPipe::Mode::Deflate, m_level);
    return true;
}

bool TBlockDeflater::Next(QByteArray& block)
{
    block.clear();
    if (!m_pipe || AtEnd())
        return false;
    QByteArray source(qMin(BlockBytes, m_size - m_done), Qt::Uninitialized);
    const qint64 got = m_file.read(source.data(), source.size());
    // A file that shrank under us ends where it ends; the receiver, which
    // counts the announced size, then reports the transfer as failed.
    if (got <= 0)
        m_size = m_done;
    source.truncate(qMax<qint64>(got, 0));
    m_done += source.size();
    return got >= 0 && m_pipe->Process(source, block, AtEnd());
}
